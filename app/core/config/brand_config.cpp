/*
 * Settles which brand the running program has and serves what follows from it, along with the
 * program's version and its download folder. fixProgramBrand stores the brand, and the first
 * BrandConfig::current() reads it and keeps it, so the fixing call has to come first. The version
 * is a placeholder until initWith accepts a real one, and a mutex guards each access to it. The
 * folder resolver tries Downloads before Documents.
 */
#include "core/config/brand_config.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"

#include <QDir>
#include <QStandardPaths>

#include <atomic>
#include <mutex>

#ifndef TARVO_APP_VERSION
#define TARVO_APP_VERSION ""
#endif
#ifndef TARVO_SOURCE_SHA
#define TARVO_SOURCE_SHA ""
#endif

namespace tarvo {

QString brandName(Brand brand)
{
    switch (brand) {
    case Brand::tarvo: return QStringLiteral("tarvo");
    case Brand::corvanta: return QStringLiteral("corvanta");
    case Brand::norpeqx: return QStringLiteral("norpeqx");
    case Brand::pelkin: return QStringLiteral("pelkin");
    }
    return QStringLiteral("pelkin");
}

Brand brandFromString(const QString& word)
{
    const QString lower = word.toLower();
    for (Brand b : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin})
        if (brandName(b) == lower)
            return b;
    return Brand::pelkin;
}

namespace {
std::atomic<Brand> g_programBrand{Brand::tarvo};
std::atomic<bool> g_brandRead{false};
} // namespace

Brand brandFromBuild() { return g_programBrand.load(); }

bool fixProgramBrand(Brand brand)
{
    // Once current() has run, its brand stays, so a late call only reports whether it agrees:
    // after tarvo was read, asking for tarvo gives true and pelkin gives false. Before that, a
    // later call replaces an earlier one.
    if (g_brandRead.load())
        return brand == g_programBrand.load();
    g_programBrand.store(brand);
    return true;
}

const BrandConfig& BrandConfig::forBrand(Brand brand)
{
    // Function-local statics are built once, on first use, and last until the program ends, so
    // callers may keep the returned reference.
    static const TarvoBrand tarvoBrand;
    static const CorvantaBrand corvantaBrand;
    static const NorpeqxBrand norpeqxBrand;
    static const PelkinBrand pelkinBrand;
    switch (brand) {
    case Brand::tarvo: return tarvoBrand;
    case Brand::corvanta: return corvantaBrand;
    case Brand::norpeqx: return norpeqxBrand;
    case Brand::pelkin: return pelkinBrand;
    }
    return pelkinBrand;
}

namespace {

std::optional<Brand>& currentOverride()
{
    static std::optional<Brand> brand;
    return brand;
}

} // namespace

const BrandConfig& BrandConfig::current()
{
    // The initialiser runs once, even with threads racing to it, and raises the flag that closes
    // fixProgramBrand. It comes before the look at the override, so a call made under an override
    // settles the program's brand too.
    static const BrandConfig& resolved = []() -> const BrandConfig& {
        g_brandRead.store(true);
        return forBrand(brandFromBuild());
    }();
    if (const std::optional<Brand>& brand = currentOverride())
        return forBrand(*brand);
    return resolved;
}

void BrandConfig::setCurrentOverride(std::optional<Brand> brand)
{
    currentOverride() = brand;
}

QString BrandConfig::websiteUri(const QString& path) const
{
    QString origin = websiteOrigin();
    // Paths bring their own leading slash, so an origin that ends in one, as PelkinBrand's does,
    // would otherwise give a double slash.
    if (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin + path;
}

namespace {
// Shown until the installed version has been read.
const QString kVersionPlaceholder = QStringLiteral("0.0.0");
std::mutex g_versionMutex;
QString g_appVersion = kVersionPlaceholder;
bool g_versionKnown = false;
} // namespace

QString AppConstants::appVersion()
{
    std::lock_guard lock(g_versionMutex);
    return g_appVersion;
}

bool AppConstants::isAppVersionKnown()
{
    std::lock_guard lock(g_versionMutex);
    return g_versionKnown;
}

void AppConstants::init()
{
    initWith([]() -> std::optional<QString> { return QStringLiteral(TARVO_APP_VERSION); });
}

void AppConstants::initWith(const std::function<std::optional<QString>()>& readVersion)
{
    std::optional<QString> version;
    try {
        // The reader runs outside the lock, so it may be slow or call appVersion() itself without
        // deadlocking on the non-recursive mutex. Whatever it throws leaves the stored version as
        // it was.
        version = readVersion();
    } catch (...) {
        return;
    }
    if (!version || version->trimmed().isEmpty())
        return;
    std::lock_guard lock(g_versionMutex);
    g_appVersion = *version;
    g_versionKnown = true;
}

void AppConstants::reset()
{
    std::lock_guard lock(g_versionMutex);
    g_appVersion = kVersionPlaceholder;
    g_versionKnown = false;
}

QString BuildInfo::sourceSha() { return QStringLiteral(TARVO_SOURCE_SHA); }

bool BuildInfo::isFullSha(const QString& sha)
{
    if (sha.size() != 40)
        return false;
    // Upper-case digits are refused as well, so shortSha gives an empty string for them, as it
    // does for a SHA already shortened.
    for (QChar c : sha)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

BrandDownloadPathResolver BrandDownloadPathResolver::platform()
{
    auto lookup = [](QStandardPaths::StandardLocation location) {
        // The location is captured by value because this function outlives the call that made it.
        // Qt's empty path for an undeterminable location becomes nullopt, which lets the callers'
        // fallbacks take over.
        return [location]() -> std::optional<QString> {
            const QString path = QStandardPaths::writableLocation(location);
            if (path.isEmpty())
                return std::nullopt;
            return path;
        };
    };
    return BrandDownloadPathResolver(lookup(QStandardPaths::DownloadLocation),
                                     lookup(QStandardPaths::DocumentsLocation));
}

namespace {

std::optional<QString> lookupOrLog(const BrandDownloadPathResolver::FolderLookup& lookup)
{
    try {
        return lookup();
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("[BrandDownloadPathResolver] Downloads folder lookup failed: ") +
                          QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QString makeBrandedFolder(const QString& parent, const QString& name)
{
    const QString path = QDir(parent).filePath(name);
    // The existence tests decide, not mkpath's result: a folder that something else creates in
    // between counts as success, while a plain file of that name ends in the throw.
    if (!QDir(path).exists())
        QDir().mkpath(path);
    if (!QDir(path).exists())
        throw StorageException(AppException::storage(QStringLiteral("Directory was not created"), path));
    return path;
}

} // namespace

QString BrandDownloadPathResolver::platformDefault() const
{
    if (auto downloads = lookupOrLog(m_downloads))
        return *downloads;
    auto documents = m_documents();
    return documents.value_or(QDir::homePath());
}

QString BrandDownloadPathResolver::resolveFirstLaunchDefault(const BrandConfig& brand) const
{
    const auto name = brand.brandedFolderName();
    if (!name)
        return platformDefault();
    if (auto downloads = lookupOrLog(m_downloads)) {
        // A std::exception while making the folder, say in a read-only Downloads, is logged, and
        // control falls through to Documents.
        try {
            return makeBrandedFolder(*downloads, *name);
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("[BrandDownloadPathResolver] could not create branded Downloads: ") +
                              QString::fromUtf8(e.what()));
        }
    }
    try {
        const auto documents = m_documents();
        if (!documents)
            throw StorageException(AppException::storage(QStringLiteral("Documents folder unavailable")));
        return makeBrandedFolder(*documents, *name);
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[BrandDownloadPathResolver] could not create a default download folder"),
                          QString::fromUtf8(e.what()));
        throw StorageException(AppException::storage(
            QStringLiteral("Could not create a default download folder in Downloads or Documents")));
    }
}

// Only joins the path and creates nothing: /home/u/Downloads with the name "Corvanta" gives
// /home/u/Downloads/Corvanta, whether or not it exists.
QString BrandDownloadPathResolver::resolvePickerDefault(const BrandConfig& brand) const
{
    const QString base = platformDefault();
    if (const auto name = brand.brandedFolderName())
        return QDir(base).filePath(*name);
    return base;
}

} // namespace tarvo
