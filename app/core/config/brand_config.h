#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

enum class Brand { tarvo, corvanta, norpeqx, pelkin };
enum class BackendType { php, go };

QString brandName(Brand brand);
// The brand whose name equals the brand word, lower-cased; pelkin when none matches.
Brand brandFromString(const QString& word);
// The brand of the running program: the one its executable fixed, tarvo when it fixed none.
Brand brandFromBuild();
// Fixes the running program's brand. Each brand's program is one small entry file over the same
// library, which calls this first thing in main; the brand is compiled into that file and nothing
// the user sets reaches it. False (and nothing changes) when another brand has already been read.
bool fixProgramBrand(Brand brand);

// Every brand-dependent value. One instance per brand; the build's is BrandConfig::current().
class BrandConfig {
public:
    virtual ~BrandConfig() = default;

    static const BrandConfig& current();
    static const BrandConfig& init() { return current(); }
    // Makes current() answer another brand, so that a test draws each brand's screens in one
    // process; nullopt gives back the program's brand. The program itself never sets it.
    static void setCurrentOverride(std::optional<Brand> brand);
    static const BrandConfig& forBrand(Brand brand);

    virtual Brand brand() const = 0;
    // The brand word: database and folder names, URI scheme, log-file prefix.
    QString brandWord() const { return brandName(brand()); }
    virtual QString displayName() const = 0;
    virtual QString applicationId() const = 0;
    virtual BackendType backendType() const = 0;
    virtual bool retriesInterruptedAppUpdates() const { return true; }
    virtual bool usesIllustratedBinarySetup() const { return false; }
    // Folder name appended to the platform default download folder; none for Tarvo.
    virtual std::optional<QString> brandedFolderName() const = 0;
    // The brand's web-site origin (https, no trailing slash).
    virtual QString websiteOrigin() const = 0;
    QString websiteUri(const QString& path) const;
    // The address users write to for help (the about screen's contact link, where the brand has
    // no contact page).
    virtual QString supportEmail() const = 0;

    // The shell, start-up and the features: the roads only some brands take.
    // The download folder is a library of collections: its screens, its recovery at start and the
    // library destination of every start road.
    virtual bool keepsLibrary() const { return false; }
    virtual bool hasExploreTab() const { return false; }
    virtual bool hasFollowing() const { return false; }
    // A start from the home header always asks for its choices first.
    virtual bool asksBeforeEachStart() const { return false; }
    virtual bool offersGeoBypass() const { return true; }
    // A paste of many links of mixed kinds opens the batch import.
    virtual bool importsMixedBatches() const { return false; }
};

class TarvoBrand : public BrandConfig {
public:
    Brand brand() const override { return Brand::tarvo; }
    QString displayName() const override { return QStringLiteral("Tarvo"); }
    QString applicationId() const override { return QStringLiteral("com.tarvo.app"); }
    BackendType backendType() const override { return BackendType::go; }
    std::optional<QString> brandedFolderName() const override { return std::nullopt; }
    QString websiteOrigin() const override { return QStringLiteral("https://tarvo.app"); }
    QString supportEmail() const override { return QStringLiteral("support@tarvo.app"); }
};

class NorpeqxBrand : public TarvoBrand {
public:
    Brand brand() const override { return Brand::norpeqx; }
    QString displayName() const override { return QStringLiteral("NORPE"); }
    QString applicationId() const override { return QStringLiteral("com.norpeqx.app"); }
    std::optional<QString> brandedFolderName() const override { return QStringLiteral("NORPE"); }
    QString websiteOrigin() const override { return QStringLiteral("https://norpeqx.app"); }
    QString supportEmail() const override { return QStringLiteral("support@norpeqx.app"); }
    bool retriesInterruptedAppUpdates() const override { return false; }

    // The shell, start-up and the features.
    bool hasExploreTab() const override { return true; }
    bool asksBeforeEachStart() const override { return true; }
};

class PelkinBrand : public NorpeqxBrand {
public:
    Brand brand() const override { return Brand::pelkin; }
    QString displayName() const override { return QStringLiteral("Pelkin"); }
    QString applicationId() const override { return QStringLiteral("com.pelkin.app"); }
    std::optional<QString> brandedFolderName() const override { return QStringLiteral("Pelkin"); }
    QString websiteOrigin() const override { return QStringLiteral("https://pelkin.app/"); }
    QString supportEmail() const override { return QStringLiteral("support@pelkin.app"); }
    bool retriesInterruptedAppUpdates() const override { return true; }

    // The shell, start-up and the features.
    bool keepsLibrary() const override { return true; }
    bool hasExploreTab() const override { return false; }
    bool hasFollowing() const override { return true; }
    bool asksBeforeEachStart() const override { return false; }
    bool offersGeoBypass() const override { return false; }
    bool importsMixedBatches() const override { return true; }
};

class CorvantaBrand : public BrandConfig {
public:
    Brand brand() const override { return Brand::corvanta; }
    QString displayName() const override { return QStringLiteral("Corvanta"); }
    QString applicationId() const override { return QStringLiteral("com.mirobel.corvanta"); }
    BackendType backendType() const override { return BackendType::php; }
    std::optional<QString> brandedFolderName() const override { return QStringLiteral("Corvanta"); }
    QString websiteOrigin() const override { return QStringLiteral("https://corvanta.app"); }
    QString supportEmail() const override { return QStringLiteral("support@corvanta.app"); }
    bool usesIllustratedBinarySetup() const override { return true; }
};

// Application-wide constants read by other subsystems.
class AppConstants {
public:
    static QString databaseName() { return BrandConfig::current().brandWord(); }
    static QString appName() { return BrandConfig::current().displayName(); }
    static QString appVersion();
    static bool isAppVersionKnown();
    // Reads the installed version; a blank or unreadable one leaves the placeholder in place.
    static void init();
    // The version source, replaceable in tests; the default reads the build's version.
    static void initWith(const std::function<std::optional<QString>()>& readVersion);
    static void reset();
};

class BuildInfo {
public:
    static QString sourceSha();
    static bool isFullSha(const QString& sha);
    static QString shortSourceSha() { return shortSha(sourceSha()); }
    static QString shortSha(const QString& sha) { return isFullSha(sha) ? sha.left(9) : QString(); }
};

// The default download folder of a first launch, and the folder the save-folder picker opens at.
class BrandDownloadPathResolver {
public:
    using FolderLookup = std::function<std::optional<QString>()>;
    BrandDownloadPathResolver(FolderLookup downloads, FolderLookup documents)
        : m_downloads(std::move(downloads)), m_documents(std::move(documents)) {}
    // Uses the platform's Downloads and Documents folders.
    static BrandDownloadPathResolver platform();

    // Throws StorageException when no branded folder can be made.
    QString resolveFirstLaunchDefault(const BrandConfig& brand = BrandConfig::current()) const;
    QString resolvePickerDefault(const BrandConfig& brand = BrandConfig::current()) const;

private:
    QString platformDefault() const;
    FolderLookup m_downloads;
    FolderLookup m_documents;
};

} // namespace tarvo
