// The TikTok download profile dialog in both modes: the last output cannot be switched off, the
// default is written before the dialog closes (and a failed write keeps it open), one-post mode
// writes nothing, the post's preview counts its files, and the save location's label.
#include "core/widgets/app_snack_bar.h"
#include "core/config/brand_config.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "support/test_paths.h"
#include "features/source_analysis/presentation/dialogs/tiktok_download_profile_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QCoroTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tarvo;

namespace {

// Only photos carry an index; for other selectors it stays unset.
TikTokMediaVariant tdVariant(TikTokMediaSelector selector, std::optional<int> photo = std::nullopt)
{
    TikTokMediaVariant variant;
    variant.identity.selector = selector;
    variant.identity.photoIndex = photo;
    return variant;
}

// Photos are numbered from 1 and followed by one sound, with no video variant at all.
// tdPhotoPost(4) therefore offers five files, however many video outputs are switched on.
TikTokPostCatalog tdPhotoPost(int pictures)
{
    TikTokPostCatalog post;
    post.postId = QStringLiteral("7300000000000000001");
    for (int i = 1; i <= pictures; ++i)
        post.variants << tdVariant(TikTokMediaSelector::photo, i);
    post.variants << tdVariant(TikTokMediaSelector::originalAudio);
    return post;
}

// Stands in for the services behind the dialog and records what it did. The service lambdas read
// these fields when they are called, so a test can change an answer, such as saveFails or picked,
// while the dialog is open.
struct ProfileDialogFixture {
    QList<TikTokDownloadOptions> saved;
    bool saveFails = false;
    // Left empty, loading a post fails just as with postFails.
    std::optional<TikTokPostCatalog> post;
    bool postFails = false;
    QString downloadPath = QStringLiteral("/home/someone/Videos");
    QString picked;
    // A QPointer turns null when the dialog is deleted elsewhere, so the destructor never deletes
    // it twice.
    QPointer<TikTokDownloadProfileDialog> dialog;
    // Empty both before the dialog closes and after a cancel; only `closed` tells the two apart.
    std::optional<TikTokDownloadOptions> closedWith;
    bool closed = false;
    // The window the dialog is opened over; none for a dialog on its own.
    QWidget* context = nullptr;
    QString language = QStringLiteral("en");

    // The lambdas capture the fixture itself, so it has to stay alive and in place for as long as
    // the dialog may call them.
    TikTokProfileDialogServices services()
    {
        TikTokProfileDialogServices s;
        s.extractCatalog = [this](QString) -> QCoro::Task<TikTokPostCatalog> {
            // The short sleep makes the answer arrive through the event loop, after the dialog is
            // already on screen in its loading state.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (postFails || !post)
                throw std::runtime_error("no post");
            // A copy: co_return would move out of the fixture's post.
            const TikTokPostCatalog copy = *post;
            co_return copy;
        };
        s.defaultProfile = [] { return TikTokDownloadOptions{}; };
        s.saveDefault = [this](TikTokDownloadOptions options) -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (saveFails)
                throw std::runtime_error("the preferences are read-only");
            // Reached only when the write succeeds, so the length of `saved` counts completed
            // writes and not attempts.
            saved << options;
        };
        s.downloadPath = [this] { return downloadPath; };
        s.chooseFolder = [this](QWidget*, QString, QString) { return picked; };
        return s;
    }
    // Shows the dialog in the chosen mode, finds it and waits until the post has loaded or failed.
    // It returns void because the ASSERT macros need that; a failed one leaves this helper but not
    // the test that called it.
    void open(bool savesAsDefault, const QString& url, TikTokDownloadOptions initial = {})
    {
        // Loaded before the dialog is built, so that its texts come out in this language.
        Localization::instance().load(language);
        // The task starts at once, so the dialog is already visible when the call returns. Its
        // result comes only when the dialog closes, which is why it is picked up by a callback and
        // not awaited here.
        QCoro::Task<std::optional<TikTokDownloadOptions>> showing =
            savesAsDefault ? showTikTokDownloadProfileDialog(context, services(), url, initial)
                           : showTikTokPostDownloadDialog(context, services(), url, initial);
        QCoro::connect(std::move(showing), QCoreApplication::instance(), [this](std::optional<TikTokDownloadOptions> r) {
            closedWith = r;
            closed = true;
        });
        // The show functions hand back only a task, so the dialog is looked up among the top-level
        // widgets. The visibility check passes over a dialog that was closed but not yet deleted.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TikTokDownloadProfileDialog*>(w); d && d->isVisible())
                dialog = d;
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isLoadingCatalog(); }));
    }
    ~ProfileDialogFixture() { delete dialog.data(); }

    // Gives null for a name or type that does not match, and the helpers below use the result
    // unchecked, so object names here must agree with the dialog's.
    template <class W> W* find(const QString& name) const { return dialog->findChild<W*>(name); }
    QCheckBox* tile(const char* key) const { return find<QCheckBox>(QStringLiteral("tiktok-profile-") + QLatin1String(key)); }
    QString status() const { return find<QLabel>(QStringLiteral("tiktok-profile-post-status"))->text(); }
    void primary() { find<QPushButton>(QStringLiteral("tiktok-profile-primary-action"))->click(); }
};

} // namespace

TEST(TikTokProfileDialog, DefaultModeWritesBeforeClosingAndKeepsTheLastOutput)
{
    ProfileDialogFixture f;
    TikTokDownloadOptions hdOnly;
    // HD video is on by default, as are photos; with photos off it is the one output left.
    hdOnly.photos = false;
    f.open(true, QString(), hdOnly);
    EXPECT_EQ(f.find<QLabel>(QStringLiteral("tiktok-profile-title"))->text(), QStringLiteral("Advanced"));
    EXPECT_EQ(f.status(), QStringLiteral("Paste a TikTok link to preview the post."));
    EXPECT_FALSE(f.find<QProgressBar>(QStringLiteral("tiktok-profile-post-progress"))->isVisible());

    // The only output cannot be switched off; a second one then can take its place.
    f.tile("hd-video")->click();
    // The click is refused as a whole: the box is still ticked and the draft is unchanged.
    EXPECT_TRUE(f.tile("hd-video")->isChecked());
    EXPECT_EQ(f.dialog->draft(), hdOnly);
    // The order matters: MP3 goes on first, so that HD is no longer the last output and may be
    // switched off.
    f.tile("mp3-audio")->click();
    f.tile("hd-video")->click();
    EXPECT_FALSE(f.dialog->draft().hdVideo);
    EXPECT_TRUE(f.dialog->draft().mp3Audio);
    EXPECT_EQ(f.find<QLabel>(QStringLiteral("tiktok-profile-selected-outputs"))->text(), QStringLiteral("1"));

    // A failed write keeps the dialog open with the draft as it was.
    f.saveFails = true;
    f.primary();
    // Waits for the write to end and not for the dialog to close, because after a failure it stays
    // open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.dialog->isApplying(); }));
    EXPECT_TRUE(f.dialog->isVisible());
    EXPECT_FALSE(f.closed);
    EXPECT_EQ(f.dialog->lastSaveError(), QStringLiteral("the preferences are read-only"));
    // Looks through every widget of the application, so it does not matter which window the
    // message card belongs to. It is polled because the card may appear a little later.
    const auto told = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* card = qobject_cast<SnackCard*>(widget); card && card->look().message == QLatin1String("the preferences are read-only"))
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(told, 5000)) << "the user is told the profile was not kept";
    EXPECT_TRUE(f.find<QPushButton>(QStringLiteral("tiktok-profile-primary-action"))->isEnabled());

    f.saveFails = false;
    // Taken before the click, since the dialog may be gone once it has closed.
    const TikTokDownloadOptions expected = f.dialog->draft();
    f.primary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.closed; }));
    // One entry, though the button was pressed twice: the first attempt threw before anything was
    // recorded.
    ASSERT_EQ(f.saved.size(), 1);
    EXPECT_EQ(f.saved.first(), expected);
    EXPECT_EQ(f.closedWith, expected) << "the profile handed back is the new default";
}

TEST(TikTokProfileDialog, PostModeCountsThePostsFilesAndWritesNothing)
{
    ProfileDialogFixture f;
    f.post = tdPhotoPost(4);
    TikTokDownloadOptions photosAndMp3;
    photosAndMp3.mp3Audio = true;
    f.open(false, QStringLiteral("  https://www.tiktok.com/@someone/photo/7300000000000000001  "), photosAndMp3);
    EXPECT_EQ(f.find<QLabel>(QStringLiteral("tiktok-profile-title"))->text(), QStringLiteral("Post"));
    EXPECT_EQ(f.find<QPushButton>(QStringLiteral("tiktok-profile-primary-action"))->text(), QStringLiteral("Download"));
    // HD is on but the post offers no video: four photos and the sound.
    EXPECT_EQ(f.dialog->selectedFileCount(), 5);
    EXPECT_EQ(f.status(), QStringLiteral("5 files from this selection"));
    // Lists compare in order, so this also fixes photos before the sound.
    EXPECT_EQ(f.dialog->availableSelectors(),
              (QList<TikTokMediaSelector>{TikTokMediaSelector::photo, TikTokMediaSelector::originalAudio}));
    EXPECT_TRUE(f.find<QWidget>(QStringLiteral("tiktok-profile-offered-photos")));

    // A folder picked shows its last component; cancelling the picker changes nothing.
    EXPECT_EQ(f.dialog->saveLocationLabel(), QStringLiteral("Videos"));
    // The blanks around the path are dropped before it is stored, while the one inside the folder
    // name stays.
    f.picked = QStringLiteral("  /srv/media/TikTok saves  ");
    f.find<QPushButton>(QStringLiteral("tiktok-profile-save-location"))->click();
    EXPECT_EQ(f.dialog->draft().saveLocation, QStringLiteral("/srv/media/TikTok saves"));
    EXPECT_EQ(f.dialog->saveLocationLabel(), QStringLiteral("TikTok saves"));
    // A picker answer of nothing but blanks counts as a cancel, and the folder chosen before is
    // kept.
    f.picked = QStringLiteral("   ");
    f.find<QPushButton>(QStringLiteral("tiktok-profile-save-location"))->click();
    EXPECT_EQ(f.dialog->draft().saveLocation, QStringLiteral("/srv/media/TikTok saves"));

    f.tile("photos")->click();
    // Four photos fall away from the five files and the sound remains, which also moves the status
    // text to its singular.
    EXPECT_EQ(f.dialog->selectedFileCount(), 1);
    EXPECT_EQ(f.status(), QStringLiteral("1 file from this selection"));
    const TikTokDownloadOptions expected = f.dialog->draft();
    f.primary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.closed; }));
    EXPECT_TRUE(f.saved.isEmpty());
    // The edited options go back to the caller through the result alone; this mode leaves the
    // stored default untouched.
    EXPECT_EQ(f.closedWith, expected);
}

// The count of a post's files takes the form its number asks for in each language.
TEST(TikTokProfileDialog, TheFileCountTakesItsPluralForm)
{
    struct Case {
        const char* language;
        qint64 count;
        const char* text;
    };
    // The Arabic forms for one and two say the number in words and show no digit, while five takes
    // a form that prints it. A single pattern with a number put in would not pass.
    const QList<Case> cases = {
        {"en", 1, "1 file from this selection"},
        {"en", 2, "2 files from this selection"},
        {"de", 1, "1 Datei aus dieser Auswahl"},
        {"de", 7, "7 Dateien aus dieser Auswahl"},
        {"ar", 1, "ملف واحد من هذا الاختيار"},
        {"ar", 2, "ملفان من هذا الاختيار"},
        {"ar", 5, "ملفات من هذا الاختيار: 5"},
    };
    for (const Case& c : cases) {
        // Checked, because after a failed load the text would be compared in the wrong language.
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        EXPECT_EQ(AppLocalizations::tiktokFilesFromSelection(c.count), QString::fromUtf8(c.text)) << c.language << " " << c.count;
    }
    // The localization is one instance shared by the tests in this process, so English is put back
    // for the next.
    Localization::instance().load(QStringLiteral("en"));
}

// Over a window the dialog keeps 28 from its sides and 24 from its top and bottom, up to 980 by 720.
TEST(TikTokProfileDialog, TheDialogKeepsItsDistanceFromTheWindow)
{
    // The first window is below the cap: 800 - 2 * 28 = 744 and 600 - 2 * 24 = 552. The second
    // would give 1344 by 952, so the limit of 980 by 720 applies.
    for (const auto& [window, expected] : {std::pair{QSize(800, 600), QSize(744, 552)}, std::pair{QSize(1400, 1000), QSize(980, 720)}}) {
        QWidget main;
        main.setGeometry(QRect(QPoint(40, 40), window));
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        // Declared after the window, so it is destroyed first and deletes the dialog while the
        // window still exists.
        ProfileDialogFixture f;
        f.context = &main;
        f.open(false, QString());
        EXPECT_EQ(f.dialog->size(), expected) << window.width();
        // One pixel of leeway, as the centre of a QRect is rounded to whole pixels.
        EXPECT_NEAR(f.dialog->geometry().center().x(), main.geometry().center().x(), 1) << window.width();
        EXPECT_NEAR(f.dialog->geometry().center().y(), main.geometry().center().y(), 1) << window.width();
    }
}

TEST(TikTokProfileDialog, AFailedPostACancelAndTheNarrowLayout)
{
    {
        ProfileDialogFixture f;
        f.postFails = true;
        // A path of blanks counts as no folder, so the label falls back to the general name.
        f.downloadPath = QStringLiteral(" ");
        f.open(false, QStringLiteral("https://www.tiktok.com/@someone/video/1"));
        EXPECT_EQ(f.status(), QStringLiteral("Could not read this post"));
        EXPECT_EQ(f.dialog->saveLocationLabel(), QStringLiteral("Downloads"));
        // Narrow: the summary follows the editor in one column, the tiles one a row.
        f.dialog->resize(600, 600);
        // The layout follows the resize through events, so they are handled before positions are
        // read.
        QApplication::processEvents();
        // Both points are mapped to the dialog, since positions relative to different parents
        // could not be compared.
        const QPoint editor = f.tile("hd-video")->mapTo(f.dialog, QPoint());
        const QPoint summary = f.find<QLabel>(QStringLiteral("tiktok-profile-post-status"))->mapTo(f.dialog, QPoint());
        EXPECT_GT(summary.y(), editor.y());
        // The same left edge means that the second tile sits in the first one's column, not beside
        // it.
        EXPECT_EQ(f.tile("sd-video")->mapTo(f.dialog, QPoint()).x(), editor.x());
        f.dialog->resize(980, 700);
        QApplication::processEvents();
        // Wide, the summary moves from below the editor to its right.
        EXPECT_GT(f.find<QLabel>(QStringLiteral("tiktok-profile-post-status"))->mapTo(f.dialog, QPoint()).x(),
                  f.tile("hd-video")->mapTo(f.dialog, QPoint()).x());
        EXPECT_GT(f.tile("sd-video")->mapTo(f.dialog, QPoint()).x(), f.tile("hd-video")->mapTo(f.dialog, QPoint()).x())
            << "wide, the tiles pair up";
        f.find<QPushButton>(QStringLiteral("tiktok-profile-cancel"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.closed; }));
        // This holds before closing too, so the wait for `closed` above is what gives it meaning.
        EXPECT_EQ(f.closedWith, std::nullopt);
    }
    {
        // Without any folder the label names the downloads folder in the dialog's language.
        ProfileDialogFixture f;
        f.language = QStringLiteral("ar");
        f.downloadPath = QString();
        f.open(false, QString());
        EXPECT_EQ(f.dialog->saveLocationLabel(), QStringLiteral("التنزيلات"));
        Localization::instance().load(QStringLiteral("en"));
    }
    {
        ProfileDialogFixture f;
        f.open(true, QString());
        // Escape has to act as a cancel in the default mode as well: no result and no write.
        QTest::keyClick(f.dialog, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.closed; }));
        EXPECT_EQ(f.closedWith, std::nullopt);
        EXPECT_TRUE(f.saved.isEmpty());
    }
}

// PNGs of the dialog under the build folder (screenshots/tiktok_profile): both themes, English and
// Arabic (right to left), with a post previewed.
TEST(TikTokProfileDialog, Screenshots)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/tiktok_profile");
    QDir().mkpath(folder);
    const QString brand = BrandConfig::current().brandWord();
    for (const char* language : {"en", "ar"}) {
        for (const bool dark : {false, true}) {
            // Installed before the dialogs of this round are built, so they start out in the right
            // theme.
            AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            ProfileDialogFixture f;
            f.post = tdPhotoPost(3);
            f.open(false, QStringLiteral("https://www.tiktok.com/@someone/photo/7300000000000000001"));
            // open() has just loaded the fixture's English, so the wanted language is set only
            // now. The first dialog was built with English texts and is thrown away below for a
            // new one.
            Localization::instance().load(QString::fromLatin1(language));
            QApplication::setLayoutDirection(QString::fromLatin1(language) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                                   : Qt::LeftToRight);
            // Removed before the new one is shown, so that the search below can find only the new
            // dialog.
            delete f.dialog.data();
            f.closed = false;
            QCoreApplication::processEvents();
            // Called directly and not through open(), which would load English again.
            QCoro::Task<std::optional<TikTokDownloadOptions>> showing =
                showTikTokPostDownloadDialog(nullptr, f.services(), QStringLiteral("https://www.tiktok.com/@someone/photo/1"));
            // The result is of no interest here. The callback captures nothing, so it does not
            // depend on the fixture still being there.
            QCoro::connect(std::move(showing), QCoreApplication::instance(), [](std::optional<TikTokDownloadOptions>) {});
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TikTokDownloadProfileDialog*>(w); d && d->isVisible())
                    f.dialog = d;
            ASSERT_TRUE(f.dialog);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !f.dialog->isLoadingCatalog(); }));
            // One fixed size, so the pictures differ only in theme, language and direction.
            f.dialog->resize(900, 640);
            QCoreApplication::processEvents();
            f.dialog->grab().save(folder + QStringLiteral("/post-%1-%2-%3.png")
                                               .arg(brand, QString::fromLatin1(language), dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
    // Direction and language hold for the whole application, and the last round left both set for
    // Arabic.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}
