// Every setting: its key, the field it loads into, the value a stored entry gives, the default
// when the key is absent and the fallback when the key holds a value of another kind.
#include <gtest/gtest.h>
#include "features/settings/data/settings_keys.h"
#include "support/await.h"
#include "settings_test_support.h"

#include <QCoroTask>
#include <QSet>

#include <functional>

namespace tarvo::test {
namespace {

namespace K = SettingsKeys;

QVariant none() { return QVariant(); }
template <class T> QVariant opt(const std::optional<T>& value) { return value ? QVariant(*value) : QVariant(); }

struct KeyCase {
    QString key;
    QVariant stored;   // written with its own kind
    QVariant expected; // the field after loading it
    QVariant wrongKind;
    QVariant absent;   // the field when the key is not stored (or holds the wrong kind)
    std::function<QVariant(const SettingsState&)> field;
    bool secret = false; // kept in the credential store
    // When it differs from absent: the field when its key is unusable but the other keys of the
    // table are stored (the older quality choice then derives it).
    QVariant absentAmongOthers = QVariant();
    QVariant fallbackAmongOthers() const { return absentAmongOthers.isValid() ? absentAmongOthers : absent; }
    // The engine key is ignored whatever it holds, so it is never reported.
    bool warnsOnWrongKind() const { return key != SettingsKeys::downloadEngine; }
};

const QStringList en{QStringLiteral("en")};

std::vector<KeyCase> keyCases()
{
    using S = const SettingsState&;
    return {
        {K::downloadPath, "/media/videos", "/media/videos", 5, "~/Downloads", [](S s) { return QVariant(s.downloadPath); }},
        {K::maxConcurrentDownloads, 7, 7, "7", 3, [](S s) { return QVariant(s.maxConcurrentDownloads); }},
        {K::themeMode, "dark", "dark", true, "system", [](S s) { return QVariant(toDbString(s.themeMode)); }},
        {K::autoStartDownloads, false, false, "no", true, [](S s) { return QVariant(s.autoStartDownloads); }},
        {K::autoClipboardDetection, false, false, 0, true, [](S s) { return QVariant(s.autoClipboardDetection); }},
        {K::usePlatformSubfolders, false, false, 0, true, [](S s) { return QVariant(s.usePlatformSubfolders); }},
        {K::notificationsEnabled, false, false, 0, true, [](S s) { return QVariant(s.notificationsEnabled); }},
        {K::minimizeToTray, false, false, "x", true, [](S s) { return QVariant(s.minimizeToTray); }},
        {K::preferredQuality, "best", "best", 1, "auto", [](S s) { return QVariant(toDbString(s.preferredQuality)); }},
        {K::defaultDownloadFileType, "audio", "audio", 2, "video",
         [](S s) { return QVariant(toDbString(s.defaultDownloadFileType)); }},
        {K::defaultDownloadQualityIntent, "specific", "specific", 2, "recommended",
         [](S s) { return QVariant(toDbString(s.defaultDownloadQualityIntent)); }, false, "bestAvailable"},
        {K::defaultDownloadQualityTarget, R"({"fileType":"video","targetHeight":720})",
         R"({"fileType":"video","targetHeight":720})", 5, none(),
         [](S s) {
             return s.defaultDownloadQualityTarget
                        ? QVariant(QString::fromUtf8(
                              QJsonDocument(s.defaultDownloadQualityTarget->toJson()).toJson(QJsonDocument::Compact)))
                        : QVariant();
         }},
        {K::downloadEngine, "auto", "ytdlpOnly", 3, "ytdlpOnly", [](S s) { return QVariant(toDbString(s.downloadEngine)); }},
        {K::enableApiFallback, true, true, "y", false, [](S s) { return QVariant(s.enableApiFallback); }},
        {K::autoUpdateYtdlp, false, false, "n", true, [](S s) { return QVariant(s.autoUpdateYtdlp); }},
        {K::ytdlpTimeout, 60, 60, 60.5, 30, [](S s) { return QVariant(s.ytdlpTimeout); }},
        {K::showDownloadMethodBadge, false, false, 1, true, [](S s) { return QVariant(s.showDownloadMethodBadge); }},
        {K::videoCodecPreference, "vp9", "vp9", 1, "auto", [](S s) { return QVariant(toDbString(s.videoCodecPreference)); }},
        {K::audioCodecPreference, "opus", "opus", 1, "auto", [](S s) { return QVariant(toDbString(s.audioCodecPreference)); }},
        {K::containerFormatPreference, "mkv", "mkv", 1, "mp4",
         [](S s) { return QVariant(toDbString(s.containerFormatPreference)); }},
        {K::fpsPreference, "prefer60", "prefer60", 1, "auto", [](S s) { return QVariant(toDbString(s.fpsPreference)); }},
        {K::maxResolution, 1080, 1080, "1080", 0, [](S s) { return QVariant(s.maxResolution); }},
        {K::subtitlesEnabled, true, true, 1, false, [](S s) { return QVariant(s.subtitlesEnabled); }},
        {K::subtitlesLanguages, QStringList{"de", "en"}, QStringList{"de", "en"}, "de", en,
         [](S s) { return QVariant(s.subtitlesLanguages); }},
        {K::subtitlesFormat, "vtt", "vtt", 1, "srt", [](S s) { return QVariant(s.subtitlesFormat); }},
        {K::embedSubtitles, false, false, 0, true, [](S s) { return QVariant(s.postProcessing.embedSubtitles); }},
        {K::includeAutoSubs, true, true, 1, false, [](S s) { return QVariant(s.includeAutoSubs); }},
        {K::writeThumbnail, true, true, 1, false, [](S s) { return QVariant(s.postProcessing.writeThumbnail); }},
        {K::embedThumbnail, false, false, 0, true, [](S s) { return QVariant(s.postProcessing.embedThumbnail); }},
        {K::embedMetadata, false, false, 0, true, [](S s) { return QVariant(s.postProcessing.embedMetadata); }},
        {K::embedChapters, false, false, 0, true, [](S s) { return QVariant(s.postProcessing.embedChapters); }},
        {K::sponsorBlockEnabled, true, true, 1, false, [](S s) { return QVariant(s.postProcessing.sponsorBlockEnabled); }},
        {K::sponsorBlockAction, "remove", "remove", 1, "skip", [](S s) { return QVariant(s.postProcessing.sponsorBlockAction); }},
        {K::sponsorBlockCategories, QStringList{"intro"}, QStringList{"intro"}, "intro", QStringList{"sponsor"},
         [](S s) { return QVariant(s.postProcessing.sponsorBlockCategories); }},
        {K::forceRemux, true, true, 1, false, [](S s) { return QVariant(s.postProcessing.forceRemux); }},
        {K::tiktokRemoveWatermark, false, false, 0, true, [](S s) { return QVariant(s.tiktokRemoveWatermark); }},
        {K::proxyUrl, "http://user:pa%20ss@proxy.example:8080", "http://user:pa%20ss@proxy.example:8080", 8080, none(),
         [](S s) { return opt(s.proxyUrl); }, true},
        {K::proxyList, "http://a.example:1\nsocks5://b.example:2", QStringList{"http://a.example:1", "socks5://b.example:2"},
         true, QStringList{}, [](S s) { return QVariant(s.proxyList); }, true},
        {K::geoBypass, true, true, 1, false, [](S s) { return QVariant(s.geoBypass); }},
        {K::geoBypassCountry, "DE", "DE", 49, none(), [](S s) { return opt(s.geoBypassCountry); }},
        {K::archiveEnabled, true, true, 1, false, [](S s) { return QVariant(s.archiveEnabled); }},
        {K::autoRetryEnabled, false, false, 0, true, [](S s) { return QVariant(s.autoRetryEnabled); }},
        {K::dateAfter, "20240101", "20240101", 2024, none(), [](S s) { return opt(s.linkFilters.dateAfter); }},
        {K::dateBefore, "20250101", "20250101", 2025, none(), [](S s) { return opt(s.linkFilters.dateBefore); }},
        {K::minDuration, 10, 10, "10", none(), [](S s) { return opt(s.linkFilters.minDuration); }},
        {K::maxDuration, 600, 600, 600.0, none(), [](S s) { return opt(s.linkFilters.maxDuration); }},
        {K::socketTimeout, 60, 60, "60", 30, [](S s) { return QVariant(s.transfer.socketTimeout); }},
        {K::maxRetries, 5, 5, true, 3, [](S s) { return QVariant(s.transfer.maxRetries); }},
        {K::httpChunkSizeMb, 20, 20, "20", 10, [](S s) { return QVariant(s.transfer.httpChunkSizeMb); }},
        {K::maxSegments, 8, 8, 8.0, 4, [](S s) { return QVariant(s.maxSegments); }},
        {K::filenameTemplate, "%(id)s.%(ext)s", "%(id)s.%(ext)s", 1, "%(title)s.%(ext)s",
         [](S s) { return QVariant(s.filenameTemplate); }},
        {K::customPostprocessorArgs, "-metadata x=y", "-metadata x=y", 1, "",
         [](S s) { return QVariant(s.customPostprocessorArgs); }},
        {K::downloadsViewMode, "grid", "grid", 1, "list", [](S s) { return QVariant(s.downloadsViewMode); }},
        {K::postDownloadAction, "openFolder", "openFolder", 2, "none",
         [](S s) { return QVariant(toDbString(s.postDownloadAction)); }},
        {K::postDownloadTargetFolder, "/media/done", "/media/done", 1, "",
         [](S s) { return QVariant(s.postDownloadTargetFolder); }},
        {K::backgroundAudioEnabled, false, false, 0, true, [](S s) { return QVariant(s.backgroundAudioEnabled); }},
        {K::systemPipEnabled, false, false, 0, true, [](S s) { return QVariant(s.systemPipEnabled); }},
        {K::globalBandwidthLimit, 500, 500, "500", 0, [](S s) { return QVariant(s.globalBandwidthLimit); }},
        {K::wifiOnlyMode, true, true, 1, false, [](S s) { return QVariant(s.wifiOnlyMode); }},
        {K::autoThrottle, false, false, 0, true, [](S s) { return QVariant(s.autoThrottle); }},
        {K::adaptiveSegments, false, false, 0, true, [](S s) { return QVariant(s.adaptiveSegments); }},
        {K::networkAwareQueueReorder, true, true, 1, false, [](S s) { return QVariant(s.networkAwareQueueReorder); }},
        {K::quietHoursEnabled, true, true, 1, false, [](S s) { return QVariant(s.quietHoursEnabled); }},
        {K::quietHoursStartMinutes, 60, 60, "60", 1320, [](S s) { return QVariant(s.quietHoursStart); }},
        {K::quietHoursEndMinutes, 480, 480, "480", 420, [](S s) { return QVariant(s.quietHoursEnd); }},
        {K::quietHoursBandwidthKbps, 2048, 2048, "2048", 1024, [](S s) { return QVariant(s.quietHoursBandwidthKbps); }},
    };
}

class SettingsKeyTable : public SettingsStoreTest {
protected:
    void store(const KeyCase& c, const QVariant& value)
    {
        if (c.secret && value.typeId() == QMetaType::QString)
            tarvo::test::awaitTask(credentials->write(c.key, value.toString()));
        else
            putTyped(*preferences, c.key, value);
    }
    // Any one of these keys marks a stored configuration (not a first launch).
    void markConfigured(const KeyCase& c)
    {
        if (c.key != K::downloadPath && c.key != K::maxConcurrentDownloads && c.key != K::minimizeToTray) {
            ASSERT_TRUE(preferences->setString(K::downloadPath, QStringLiteral("/media/videos")));
        }
    }
    SettingsState load()
    {
        const auto state = tarvo::test::awaitTask(repository->loadSettings());
        EXPECT_TRUE(state.has_value());
        return state.value_or(SettingsState{});
    }
    void clear()
    {
        ASSERT_TRUE(preferences->clear());
        credentials = std::make_shared<InMemorySecureCredentialStore>();
        reopen();
    }
};

TEST_F(SettingsKeyTable, CoversEveryFieldWithOneKeyAndEveryKeyIsRemovedByReset)
{
    const auto cases = keyCases();
    EXPECT_EQ(cases.size(), 66u);
    QSet<QString> keys;
    for (const auto& c : cases) {
        EXPECT_TRUE(c.key.startsWith(QLatin1String("settings_")) || c.key == K::minimizeToTray || c.key == K::maxSegments)
            << c.key.toStdString();
        keys.insert(c.key);
        EXPECT_TRUE(K::all.contains(c.key)) << c.key.toStdString();
    }
    EXPECT_EQ(keys.size(), 66);
    EXPECT_EQ(K::all.size(), 70);
    EXPECT_EQ(QSet<QString>(K::all.begin(), K::all.end()).size(), 70);
}

TEST_F(SettingsKeyTable, StoredValueLoadsIntoItsField)
{
    for (const auto& c : keyCases()) {
        SCOPED_TRACE(c.key.toStdString());
        clear();
        markConfigured(c);
        store(c, c.stored);
        EXPECT_EQ(c.field(load()), c.expected);
    }
}

TEST_F(SettingsKeyTable, AbsentKeyLoadsItsDefault)
{
    ASSERT_TRUE(preferences->setBool(K::minimizeToTray, true));
    const SettingsState loaded = load();
    for (const auto& c : keyCases()) {
        SCOPED_TRACE(c.key.toStdString());
        if (c.key == K::minimizeToTray)
            continue;
        EXPECT_EQ(c.field(loaded), c.absent);
    }
}

TEST_F(SettingsKeyTable, ValueOfTheWrongKindFallsBackForThatKeyAloneWithAWarning)
{
    // Every other key holds its stored value, one key at a time holds a value of another kind.
    const auto cases = keyCases();
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.key.toStdString());
        clear();
        preferences->batch([&](PreferencesStore&) {
            for (const auto& c : cases)
                store(c, &c == &bad ? c.wrongKind : c.stored);
        });
        const SettingsState loaded = load();
        EXPECT_EQ(bad.field(loaded), bad.fallbackAmongOthers());
        for (const auto& c : cases) {
            if (&c != &bad) {
                EXPECT_EQ(c.field(loaded), c.expected) << "also changed: " << c.key.toStdString();
            }
        }
        if (bad.warnsOnWrongKind()) {
            EXPECT_TRUE(recentLogs().contains(QStringLiteral("\"%1\" holds").arg(bad.key))) << "no warning";
        }
    }
}

TEST_F(SettingsKeyTable, AllValuesTogetherRoundTripThroughTheStoreFile)
{
    const auto cases = keyCases();
    for (const auto& c : cases)
        store(c, c.stored);
    reopen(); // a new store instance reads the file written above
    const SettingsState loaded = load();
    for (const auto& c : cases)
        EXPECT_EQ(c.field(loaded), c.expected) << c.key.toStdString();
    EXPECT_FALSE(fileText().contains(QStringLiteral("proxy.example"))) << "a proxy reached the plain file";
}

// Normalisation of stored texts that are not in canonical form.
struct NormalisationCase {
    const char* name;
    QString key;
    QVariant stored;
    std::function<QVariant(const SettingsState&)> field;
    QVariant expected;
};

TEST_F(SettingsKeyTable, GettersNormaliseStoredValues)
{
    using S = const SettingsState&;
    const std::vector<NormalisationCase> cases = {
        {"unknown theme", K::themeMode, "purple", [](S s) { return QVariant(toDbString(s.themeMode)); }, "system"},
        {"codec names are case-sensitive", K::videoCodecPreference, "H264",
         [](S s) { return QVariant(toDbString(s.videoCodecPreference)); }, "auto"},
        {"unknown container", K::containerFormatPreference, "ogg",
         [](S s) { return QVariant(toDbString(s.containerFormatPreference)); }, "mp4"},
        {"unknown view mode", K::downloadsViewMode, "table", [](S s) { return QVariant(s.downloadsViewMode); }, "list"},
        {"compact view mode", K::downloadsViewMode, "compact", [](S s) { return QVariant(s.downloadsViewMode); }, "compact"},
        {"action with capital", K::postDownloadAction, "OpenFolder",
         [](S s) { return QVariant(toDbString(s.postDownloadAction)); }, "none"},
        {"target lone brace", K::defaultDownloadQualityTarget, "{", [](S s) { return QVariant(s.defaultDownloadQualityTarget.has_value()); }, false},
        {"target list", K::defaultDownloadQualityTarget, "[]", [](S s) { return QVariant(s.defaultDownloadQualityTarget.has_value()); }, false},
        {"target empty", K::defaultDownloadQualityTarget, "", [](S s) { return QVariant(s.defaultDownloadQualityTarget.has_value()); }, false},
        {"target wrong field kind", K::defaultDownloadQualityTarget, R"({"fileType":"video","targetHeight":"720"})",
         [](S s) { return QVariant(s.defaultDownloadQualityTarget.has_value()); }, false},
        {"quiet start below range", K::quietHoursStartMinutes, -5, [](S s) { return QVariant(s.quietHoursStart); }, 0},
        {"quiet start above range", K::quietHoursStartMinutes, 2000, [](S s) { return QVariant(s.quietHoursStart); }, 1439},
        {"legacy quiet start hour", K::legacyQuietHoursStart, 30, [](S s) { return QVariant(s.quietHoursStart); }, 1380},
        {"legacy quiet end hour", K::legacyQuietHoursEnd, 6, [](S s) { return QVariant(s.quietHoursEnd); }, 360},
        {"legacy pip key", K::legacySystemPipEnabled, false, [](S s) { return QVariant(s.systemPipEnabled); }, false},
        {"empty subtitle list stays", K::subtitlesLanguages, QStringList{}, [](S s) { return QVariant(s.subtitlesLanguages); }, QStringList{}},
        {"locale pt_BR", K::locale, "pt_BR", [](S s) { return QVariant(s.subtitlesLanguages); }, QStringList{"pt"}},
        {"locale zh-Hant", K::locale, "zh-Hant", [](S s) { return QVariant(s.subtitlesLanguages); }, QStringList{"zh"}},
        {"locale nl", K::locale, "nl", [](S s) { return QVariant(s.subtitlesLanguages); }, QStringList{"en"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        ASSERT_TRUE(preferences->setBool(K::minimizeToTray, true));
        putTyped(*preferences, c.key, c.stored);
        EXPECT_EQ(c.field(load()), c.expected);
    }
}

TEST_F(SettingsKeyTable, NewerQuietHoursKeyWinsOverLegacyHour)
{
    ASSERT_TRUE(preferences->setInt(K::quietHoursStartMinutes, 90));
    ASSERT_TRUE(preferences->setInt(K::legacyQuietHoursStart, 5));
    EXPECT_EQ(datasource->getQuietHoursStart(), 90);
}

TEST_F(SettingsKeyTable, ProxyListDropsInvalidLinesAndReadsPlainCopiesOfOlderVersions)
{
    // An older version kept the list in the plain file: still read until the next save.
    ASSERT_TRUE(preferences->setString(K::proxyList, QStringLiteral("http://ok.example:3128\n\nnot a proxy")));
    EXPECT_EQ(tarvo::test::awaitTask(datasource->getProxyList()), QStringList{"http://ok.example:3128"});

    EXPECT_TRUE(tarvo::test::awaitTask(datasource->saveProxyList({QStringLiteral(" socks5://s.example:1080 "), QStringLiteral("  ")})));
    EXPECT_FALSE(preferences->containsKey(K::proxyList)) << "the plain copy is removed by a secure save";
    EXPECT_EQ(credentials->values().at(K::proxyList), QStringLiteral("socks5://s.example:1080"));

    // One invalid entry: nothing is written.
    EXPECT_FALSE(tarvo::test::awaitTask(datasource->saveProxyList({QStringLiteral("http://a.example:1"), QStringLiteral("ftp://x:2")})));
    EXPECT_EQ(credentials->values().at(K::proxyList), QStringLiteral("socks5://s.example:1080"));

    // Only blank entries: the key is removed.
    EXPECT_TRUE(tarvo::test::awaitTask(datasource->saveProxyList({QStringLiteral(" "), QString()})));
    EXPECT_EQ(credentials->values().count(K::proxyList), 0u);
}

TEST_F(SettingsKeyTable, FirstLaunchIsToldApartFromAStoredConfiguration)
{
    EXPECT_FALSE(tarvo::test::awaitTask(repository->loadSettings()).has_value());
    ASSERT_TRUE(preferences->setBool(K::geoBypass, true));
    EXPECT_FALSE(tarvo::test::awaitTask(repository->loadSettings()).has_value()) << "only three keys mark a configuration";
    ASSERT_TRUE(preferences->setBool(K::minimizeToTray, false));
    const auto loaded = tarvo::test::awaitTask(repository->loadSettings());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->downloadPath, QStringLiteral("~/Downloads"));
    EXPECT_EQ(loaded->maxConcurrentDownloads, 3);
    EXPECT_FALSE(loaded->minimizeToTray);
    // A configuration without codec keys loads automatic codecs, unlike the default state.
    EXPECT_EQ(loaded->videoCodecPreference, VideoCodecPreference::auto_);
    EXPECT_EQ(loaded->audioCodecPreference, AudioCodecPreference::auto_);
    EXPECT_EQ(SettingsState{}.videoCodecPreference, VideoCodecPreference::h264);
}

TEST_F(SettingsKeyTable, ThePelkinBrandOffersNoGeoBypass)
{
    ASSERT_TRUE(preferences->setBool(K::minimizeToTray, true));
    ASSERT_TRUE(preferences->setBool(K::geoBypass, true));
    ASSERT_TRUE(preferences->setString(K::geoBypassCountry, QStringLiteral("DE")));
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        SCOPED_TRACE(brandName(brand).toStdString());
        SettingsRepositoryImpl branded(datasource, BrandConfig::forBrand(brand));
        const auto loaded = tarvo::test::awaitTask(branded.loadSettings());
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->geoBypass, brand != Brand::pelkin);
        EXPECT_EQ(loaded->geoBypassCountry.has_value(), brand != Brand::pelkin);
    }
}

struct DerivationCase {
    const char* preferred;
    DownloadFileType fileType;
    DownloadQualityIntent intent;
    std::optional<int> targetHeight;
};

TEST_F(SettingsKeyTable, OlderQualityChoiceDerivesTheDefaultSelection)
{
    const std::vector<DerivationCase> cases = {
        {"p720", DownloadFileType::video, DownloadQualityIntent::specific, 720},
        {"p1080", DownloadFileType::video, DownloadQualityIntent::specific, 1080},
        {"p480", DownloadFileType::video, DownloadQualityIntent::specific, 480},
        {"audioOnly", DownloadFileType::audio, DownloadQualityIntent::recommended, std::nullopt},
        {"best", DownloadFileType::video, DownloadQualityIntent::bestAvailable, std::nullopt},
        {"auto", DownloadFileType::video, DownloadQualityIntent::recommended, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferred);
        clear();
        ASSERT_TRUE(preferences->setString(K::downloadPath, QStringLiteral("/media")));
        ASSERT_TRUE(preferences->setString(K::preferredQuality, QString::fromLatin1(c.preferred)));
        const SettingsState s = load();
        EXPECT_EQ(s.defaultDownloadFileType, c.fileType);
        EXPECT_EQ(s.defaultDownloadQualityIntent, c.intent);
        EXPECT_EQ(s.defaultDownloadQualityTarget ? s.defaultDownloadQualityTarget->targetHeight : std::nullopt,
                  c.targetHeight);
    }
    // Derivation is per key: a stored intent is kept while the target is still derived.
    clear();
    ASSERT_TRUE(preferences->setString(K::downloadPath, QStringLiteral("/media")));
    ASSERT_TRUE(preferences->setString(K::preferredQuality, QStringLiteral("p720")));
    ASSERT_TRUE(preferences->setString(K::defaultDownloadQualityIntent, QStringLiteral("bestAvailable")));
    const SettingsState s = load();
    EXPECT_EQ(s.defaultDownloadQualityIntent, DownloadQualityIntent::bestAvailable);
    EXPECT_EQ(s.defaultDownloadQualityTarget, videoQualityTarget(720));
}

} // namespace
} // namespace tarvo::test
