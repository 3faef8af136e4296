// The online subtitle search against a catalogue served over TLS from 127.0.0.1: the key, the
// language, the file written beside the video and selected, a taken name kept, an oversized file
// refused.
#include "core/l10n/localization.h"
#include "core/services/secure_credential_providers.h"
#include "core/storage/secure_credential_store.h"
#include "features/player/presentation/widgets/subtitle_search_sheet.h"
#include "support/await.h"
#include "support/fake_open_subtitles.h"
#include "support/player_screen_fixture.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Gives each test a folder with an empty Movie.mkv, an in-memory credential store and a local
// subtitle service. The sheet reaches both through overridden providers, while the test inspects
// the same objects directly.
class SubtitleSearchTest : public PlayerScreenFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use its container and env.
        PlayerScreenFixture::SetUp();
        container.overrideWithValue(secureCredentialStoreProvider, std::shared_ptr<SecureCredentialStore>(secure));
        // The factory captures this and calls api.config() when the provider is built, so the
        // fixture's own server answers the sheet.
        container.overrideWith(openSubtitlesConfigProvider, [this](ProviderRef&) { return std::make_shared<OpenSubtitlesConfig>(api.config()); });
        folder = env.path(QStringLiteral("D"));
        QDir().mkpath(folder);
        video = folder + QStringLiteral("/Movie.mkv");
        // The temporary QFile creates the file and closes it at the end of the statement. The
        // tests use its name and folder, not its content.
        QFile(video).open(QIODevice::WriteOnly);
    }

    // Shows a sheet and returns it once it has finished loading. The sheet deletes itself on
    // close, so callers that outlive it hold a QPointer. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    SubtitleSearchSheet* openSheet(std::function<void(QString)> onSaved = {})
    {
        auto* sheet = new SubtitleSearchSheet(container, video, std::move(onSaved));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isLoading(); }, 5000));
        return sheet;
    }

    // Runs one search to its end, whether it succeeds or fails. The spy is made before the search
    // starts, and its size is checked before waiting: a search refused at once for want of a key
    // may have finished already, and wait() counts only new signals.
    void runSearch(SubtitleSearchSheet* sheet)
    {
        QSignalSpy done(sheet, &SubtitleSearchSheet::searchFinished);
        QCoro::Task<> searching = sheet->search();
        Q_UNUSED(searching);
        ASSERT_TRUE(done.size() > 0 || done.wait(10000));
    }

    // Shared with the provider, so a key written by the sheet can be read back here and the other
    // way round.
    std::shared_ptr<InMemorySecureCredentialStore> secure = std::make_shared<InMemorySecureCredentialStore>();
    FakeOpenSubtitles api;
    QString folder;
    QString video;
};

TEST_F(SubtitleSearchTest, WithoutAKeyNothingIsAskedAndATypedKeySearchesWithoutBeingStored)
{
    QPointer<SubtitleSearchSheet> sheet = openSheet();
    // The query starts as the video's file name without its extension.
    EXPECT_EQ(sheet->queryInput()->text(), QStringLiteral("Movie"));
    EXPECT_EQ(sheet->languageInput()->text(), QStringLiteral("en"));
    EXPECT_FALSE(sheet->savedKey());
    runSearch(sheet);
    EXPECT_EQ(sheet->error(), l10n(QStringLiteral("subtitleSearch.apiKeyRequired")));
    // The refusal comes before the network: the server has counted no search.
    EXPECT_EQ(api.searchRequests, 0);

    const QString longName = QStringLiteral("Movie.2024.a.very.long.release.name.with.every.tag.a.subtitle.site.adds.to.its.files."
                                            "and.then.some.more.tags.for.good.measure.pt.srt");
    // The first hit has a name too long for its row, and the second lacks language, name and the
    // last value, which exercises the fallbacks checked below.
    api.hits = {{11, QStringLiteral("pt-BR"), longName, 420}, {12, QString(), QString(), std::nullopt}};
    // The spaces around the key must be gone by the time the server sees it.
    sheet->keyInput()->setText(QStringLiteral("  typed-key "));
    // An emptied language field falls back to "en", and that value is both sent and remembered.
    sheet->languageInput()->clear();
    runSearch(sheet);
    EXPECT_EQ(api.lastApiKey, QByteArray("typed-key"));
    EXPECT_EQ(api.lastQuery.queryItemValue(QStringLiteral("languages")), QStringLiteral("en"));
    EXPECT_EQ(store->getString(SubtitleSearchSheet::kLastLanguageKey), QStringLiteral("en"));
    ASSERT_EQ(sheet->results().size(), 2);
    EXPECT_EQ(sheet->results().at(1).language, QStringLiteral("en")) << "a hit without a language takes the searched one";
    EXPECT_EQ(sheet->results().at(1).fileName, QStringLiteral("subtitle"));
    EXPECT_FALSE(awaitTask(secure->read(SubtitleSearchSheet::kApiKeyKey))) << "a key only typed is not stored";
    // Each hit: a drawn subtitles icon, its name on two lines at most ending in an ellipsis, and a
    // drawn download icon, no typed symbols.
    const QList<QWidget*> hits = sheet->findChildren<QWidget*>(QStringLiteral("subtitle_search_hit"));
    ASSERT_EQ(hits.size(), 2);
    for (QWidget* hit : hits) {
        EXPECT_FALSE(hit->findChild<QLabel*>(QStringLiteral("subtitle_search_hit_icon"))->pixmap().isNull());
        auto* get = hit->findChild<QToolButton*>(QStringLiteral("subtitle_search_hit_download"));
        ASSERT_NE(get, nullptr);
        EXPECT_TRUE(get->text().isEmpty());
        EXPECT_FALSE(get->icon().isNull());
        // Looks through every label in the row, so a typed "CC" standing in for the drawn icon
        // would be found wherever it sat.
        for (QLabel* label : hit->findChildren<QLabel*>())
            EXPECT_FALSE(label->text() == QStringLiteral("CC"));
    }
    auto* name = hits.first()->findChild<QLabel*>(QStringLiteral("subtitle_search_hit_name"));
    ASSERT_NE(name, nullptr);
    // Where the name is cut depends on the row's width, so the ellipsis is waited for and not read
    // at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->text().endsWith(QChar(0x2026)); }, 5000)) << name->text().toStdString();
    // One line break makes two lines, hence the count plus one.
    EXPECT_LE(name->text().count(QLatin1Char('\n')) + 1, 2);
    const QString shots = buildDir() + QStringLiteral("/screenshots/player_screens");
    QDir().mkpath(shots);
    EXPECT_TRUE(sheet->grab().save(shots + QStringLiteral("/subtitle-search-hits.png")));

    // A failed search after a good one leaves an empty list and the error line.
    api.searchStatus = 401;
    runSearch(sheet);
    EXPECT_TRUE(sheet->results().isEmpty());
    // Only the translated prefix is compared, since the detail after the colon may vary. A missing
    // error becomes an empty string and fails the check.
    EXPECT_TRUE(sheet->error().value_or(QString()).startsWith(l10n(QStringLiteral("subtitleSearch.error")) + QStringLiteral(": ")));
    sheet->close();
}

TEST_F(SubtitleSearchTest, TheChosenSubtitleIsWrittenBesideTheVideoWithoutReplacingAFile)
{
    // A key an older version kept in the preferences moves to the secure store.
    store->setString(SubtitleSearchSheet::kApiKeyKey, QStringLiteral("stored-key"));
    api.hits = {{21, QStringLiteral("pt-BR"), QStringLiteral("Movie.pt.srt"), 5}};
    // Files are keyed by the hit's id, so 21 here has to match the first value of the hit above.
    // The accented letter tests the encoding on the way to disk.
    api.files[21] = "1\n00:00:01,000 --> 00:00:02,000\nOlá\n";
    // Collects the paths from both sheets opened below, so its size also tells how many saves were
    // reported.
    QStringList saved;
    QPointer<SubtitleSearchSheet> sheet = openSheet([&saved](const QString& path) { saved << path; });
    EXPECT_EQ(sheet->savedKey(), QStringLiteral("stored-key"));
    auto* keyCheck = sheet->findChild<QLabel*>(QStringLiteral("subtitle_search_key_check"));
    ASSERT_NE(keyCheck, nullptr);
    EXPECT_FALSE(keyCheck->pixmap().isNull()) << "the saved key's check is drawn";
    // Together with the next check this shows a move and not a copy: the key is gone from the
    // preferences and present in the secure store.
    EXPECT_FALSE(store->containsKey(SubtitleSearchSheet::kApiKeyKey));
    EXPECT_EQ(awaitTask(secure->read(SubtitleSearchSheet::kApiKeyKey)), QStringLiteral("stored-key"));
    // While the search runs its button turns a ring instead of its text; so does the hit being
    // fetched in place of its download button.
    auto* button = sheet->findChild<QPushButton*>(QStringLiteral("subtitle_search_button"));
    ASSERT_NE(button, nullptr);
    // This test does not use runSearch, because it has to look at the button while the search is
    // still running.
    QSignalSpy searched(sheet.data(), &SubtitleSearchSheet::searchFinished);
    QCoro::Task<> searching = sheet->search();
    Q_UNUSED(searching);
    // The coroutine runs up to its first suspension inside the call, and no event loop has turned
    // since, so the busy state must already be set.
    ASSERT_TRUE(sheet->isSearching());
    auto* ring = button->findChild<QWidget*>(QStringLiteral("button_busy_ring"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(button->text().isEmpty());
    ASSERT_TRUE(searched.size() > 0 || searched.wait(10000));
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(button->text(), l10n(QStringLiteral("subtitleSearch.button")));
    ASSERT_EQ(sheet->results().size(), 1);
    QCoro::Task<> downloading = sheet->downloadSubtitle(sheet->results().first());
    Q_UNUSED(downloading);
    // The download may finish early and take the sheet with it, so the pointer is tested before
    // the busy row is looked for.
    if (sheet && sheet->isDownloading()) {
        EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("subtitle_search_hit_busy")), nullptr);
    }
    // The QPointer turns null when the sheet is deleted, which makes it the sign that saving and
    // closing are both over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 10000)) << "the sheet closes after saving";
    // The name comes from the video and the hit's language: Movie.mkv with pt-BR gives
    // Movie.pt-BR.srt. The hit's own name, Movie.pt.srt, is not used.
    ASSERT_EQ(saved, QStringList{folder + QStringLiteral("/Movie.pt-BR.srt")});
    QFile written(saved.first());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nOlá\n"));

    // The same name again: the first file stays, the new one is numbered.
    api.files[21] = "1\n00:00:01,000 --> 00:00:02,000\nSegunda\n";
    // The second sheet needs no key set up, since the first one left it in the secure store.
    sheet = openSheet([&saved](const QString& path) { saved << path; });
    runSearch(sheet);
    QCoro::Task<> again = sheet->downloadSubtitle(sheet->results().first());
    Q_UNUSED(again);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 10000));
    ASSERT_EQ(saved.size(), 2);
    // The number goes before the extension, so the file still ends in .srt.
    EXPECT_EQ(saved.at(1), folder + QStringLiteral("/Movie.pt-BR (1).srt"));
    QFile first(saved.first());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The first file must still hold its own text and not "Segunda" from the second download.
    EXPECT_TRUE(first.readAll().contains("Olá"));

    // The language becomes part of a file name. An empty code or one with a slash is replaced by
    // "sub", so "../x" gives Movie.sub.srt in the video's own folder.
    const std::pair<const char*, const char*> names[] = {{"pt-BR", "Movie.pt-BR.srt"}, {"", "Movie.sub.srt"}, {"../x", "Movie.sub.srt"}, {"a/b", "Movie.sub.srt"}};
    // Movie.pt-BR.srt exists by now, yet targetPath still returns that plain name; the numbering
    // of taken names is a separate step.
    for (const auto& [language, name] : names)
        EXPECT_EQ(SubtitleSearchSheet::targetPath(video, QString::fromLatin1(language)), folder + QStringLiteral("/") + QString::fromLatin1(name));
}

TEST_F(SubtitleSearchTest, ASubtitleOfSixMebibytesIsRefusedAndNothingIsWritten)
{
    // A stored key lets the search run, so the refusal under test is the download's.
    awaitTask(secure->write(SubtitleSearchSheet::kApiKeyKey, QStringLiteral("k")));
    api.hits = {{31, QStringLiteral("en"), QStringLiteral("Big.srt"), std::nullopt}};
    // This is 6291456 bytes, above the 5 MiB (5242880 bytes) that the error message names.
    api.files[31] = QByteArray(6 * 1024 * 1024, 'x');
    bool called = false;
    QPointer<SubtitleSearchSheet> sheet = openSheet([&called](const QString&) { called = true; });
    runSearch(sheet);
    // A refused download leaves the sheet open, so its deletion cannot serve as the signal and
    // downloadFinished is awaited instead.
    QSignalSpy done(sheet.data(), &SubtitleSearchSheet::downloadFinished);
    QCoro::Task<> downloading = sheet->downloadSubtitle(sheet->results().first());
    Q_UNUSED(downloading);
    ASSERT_TRUE(done.wait(20000));
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(called);
    EXPECT_TRUE(sheet->error().value_or(QString()).contains(QStringLiteral("5 MiB")));
    EXPECT_EQ(sheet->results().size(), 1) << "the hits stay";
    // Hidden files are listed too, so a leftover partial file with a leading dot would also fail
    // the check.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Movie.mkv")});
    sheet->close();
}

// Dragging the grip makes the sheet taller or shorter, its bottom edge kept, between 0.4 and 0.92
// of the window's height.
TEST_F(SubtitleSearchTest, TheGripDragsTheSheetsHeightWithinItsRange)
{
    QWidget window;
    // A height of 1000 turns the fractions into round numbers: 0.4 gives 400, 0.6 gives 600 and
    // 0.92 gives 920.
    window.resize(900, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* sheet = new SubtitleSearchSheet(container, video, {}, &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isLoading(); }, 5000));
    EXPECT_EQ(sheet->heightRange(), std::make_pair(400, 920));
    auto* grip = sheet->findChild<QWidget*>(QStringLiteral("subtitle_search_grip"));
    ASSERT_TRUE(grip && grip->isVisible());
    EXPECT_EQ(sheet->height(), 600) << "it opens at 0.6 of the window";
    // Kept from before the drag, because the sheet must grow and shrink at its top edge only.
    const int bottom = sheet->geometry().bottom();
    const QPoint at = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    // Dragging 150 px up from the opening height of 600 gives 750, still inside the range.
    QTest::mouseMove(grip, at - QPoint(0, 150));
    EXPECT_EQ(sheet->height(), 750);
    EXPECT_EQ(sheet->geometry().bottom(), bottom) << "the bottom edge stays";
    // The grip moves with the sheet, so the target is converted from global coordinates anew for
    // each move. A point this far above the window asks for more than 920 and is held there.
    QTest::mouseMove(grip, grip->mapFromGlobal(QPoint(0, -2000)));
    EXPECT_EQ(sheet->height(), 920);
    QTest::mouseMove(grip, grip->mapFromGlobal(QPoint(0, 4000)));
    EXPECT_EQ(sheet->height(), 400);
    // Releases at the point of the last move, so the drag ends without asking for another height.
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(QPoint(0, 4000)));
    sheet->close();
}

TEST_F(SubtitleSearchTest, TheScreenSelectsWhatTheSearchSaved)
{
    awaitTask(secure->write(SubtitleSearchSheet::kApiKeyKey, QStringLiteral("k")));
    api.hits = {{41, QStringLiteral("pt-BR"), QStringLiteral("Talk.pt.srt"), 1}};
    api.files[41] = "1\n00:00:00,500 --> 00:00:02,000\nOi\n";
    const DownloadEntity d = videoDownload(96);
    auto screen = openVideo(d);
    // Here the screen opens the sheet and supplies its own handling of the saved file, so the
    // whole path from search to player is tested.
    QPointer<SubtitleSearchSheet> sheet = screen->searchSubtitlesOnline();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isLoading(); }, 5000));
    runSearch(sheet);
    QCoro::Task<> downloading = sheet->downloadSubtitle(sheet->results().first());
    Q_UNUSED(downloading);
    const QString expected = d.savePath + QStringLiteral("/Talk.pt-BR.srt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 10000));
    // The choice is already made when the sheet has gone, so it is read without waiting. The saved
    // file's path serves as the track's id.
    EXPECT_EQ(container.read(currentSubtitleTrackProvider).value(), (TrackChoice{expected, true}));
    // The list of external subtitles and the player's own selection may follow later, so both are
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->externalSubtitles().size() == 1; }, 5000));
    EXPECT_EQ(screen->externalSubtitles().first().path, expected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->player()->selectedTrack(TrackKind::subtitle).id == expected; }, 5000));
}

} // namespace
