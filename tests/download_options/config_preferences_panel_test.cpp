// The preferences panel of the sheet's advanced tab: its starting choices, what it reports, and
// how its controls change them (each change reported once, opening a section never).
#include "core/l10n/localization.h"
#include "features/downloads/presentation/widgets/accessible_tap_target.h"
#include "features/downloads/presentation/widgets/config_preferences_panel.h"
#include "core/widgets/range_slider.h"
#include "features/settings/domain/entities/settings_enums.h"
#include "quick_download_fixture.h"
#include "support/qt_printers.h"
#include "support/test_paths.h"
#include "core/theme/app_theme.h"
#include "core/widgets/leading_icon_button.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QDir>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using std::chrono::seconds;

// Each test builds a real panel with make(), works it through its named widgets, and reads the
// outcome from the panel's getters or from reports. onChanged appends to reports in order, so its
// size says how often the panel spoke and last() says what it said most recently. Both members
// start fresh for each test.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override { Localization::instance().load(QStringLiteral("en")); }

    // The fixture owns the panel and the caller gets only a reference. A second call destroys the
    // previous panel, so a reference from an earlier call must not be used afterwards. The reports
    // are not cleared and run on across both panels.
    ConfigPreferencesPanel& make(const VideoInfo& info, SettingsState settings = {}, bool allowSubtitleOnly = true)
    {
        ConfigPreferencesPanelParams params;
        params.settings = settings;
        params.videoInfo = info;
        params.onChanged = [this](const PreferencesOverrides& o) { reports.append(o); };
        params.allowSubtitleOnly = allowSubtitleOnly;
        params.ffmpegAvailable = true;
        panel = std::make_unique<ConfigPreferencesPanel>(params);
        panel->resize(640, 900);
        // The finders below accept only visible widgets, and a child counts as visible only once
        // its window is shown. Without this they would return null for everything.
        panel->show();
        return *panel;
    }
    // Gives the first visible match, or null. Look a widget up again after a click instead of
    // keeping the pointer: the panel is built anew on a change, and an old pointer may belong to a
    // piece that was replaced.
    AccessibleTapTarget* target(const QString& key) const
    {
        for (auto* t : panel->findChildren<AccessibleTapTarget*>(key))
            if (t->isVisible())
                return t;
        return nullptr;
    }
    // The ASSERT ends only this helper. When the key isn't found the test is marked as failed but
    // carries on with its next line, without the click having happened.
    void click(const QString& key)
    {
        AccessibleTapTarget* t = target(key);
        ASSERT_TRUE(t) << key.toStdString();
        QTest::mouseClick(t, Qt::LeftButton);
    }
    // The same search for widgets of another class, such as a combo box or line edit. The class is
    // part of the match, so the right name with the wrong W gives null.
    template <class W> W* visible(const QString& key) const
    {
        for (auto* w : panel->findChildren<W*>(key))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    std::unique_ptr<ConfigPreferencesPanel> panel;
    QList<PreferencesOverrides> reports;
};

TEST_F(PanelTest, CodecsFollowTheContainer)
{
    SettingsState settings;
    settings.containerFormatPreference = ContainerFormatPreference::webm;
    settings.videoCodecPreference = VideoCodecPreference::h264;
    settings.audioCodecPreference = AudioCodecPreference::aac;
    ConfigPreferencesPanel& p = make(richVideoInfo(), settings);
    // webm goes with neither h264 nor aac, so both settings already fall back to automatic while
    // the panel is being built, before anything is clicked.
    EXPECT_EQ(p.currentState().videoCodec, VideoCodecPreference::auto_);
    EXPECT_EQ(p.currentState().audioCodec, AudioCodecPreference::auto_);

    settings.containerFormatPreference = ContainerFormatPreference::mkv;
    settings.videoCodecPreference = VideoCodecPreference::vp9;
    settings.audioCodecPreference = AudioCodecPreference::opus;
    ConfigPreferencesPanel& q = make(richVideoInfo(), settings);
    // mkv keeps vp9, while the move to avi below drops both vp9 and opus to automatic. Setting the
    // container from code reports nothing, which the empty list after these calls confirms for
    // both panels.
    q.setContainerFormat(ContainerFormatPreference::mkv);
    EXPECT_EQ(q.currentState().videoCodec, VideoCodecPreference::vp9);
    q.setContainerFormat(ContainerFormatPreference::avi);
    EXPECT_EQ(q.currentState().videoCodec, VideoCodecPreference::auto_);
    EXPECT_EQ(q.currentState().audioCodec, AudioCodecPreference::auto_);
    EXPECT_TRUE(reports.isEmpty());

    // The format section opens without a report; a codec picked is reported once.
    click(QStringLiteral("config-section-format"));
    EXPECT_TRUE(reports.isEmpty());
    auto* video = visible<QComboBox>(QStringLiteral("config-video-codec"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->count(), 2); // auto, h264 for avi
    // activated is the signal a combo box sends when a user picks a row. Emitting it by hand
    // stands for that pick without opening the popup; row 1 is h264, after automatic in row 0.
    Q_EMIT video->activated(1);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.last().videoCodec, VideoCodecPreference::h264);
}

TEST_F(PanelTest, TimeRangeTypedAndRestored)
{
    VideoInfo info = richVideoInfo();
    // 95'000'000 microseconds are 95 seconds. The slider below therefore ends at 95.0 and has 95
    // divisions, one for each second.
    info.duration = std::chrono::microseconds(95'000'000);
    // The chapter runs from second 10 to second 500, well past the 95 seconds of media, to show
    // further down that its end isn't clamped.
    info.chapters = {ChapterInfo{QStringLiteral("Long"), 10, 500}};
    ConfigPreferencesPanel& p = make(info);
    // Until the switch is on, the state carries no section at all, not even one that covers the
    // whole media.
    EXPECT_FALSE(p.currentState().sectionStart);
    click(QStringLiteral("config-section-time-range-switch"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(p.trimEnabled());
    auto* slider = visible<RangeSlider>(QStringLiteral("config-time-range-slider"));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->maximum(), 95.0);
    EXPECT_EQ(slider->divisions(), 95);

    auto* start = visible<QLineEdit>(QStringLiteral("config-section-start"));
    ASSERT_TRUE(start);
    start->setFocus();
    start->selectAll();
    // The field is read as the keys arrive, without Enter or a change of focus: 1:30 is 60 + 30 =
    // 90 seconds, which still lies before the end at 95.
    QTest::keyClicks(start, QStringLiteral("1:30"));
    EXPECT_EQ(p.sectionStart(), seconds(90)) << "taken while typing";
    EXPECT_EQ(reports.last().sectionStart, std::chrono::microseconds(90'000'000));
    start->selectAll();
    // 2:00 is 120 seconds, after the end at 95, so the value stays at 90 although the field shows
    // the new text.
    QTest::keyClicks(start, QStringLiteral("2:00"));
    EXPECT_EQ(p.sectionStart(), seconds(90)) << "after the end";
    // Stands for leaving the field or pressing Enter. Only now is the refused text replaced by the
    // value still held, 90 seconds, written in the padded form 01:30.
    Q_EMIT start->editingFinished();
    EXPECT_EQ(start->text(), QStringLiteral("01:30"));
    // Only digits and colons can be typed.
    start->selectAll();
    // The letters a, b and x are dropped one by one and the rest stays, giving 1:05. It isn't
    // padded to 01:05, since editing hasn't finished.
    QTest::keyClicks(start, QStringLiteral("ab1:0x5"));
    EXPECT_EQ(start->text(), QStringLiteral("1:05"));

    // A chapter is taken as it is, even past the end of the media.
    click(QStringLiteral("config-chapter-0"));
    EXPECT_EQ(p.sectionStart(), seconds(10));
    EXPECT_EQ(p.sectionEnd(), seconds(500));

    // Off: nothing reported, the values kept for when it comes back on.
    click(QStringLiteral("config-section-time-range-switch"));
    // The state handed out leaves the section out while the switch is off, whereas sectionEnd()
    // still returns the remembered 500 seconds. Use the state, not the getters, to learn what
    // applies.
    EXPECT_FALSE(p.currentState().sectionStart);
    EXPECT_EQ(p.sectionEnd(), seconds(500));
}

// The times over the slider's thumbs stand whole inside the slider, also with the thumbs at its
// two ends and with a label of hours.
TEST_F(PanelTest, TheThumbTimesAreNeverCutByTheSlidersEdge)
{
    VideoInfo info = richVideoInfo();
    // Five hours are 18'000'000'000 microseconds, too many for a 32-bit int, so the product has to
    // start from a long long. The length also makes the end label the longer form 5:00:00.
    info.duration = std::chrono::microseconds(5LL * 3600 * 1'000'000);
    make(info);
    click(QStringLiteral("config-section-time-range-switch"));
    auto* slider = visible<RangeSlider>(QStringLiteral("config-time-range-slider"));
    ASSERT_TRUE(slider);
    const QFontMetricsF metrics(slider->labelFont());
    // Runs at the width make() gives and then at a narrow 300, where the labels have less room.
    // Nothing moves the thumbs, so they stand at the two ends.
    for (const int width : {panel->width(), 300}) {
        panel->resize(width, panel->height());
        // Lets the layout deliver the new size to the slider before its label rectangles are read.
        QCoreApplication::processEvents();
        for (const bool upper : {false, true}) {
            const QRectF label = slider->labelRect(upper);
            const QString text = upper ? QStringLiteral("5:00:00") : QStringLiteral("00:00");
            EXPECT_TRUE(QRectF(slider->rect()).contains(label))
                << "panel width " << width << ", " << (upper ? "end" : "start") << " label " << label.x() << "+"
                << label.width() << " in " << slider->width();
            // Goes with the check above: a label could also fit inside the slider by being
            // narrower than its text, and this rules that out.
            EXPECT_GE(label.width(), metrics.horizontalAdvance(text)) << text.toStdString();
        }
    }
}

// The panel is built again on every change: only what has just changed moves to its new state
// (the switch's knob over 160 ms, the chevron's quarter turn over 200 ms), the rest stands.
TEST_F(PanelTest, OnlyWhatJustChangedMovesToItsNewState)
{
    VideoInfo info = richVideoInfo();
    info.duration = std::chrono::microseconds(95'000'000);
    ConfigPreferencesPanel& p = make(info);
    // Collects the lengths of the animations running at this moment. They are sorted so that the
    // comparison doesn't depend on the order in which the panel's children are found.
    auto running = [&p] {
        QList<int> durations;
        for (auto* a : p.findChildren<QVariantAnimation*>())
            if (a->state() == QAbstractAnimation::Running)
                durations << a->duration();
        std::sort(durations.begin(), durations.end());
        return durations;
    };
    EXPECT_EQ(running(), QList<int>()) << "a first build shows every piece at rest";
    click(QStringLiteral("config-section-time-range-switch"));
    EXPECT_EQ(running(), (QList<int>{160, 200})) << "the switch slides on and its section's chevron turns open";
    // The first click's animations must be over before the next click, or their 160 and 200 would
    // still be in the list and hide which piece the second click set moving.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running().isEmpty(); }));
    click(QStringLiteral("config-section-extras"));
    EXPECT_EQ(running(), QList<int>{200}) << "only the extras' chevron turns; the time range stands as it is";
}

TEST_F(PanelTest, Timestamps)
{
    // Minutes and seconds are padded to two digits, and an hour is shown only when there is one,
    // unpadded: 3723 = 3600 + 2 * 60 + 3 gives 1:02:03.
    EXPECT_EQ(ConfigPreferencesPanel::formatTimestamp(seconds(0)), QStringLiteral("00:00"));
    EXPECT_EQ(ConfigPreferencesPanel::formatTimestamp(seconds(65)), QStringLiteral("01:05"));
    EXPECT_EQ(ConfigPreferencesPanel::formatTimestamp(seconds(3723)), QStringLiteral("1:02:03"));
    // A part above 59 is accepted and carried over: 60 + 75 = 135 seconds.
    EXPECT_EQ(ConfigPreferencesPanel::parseTimestamp(QStringLiteral("1:75")), seconds(135));
    EXPECT_EQ(ConfigPreferencesPanel::parseTimestamp(QStringLiteral("1:02:03")), seconds(3723));
    // Two or three filled parts are required. A lone number, an empty part, a fourth part and a
    // minus sign each give an empty optional rather than zero, which is a valid time.
    EXPECT_FALSE(ConfigPreferencesPanel::parseTimestamp(QStringLiteral("90")));
    EXPECT_FALSE(ConfigPreferencesPanel::parseTimestamp(QStringLiteral("1::3")));
    EXPECT_FALSE(ConfigPreferencesPanel::parseTimestamp(QStringLiteral("1:2:3:4")));
    EXPECT_FALSE(ConfigPreferencesPanel::parseTimestamp(QStringLiteral("-1:20")));
}

TEST_F(PanelTest, TwentySubtitleTracksShowFourteenChipsAndAPill)
{
    VideoInfo info = richVideoInfo();
    info.availableSubtitles.clear();
    for (int i = 0; i < 20; ++i)
        info.availableSubtitles.append(SubtitleTrackInfo{QStringLiteral("l%1").arg(i, 2, 10, QLatin1Char('0')), QString(), false});
    SettingsState settings;
    settings.subtitlesEnabled = true;
    // Two languages are set but the panel holds a single selection: it keeps the first, l17, and
    // drops l03.
    settings.subtitlesLanguages = {QStringLiteral("l17"), QStringLiteral("l03")};
    ConfigPreferencesPanel& p = make(info, settings);
    EXPECT_EQ(p.currentState().subtitlesLanguages, QStringList{QStringLiteral("l17")});
    click(QStringLiteral("config-section-subtitles"));
    EXPECT_TRUE(reports.isEmpty());
    // Lists the visible manual chips by language code, in the order they are found as children.
    // The prefix "config-subtitle-chip-manual-" is 28 characters long, so mid(28) leaves the code
    // alone; the number must change along with the prefix.
    auto chips = [this] {
        QStringList keys;
        for (auto* t : panel->findChildren<AccessibleTapTarget*>())
            if (t->isVisible() && t->objectName().startsWith(QStringLiteral("config-subtitle-chip-manual-")))
                keys << t->objectName().mid(28);
        return keys;
    };
    QStringList shown = chips();
    ASSERT_EQ(shown.size(), 14);
    EXPECT_EQ(shown.first(), QStringLiteral("l17")) << "the selected one comes first";
    // l17 is lifted to the front and the others follow in their own order from l00. With 14 of 20
    // shown, 6 remain for the pill's "Show all (6)".
    EXPECT_EQ(shown.at(1), QStringLiteral("l00"));
    auto* pill = visible<LeadingIconButton>(QStringLiteral("config-subtitle-more-original"));
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->text(), QStringLiteral("Show all (6)"));
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_EQ(chips().size(), 20);
    EXPECT_TRUE(reports.isEmpty());
    // Unfolding keeps the pill's name but may replace the widget, so it is looked up again instead
    // of reusing the earlier pointer.
    auto* less = visible<LeadingIconButton>(QStringLiteral("config-subtitle-more-original"));
    ASSERT_TRUE(less);
    EXPECT_EQ(less->text(), QStringLiteral("Show less"));

    // A chip picked in another group replaces the selection.
    click(QStringLiteral("config-subtitle-chip-manual-l02"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.last().subtitlesLanguages, QStringList{QStringLiteral("l02")});
    EXPECT_EQ(reports.last().subtitleIsAutoGenerated, false);

    // Subtitle-only is reported only while subtitles are on, and goes off with them.
    click(QStringLiteral("config-subtitle-only"));
    EXPECT_TRUE(reports.last().subtitleOnly);
    click(QStringLiteral("config-section-subtitles-switch"));
    EXPECT_FALSE(reports.last().subtitlesEnabled);
    EXPECT_FALSE(reports.last().subtitleOnly);
    click(QStringLiteral("config-section-subtitles-switch"));
    // Switching subtitles back on doesn't bring subtitle-only back; it has to be picked again.
    EXPECT_FALSE(reports.last().subtitleOnly);
    // One report for each of the four choices: the chip, subtitle-only, subtitles off and
    // subtitles on. Opening the section and unfolding the group added none.
    EXPECT_EQ(reports.size(), 4);
}

// The show-more pill's chevron is an icon after its text in the reading direction, pointing down
// while the group is folded and up while it is open, in both themes and in Arabic.
TEST_F(PanelTest, TheShowMorePillsChevronFollowsItsTextAndPointsWhereTheListGoes)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/quick_download");
    QDir().mkpath(folder);
    VideoInfo info = richVideoInfo();
    info.availableSubtitles.clear();
    for (int i = 0; i < 20; ++i)
        info.availableSubtitles.append(SubtitleTrackInfo{QStringLiteral("l%1").arg(i, 2, 10, QLatin1Char('0')), QString(), false});
    SettingsState settings;
    settings.subtitlesEnabled = true;
    const struct {
        const char* name;
        const char* language;
        AppThemeData theme;
    } looks[] = {{"light", "en", AppTheme::lightTheme()}, {"dark", "en", AppTheme::darkTheme()}, {"arabic", "ar", AppTheme::lightTheme()}};
    // A picture of the chevron alone, to tell the two directions apart.
    const auto chevron = [](LeadingIconButton* pill) { return pill->icon().pixmap(18, 18).toImage(); };
    // Filled by the first folded pill and then kept. The folded pass runs before the open one, so
    // there is a picture by the time an open pill is compared with it.
    std::optional<QImage> down;
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        // Language and theme belong to the whole application and are set before make(), so that
        // the panel is built with them.
        Localization::instance().load(QString::fromLatin1(look.language));
        AppTheme::install(*qApp, look.theme);
        make(info, settings);
        click(QStringLiteral("config-section-subtitles"));
        // The order matters: the folded pass ends by clicking the pill, and that click is what
        // unfolds the group for the open pass.
        for (const bool open : {false, true}) {
            auto* pill = visible<LeadingIconButton>(QStringLiteral("config-subtitle-more-original"));
            ASSERT_TRUE(pill);
            EXPECT_FALSE(pill->text().contains(QChar(0x25BE)) || pill->text().contains(QChar(0x25B4))) << "no glyph in the text";
            ASSERT_FALSE(pill->icon().isNull());
            EXPECT_TRUE(pill->iconAfterText());
            const LeadingIconButton::Placement placed = pill->placement();
            // shownText is what is really drawn; it would differ from the full text if the pill
            // were too narrow and shortened it.
            EXPECT_EQ(placed.shownText, pill->text()) << "the pill's text is cut";
            // Reading from right to left, the icon after the text lies on its left, so its right
            // edge may at most touch the text's left edge. Otherwise the comparison is mirrored.
            if (QGuiApplication::layoutDirection() == Qt::RightToLeft) {
                EXPECT_LE(placed.icon.right(), placed.text.left()) << "the chevron ends the text at its left";
            } else {
                EXPECT_GE(placed.icon.left(), placed.text.right()) << "the chevron ends the text at its right";
            }
            if (!open && !down)
                down = chevron(pill);
            else if (open) {
                EXPECT_NE(chevron(pill), *down) << "open, the chevron points the other way";
            }
            QWidget* group = panel->findChild<QWidget*>(QStringLiteral("config-subtitle-group-original"));
            ASSERT_TRUE(group);
            ASSERT_TRUE(group->grab().save(folder + QStringLiteral("/subtitle-pill-%1-%2.png")
                                                       .arg(QLatin1String(open ? "open" : "folded"), QLatin1String(look.name))));
            if (!open)
                QTest::mouseClick(pill, Qt::LeftButton);
        }
    }
    // Later tests in the same process share both settings. SetUp() loads only the language again,
    // so the theme has to be put back here.
    Localization::instance().load(QStringLiteral("en"));
    AppTheme::install(*qApp, AppTheme::lightTheme());
}

TEST_F(PanelTest, TranslatedCaptionsAndAudioLanguage)
{
    VideoInfo info = richVideoInfo();
    info.availableAutoSubtitles = {SubtitleTrackInfo{QStringLiteral("en-orig"), QStringLiteral("English (Original)"), true},
                                   SubtitleTrackInfo{QStringLiteral("en"), QStringLiteral("English"), true},
                                   SubtitleTrackInfo{QStringLiteral("fr"), QStringLiteral("French"), true}};
    // Of the three tracks only fr counts as a translation; en-orig and the en beside it do not.
    EXPECT_EQ(ConfigPreferencesPanel::translatedAutoSubtitles(info.availableAutoSubtitles).size(), 1);
    SettingsState settings;
    settings.subtitlesEnabled = true;
    settings.subtitlesLanguages = {};
    settings.includeAutoSubs = true;
    make(info, settings);
    click(QStringLiteral("config-section-subtitles"));
    click(QStringLiteral("config-subtitle-chip-auto-fr"));
    EXPECT_EQ(reports.last().subtitleIsAutoGenerated, true);
    // Hiding translated captions drops a translated pick.
    click(QStringLiteral("config-include-auto-translated"));
    EXPECT_TRUE(reports.last().subtitlesLanguages.isEmpty());
    EXPECT_FALSE(reports.last().subtitleIsAutoGenerated);

    // The original track is chosen when the source's audio is preferred; "de" when asked for.
    ConfigPreferencesPanelParams params;
    params.videoInfo = richVideoInfo();
    params.preferSourceAudio = true;
    EXPECT_EQ(ConfigPreferencesPanel(params).audioLanguage(), QStringLiteral("en"));
    // An explicit language wins over the source's audio: preferSourceAudio is still true here, yet
    // the result is de and not en.
    params.initialAudioLanguage = QStringLiteral("de");
    ConfigPreferencesPanel german(params);
    EXPECT_EQ(german.audioLanguage(), QStringLiteral("de"));
    auto* box = german.findChild<QComboBox*>(QStringLiteral("config-audio-language"));
    ASSERT_TRUE(box);
    // The first row names the original track's language even while German is the one chosen.
    EXPECT_EQ(box->itemText(0), QStringLiteral("Original (English)"));
}

TEST_F(PanelTest, AudioHidesFormatAndSubtitlesAndExtrasStartClosedWhenAllEmbed)
{
    // These panels are built directly and never shown, so they are searched with findChild; the
    // fixture's visible-only finders would find nothing.
    ConfigPreferencesPanelParams params;
    params.videoInfo = richVideoInfo();
    params.fileType = DownloadFileType::audio;
    ConfigPreferencesPanel audio(params);
    // For audio the two sections are not built at all, so the search gives null; they are not
    // merely hidden.
    EXPECT_FALSE(audio.findChild<AccessibleTapTarget*>(QStringLiteral("config-section-format")));
    EXPECT_FALSE(audio.findChild<AccessibleTapTarget*>(QStringLiteral("config-section-subtitles")));
    // All three embed by default: the extras start closed.
    EXPECT_FALSE(audio.findChild<AccessibleTapTarget*>(QStringLiteral("config-embed-thumbnail")));
    // One embed option turned off is enough to start the extras open. The other parameters stay
    // the same, so the thumbnail control found below is owed to this change alone.
    params.settings.postProcessing.embedChapters = false;
    ConfigPreferencesPanel open(params);
    EXPECT_TRUE(open.findChild<AccessibleTapTarget*>(QStringLiteral("config-embed-thumbnail")));
}

} // namespace
} // namespace tarvo::test
