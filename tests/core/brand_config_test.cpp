/*
 * Checks the values and rules that differ by brand, the app version and commit id on show, and the
 * choice of a default download folder. BrandConfig objects are looked up by brand and compared
 * with a table, while the brand of the running program is settled once and then only confirmed.
 * The version is program-wide state, so its fixture resets it around each test. The folder tests
 * pass their own lookups to the resolver and work inside a temporary directory, so the real
 * Downloads and Documents are not touched.
 */
#include <gtest/gtest.h>
#include "core/config/brand_config.h"
#include "core/config/brand_look.h"
#include "core/errors/app_exception.h"
#include "support/temp_environment.h"

#include <QDirIterator>
#include <QUrl>

#include <stdexcept>

using namespace tarvo;

namespace {

TEST(BrandConfigTest, TheFourBrands)
{
    // One row per brand. A new brand needs a row here and an entry in the brand list of the
    // screens test below.
    const struct {
        Brand brand;
        const char* word;
        const char* display;
        const char* applicationId;
        BackendType backend;
        bool retries;
        bool illustrated;
    } rows[] = {
        {Brand::tarvo, "tarvo", "Tarvo", "com.tarvo.app", BackendType::go, true, false},
        {Brand::corvanta, "corvanta", "Corvanta", "com.mirobel.corvanta", BackendType::php, true, true},
        {Brand::norpeqx, "norpeqx", "NORPE", "com.norpeqx.app", BackendType::go, false, false},
        {Brand::pelkin, "pelkin", "Pelkin", "com.pelkin.app", BackendType::go, true, false},
    };
    for (const auto& row : rows) {
        const BrandConfig& config = BrandConfig::forBrand(row.brand);
        EXPECT_EQ(config.brand(), row.brand);
        EXPECT_EQ(config.brandWord(), QLatin1String(row.word));
        EXPECT_EQ(config.displayName(), QLatin1String(row.display));
        EXPECT_EQ(config.applicationId(), QLatin1String(row.applicationId));
        EXPECT_EQ(config.backendType(), row.backend) << row.word;
        EXPECT_EQ(config.retriesInterruptedAppUpdates(), row.retries) << row.word;
        EXPECT_EQ(config.usesIllustratedBinarySetup(), row.illustrated) << row.word;
        // The word is looked up in capitals, for example "TARVO", so the lookup must ignore case.
        EXPECT_EQ(brandFromString(QString::fromLatin1(row.word).toUpper()), row.brand);
    }
    // The class family: Pelkin is a Norpeqx is a Tarvo; Corvanta stands apart.
    EXPECT_NE(dynamic_cast<const TarvoBrand*>(&BrandConfig::forBrand(Brand::pelkin)), nullptr);
    EXPECT_EQ(dynamic_cast<const TarvoBrand*>(&BrandConfig::forBrand(Brand::corvanta)), nullptr);
    // An unknown word is not an error: it falls back to pelkin.
    EXPECT_EQ(brandFromString(QStringLiteral("acme")), Brand::pelkin);
    EXPECT_EQ(BrandConfig::current().brand(), brandFromBuild());
    // Compares addresses: init() and current() must hand out the same object, not equal copies.
    EXPECT_EQ(&BrandConfig::init(), &BrandConfig::current());
    EXPECT_EQ(AppConstants::databaseName(), BrandConfig::current().brandWord());
    EXPECT_EQ(BrandConfig::forBrand(Brand::pelkin).websiteUri(QStringLiteral("/privacy")),
              QStringLiteral("https://pelkin.app/privacy"));
}

TEST(BrandConfigTest, TheBrandIsTheExecutablesAndCannotChangeOnceRead)
{
    // A test program fixes no brand: the library alone serves tarvo, whatever brand the build's
    // `tarvo` was configured for.
    EXPECT_EQ(brandFromBuild(), Brand::tarvo);
    // Reading current() settles the brand, so this has to come before the two calls below. After
    // it, asking for another brand is refused and asking for the same one succeeds.
    const Brand read = BrandConfig::current().brand();
    EXPECT_FALSE(fixProgramBrand(Brand::pelkin));
    EXPECT_TRUE(fixProgramBrand(read));
    EXPECT_EQ(BrandConfig::current().brand(), read);
    EXPECT_EQ(brandFromBuild(), read);
}

TEST(BrandConfigTest, EachBrandsScreensLookHoldsTogether)
{
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        // These rules tie several fields of one look together, so a change to a single field can
        // break a brand's layout without any one value being wrong by itself.
        const ScreensLook& look = brandLook(brand).screens;
        const std::string word = brandName(brand).toStdString();
        // The brand's name heads the rail or stands in the strip's slot above it.
        EXPECT_TRUE(look.railHasBrandHeader || (look.stripOverRail && look.stripBrandLogo)) << word;
        // The strip has a brand slot only where it spans the rail.
        EXPECT_TRUE(look.stripOverRail || !(look.stripBrandLogo || look.stripBrandSlotFilled)) << word;
        // A strip filled beside home is filled in both brightnesses.
        EXPECT_EQ(look.stripHomeFillLight.has_value(), look.stripHomeFillDark.has_value()) << word;
        // The about links are paths on the brand's site; without a contact page the mail stands in.
        const BrandConfig& config = BrandConfig::forBrand(brand);
        std::vector<const char*> paths{look.aboutTermsPath, look.aboutPrivacyPath};
        if (look.aboutContactPath) {
            paths.push_back(*look.aboutContactPath);
        } else {
            EXPECT_TRUE(config.supportEmail().contains(QLatin1Char('@'))) << word;
        }
        if (look.aboutCopyrightPath)
            paths.push_back(*look.aboutCopyrightPath);
        for (const char* path : paths)
            EXPECT_TRUE(QUrl(config.websiteUri(QString::fromLatin1(path))).isValid() && path[0] == '/')
                << word << " " << path;
    }
}

class AppVersionTest : public ::testing::Test {
protected:
    void SetUp() override { AppConstants::reset(); }
    // Without this, a version taken here would still be known to later tests in the same program.
    void TearDown() override { AppConstants::reset(); }
};

TEST_F(AppVersionTest, OnlyANonBlankVersionIsTaken)
{
    // Read before anything is taken, so it holds the text shown for an unknown version. The
    // rejected blank value must leave it unchanged.
    const QString placeholder = AppConstants::appVersion();
    AppConstants::initWith([] { return std::optional<QString>(QStringLiteral("   ")); });
    EXPECT_FALSE(AppConstants::isAppVersionKnown());
    EXPECT_EQ(AppConstants::appVersion(), placeholder);
    AppConstants::initWith([] { return std::optional<QString>(); });
    EXPECT_FALSE(AppConstants::isAppVersionKnown());
    // The exception must stay inside initWith; a version that cannot be read counts as unknown and
    // does not stop the program.
    AppConstants::initWith([]() -> std::optional<QString> { throw std::runtime_error("no package information"); });
    EXPECT_FALSE(AppConstants::isAppVersionKnown());

    AppConstants::initWith([] { return std::optional<QString>(QStringLiteral("  1.4.2 ")); });
    EXPECT_TRUE(AppConstants::isAppVersionKnown());
    EXPECT_EQ(AppConstants::appVersion(), QStringLiteral("  1.4.2 "));  // stored as read

    // Forgets 1.4.2 first, so that the checks below can only pass through what init() takes.
    AppConstants::reset();
    AppConstants::init();  // the build's own version
    EXPECT_TRUE(AppConstants::isAppVersionKnown());
    EXPECT_EQ(AppConstants::appVersion(), QStringLiteral(TARVO_APP_VERSION));
}

TEST(BuildInfoTest, OnlyAFullLowerCaseShaIsShown)
{
    const QString full = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    EXPECT_TRUE(BuildInfo::isFullSha(full));
    // The short form is the first 9 of the 40 characters.
    EXPECT_EQ(BuildInfo::shortSha(full), QStringLiteral("012345678"));
    // In turn: 39 characters, 41 characters, capital letters, 40 characters with one that is not a
    // hex digit, and empty.
    for (const QString& bad : {full.left(39), full + QLatin1Char('8'), full.toUpper(), full.left(39) + QLatin1Char('g'),
                               QString()}) {
        EXPECT_FALSE(BuildInfo::isFullSha(bad)) << bad.toStdString();
        EXPECT_EQ(BuildInfo::shortSha(bad), QString());
    }
}

class DownloadPathResolverTest : public tarvo::test::TempEnvTest {
protected:
    static BrandDownloadPathResolver::FolderLookup folder(const QString& path)
    {
        return [path] { return std::optional<QString>(path); };
    }
    QStringList everything() const
    {
        QStringList out;
        // Hidden entries are included, so a stray dot file left by the resolver would be noticed
        // too.
        QDirIterator it(env.root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(env.path(QStringLiteral("support"))))  // the logger's own files
                out << path;
        }
        // QDirIterator promises no order, so two listings can be compared only once sorted.
        out.sort();
        return out;
    }
    QString downloads() const { return env.path(QStringLiteral("downloads")); }
    QString documents() const { return env.path(QStringLiteral("documents")); }
};

TEST_F(DownloadPathResolverTest, TarvoTakesThePlatformDefaultAndCreatesNothing)
{
    const QStringList before = everything();
    const BrandDownloadPathResolver resolver(folder(downloads()), folder(documents()));
    const BrandConfig& tarvo = BrandConfig::forBrand(Brand::tarvo);
    EXPECT_EQ(resolver.resolveFirstLaunchDefault(tarvo), downloads());
    EXPECT_EQ(resolver.resolvePickerDefault(tarvo), downloads());
    // An empty lookup and, below, one that throws are treated alike: both move on to Documents.
    const BrandDownloadPathResolver noDownloads([] { return std::optional<QString>(); }, folder(documents()));
    EXPECT_EQ(noDownloads.resolveFirstLaunchDefault(tarvo), documents());
    const BrandDownloadPathResolver failingLookup(
        []() -> std::optional<QString> { throw std::runtime_error("lookup failed"); }, folder(documents()));
    EXPECT_EQ(failingLookup.resolveFirstLaunchDefault(tarvo), documents());
    // Compared after all four lookups, so neither the first launch nor the picker may have created
    // anything for this brand.
    EXPECT_EQ(everything(), before);
}

TEST_F(DownloadPathResolverTest, BrandedFoldersGoToDownloadsThenDocuments)
{
    const BrandDownloadPathResolver resolver(folder(downloads()), folder(documents()));
    // The subfolder takes the display name "NORPE", not the brand word "norpeqx".
    EXPECT_EQ(resolver.resolveFirstLaunchDefault(BrandConfig::forBrand(Brand::norpeqx)), downloads() + "/NORPE");
    EXPECT_TRUE(QFileInfo(downloads() + "/NORPE").isDir());
    EXPECT_EQ(resolver.resolvePickerDefault(BrandConfig::forBrand(Brand::pelkin)), downloads() + "/Pelkin");
    EXPECT_FALSE(QFileInfo::exists(downloads() + "/Pelkin"));  // the picker creates nothing

    // Downloads exists but "Corvanta" cannot be made in it: Documents takes it.
    env.writeFile(QStringLiteral("downloads/Corvanta"), "a file in the way");
    EXPECT_EQ(resolver.resolveFirstLaunchDefault(BrandConfig::forBrand(Brand::corvanta)), documents() + "/Corvanta");
    EXPECT_TRUE(QFileInfo(documents() + "/Corvanta").isDir());

    // Neither can hold it.
    env.writeFile(QStringLiteral("documents/Pelkin"), "in the way");
    // A plain file with the folder's name blocks both places, so no fallback is left.
    env.writeFile(QStringLiteral("downloads/Pelkin"), "in the way");
    // Written out instead of EXPECT_THROW so that the message can be checked as well. FAIL covers
    // the case where nothing is thrown.
    try {
        resolver.resolveFirstLaunchDefault(BrandConfig::forBrand(Brand::pelkin));
        FAIL() << "expected a failure";
    } catch (const StorageException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not create a default download folder in Downloads or Documents"));
    }
}

} // namespace
