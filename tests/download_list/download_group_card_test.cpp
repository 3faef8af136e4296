/*
 * Checks how a grouped row of the download list reads, paints, lays out and reacts, from its title
 * and status line to its menu, pictures and bulk actions. The first tests build plain in-memory
 * groups with small helpers and pass them to free functions or to the row painter, comparing
 * texts, pixels and rectangles. The action tests share a fixture that joins a real database in a
 * temporary folder, a recording queue and a replaced desktop opener, so an action is judged by the
 * calls it leaves behind. Time zone, desktop opener and animation override belong to the whole
 * process, so the code that changes one also puts it back. The last tests cover the moving
 * progress bar and its spoken percentage.
 */
#include "core/database/app_database.h"
#include "core/database/schema_tables.h"
#include "core/database/table_writes.h"
#include "core/l10n/localization.h"
#include "core/process/process_helper.h"
#include "core/theme/desktop_appearance.h"
#include "core/utils/formatters.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/data/history/download_history_repository_impl.h"
#include "features/home/presentation/list/download_group_card.h"
#include "features/home/presentation/list/download_row_action_overlay.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "support/await.h"
#include "support/scripted_download_queue.h"
#include "support/temp_environment.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>

#include "core/theme/app_theme.h"
#include "core/widgets/tinted_menu.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Expected texts go through the same lookup as the code under test, so the tests pin keys and
// arguments and not the wording of one language.
QString tr(const QString& key, const TrNamedArgs& named = {}) { return Localization::instance().tr(key, {}, named); }

// Builds a finished download unless told otherwise. An empty filename is replaced by one made from
// the id, so id 3 gives "f3.mp4". Title, platform and byte counts stay at their defaults, and
// tests that depend on them set them afterwards.
DownloadEntity member(qint64 id, DownloadStatus status = DownloadStatus::completed, const QString& filename = {})
{
    DownloadEntity d;
    d.id = id;
    d.status = status;
    d.filename = filename.isEmpty() ? QStringLiteral("f%1.mp4").arg(id) : filename;
    d.savePath = QStringLiteral("/media");
    d.url = QStringLiteral("https://site.test/%1").arg(id);
    d.createdAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    return d;
}

// The group id is fixed to "batch_g1", which is also the id the tests give to sessions and to
// members' playlistId when queue and row must match. Summary, entry and session are not set here,
// so the result stands for a live group until a test adds them.
GroupedItem groupOf(QList<DownloadEntity> downloads, GroupedItemKind kind = GroupedItemKind::batch,
                    std::optional<QString> title = std::nullopt)
{
    GroupedItem g;
    g.downloads = std::move(downloads);
    g.kind = kind;
    g.title = std::move(title);
    g.groupId = QStringLiteral("batch_g1");
    return g;
}

// Gives one count as the status line writes it: the translated label, a space and the number.
QString count(const char* key, int n) { return tr(QString::fromLatin1(key)) + QLatin1Char(' ') + QString::number(n); }

// The order of precedence is the group's title, then the first member's title, then its filename
// without the extension. A title of blanks counts as none. Only a title taken from a member loses
// its trailing number and the separator before it, so "Set - 7" becomes "Set" and "beach-04.jpg"
// becomes "beach".
TEST(DownloadGroupCard, TitleIsTheGroupsOwnElseTheFirstMemberWithoutItsCounter)
{
    struct Case {
        std::optional<QString> groupTitle;
        std::optional<QString> firstTitle;
        QString filename;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, "Holiday_03", "a.jpg", "Holiday"},
        {QStringLiteral("   "), "Trip photos_12", "a.jpg", "Trip photos"},
        {std::nullopt, "Set - 7", "a.jpg", "Set"},
        // Removing the number would leave nothing.
        {std::nullopt, "2024", "a.jpg", "2024"},
        {std::nullopt, std::nullopt, "beach-04.jpg", "beach"},
        {QStringLiteral("My batch"), "Holiday_03", "a.jpg", "My batch"},
    };
    for (const Case& c : cases) {
        DownloadEntity first = member(1, DownloadStatus::completed, c.filename);
        first.title = c.firstTitle;
        EXPECT_EQ(groupCardTitle(groupOf({first}, GroupedItemKind::imageCarousel, c.groupTitle)), c.expected)
            << c.firstTitle.value_or("<none>").toStdString();
    }
}

// The history keeps an entry's date as a moment; the card writes it on the user's clock and
// calendar, not in UTC.
TEST(DownloadGroupCard, TheAddedOnDateIsTheUsersLocalTime)
{
    // The expected line is built from a translated pattern with the date put in, so a language has
    // to be loaded before the comparison says anything about the date.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    struct Case {
        const char* zone;
        QDate date;
        QTime time;
    };
    // In POSIX zone strings the sign counts westward: "JST-9" is nine hours ahead of UTC and
    // "HST10" ten hours behind. The moment 09:30 UTC on 2 March is therefore 18:30 the same day in
    // the first and 23:30 on 1 March in the second.
    const Case cases[] = {
        {"UTC0", QDate(2026, 3, 2), QTime(9, 30)},
        {"JST-9", QDate(2026, 3, 2), QTime(18, 30)},
        // Ten hours behind: the evening before.
        {"HST10", QDate(2026, 3, 1), QTime(23, 30)},
    };
    // TZ holds for the whole process, so it is saved here and put back by the scope guard, which
    // also runs when a failed assertion leaves the test early.
    const QByteArray savedZone = qgetenv("TZ");
    const auto zoneBack = qScopeGuard([&] {
        if (savedZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedZone);
        // Changing the variable is not enough by itself: tzset makes the C library read it again.
        tzset();
    });
    DownloadHistoryEntry entry;
    // The stored moment is marked as UTC. Without that mark it would be read as local time and
    // show 09:30 in every zone.
    entry.sortDate = QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    GroupedItem history = groupOf({member(1)});
    history.summary = DownloadHistoryEntrySummary{.outputCount = 1, .completedCount = 1};
    history.entry = std::make_shared<const DownloadHistoryEntry>(entry);
    // The post shares the history entry but has no summary, so its line has to take the date from
    // the entry alone.
    GroupedItem post = groupOf({member(1, DownloadStatus::completed, QStringLiteral("a.mp4"))}, GroupedItemKind::tiktokPost);
    post.entry = history.entry;
    for (const Case& c : cases) {
        // The zone must be in place before both the expected text and the card's text are made,
        // since each depends on the local clock.
        qputenv("TZ", c.zone);
        tzset();
        // A QDateTime built without a time specification is local time, so the case's clock
        // reading is used as it stands.
        const QString expected = tr(QStringLiteral("downloads.addedOn"),
                                    {{QStringLiteral("date"), Formatters::formatDateTime(QDateTime(c.date, c.time))}});
        // The date is the last part of the status line, after the counts; in the post's single
        // text it is the ending.
        EXPECT_EQ(groupCardStatusParts(history, false).last(), expected) << c.zone;
        EXPECT_TRUE(tiktokPostLineText(post, false).endsWith(expected)) << c.zone << ": " << tiktokPostLineText(post, false).toStdString();
    }
}

TEST(DownloadGroupCard, StatusLineCountsInItsOrderAndAddsTheDate)
{
    DownloadHistoryEntry entry;
    entry.sortDate = QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    GroupedItem history = groupOf({member(1)});
    // Five outputs split into 3 completed, 1 failed and 1 cancelled, while just one member is
    // loaded. The counts below can only come from the summary.
    history.summary = DownloadHistoryEntrySummary{.outputCount = 5, .completedCount = 3, .failedCount = 1, .cancelledCount = 1};
    history.entry = std::make_shared<const DownloadHistoryEntry>(entry);

    const QStringList full = groupCardStatusParts(history, false);
    ASSERT_EQ(full.size(), 4) << full.join('|').toStdString();
    EXPECT_EQ(full.mid(0, 3), (QStringList{count("downloadStatus.completed", 3), count("downloadStatus.failed", 1),
                                           count("downloadStatus.cancelled", 1)}));
    EXPECT_EQ(full[3], tr(QStringLiteral("downloads.addedOn"), {{QStringLiteral("date"), Formatters::formatDateTime(entry.sortDate)}}));
    EXPECT_EQ(groupCardStatusParts(history, true), full.mid(0, 3)) << "compact rows show no date";
    // One failed and one cancelled output keep the group from counting as completed. With 2 of 2
    // completed, as below, the key changes to the completed one.
    EXPECT_EQ(groupCardStatusKey(history, false), QStringLiteral("group-neutral-status"));

    GroupedItem done = history;
    done.summary = DownloadHistoryEntrySummary{.outputCount = 2, .completedCount = 2};
    EXPECT_EQ(groupCardStatusKey(done, false), QStringLiteral("group-completed-status"));

    // Without a summary the loaded members are counted as the summary counts them: a queued
    // member is queued, not active too, so the counts add up to the members.
    const GroupedItem live = groupOf({member(1, DownloadStatus::queued), member(2, DownloadStatus::downloading),
                                      member(3, DownloadStatus::pending), member(4, DownloadStatus::completed)});
    // The downloading member gives active 1, and the queued and the pending one together give
    // queued 2, so 1 + 1 + 2 makes the four members. States that nobody is in, such as failed, get
    // no part.
    EXPECT_EQ(groupCardStatusParts(live, false),
              (QStringList{count("downloadStatus.completed", 1), count("downloadStatus.active", 1),
                           count("downloadStatus.queued", 2)}));

    // A session that is queueing leads with its own progress.
    GroupedItem queueing = live;
    // The last argument, 10, is the session's total and reappears as "total" in the progress text
    // below.
    PlaylistSession session = PlaylistSession::begin("s1", "list", "batch_g1", 10);
    session.phase = PlaylistSessionPhase::queueing;
    session.completed = 2;
    session.skipped = 1;
    queueing.session = session;
    const QStringList parts = groupCardStatusParts(queueing, false);
    ASSERT_FALSE(parts.isEmpty());
    // The done figure comes from the group itself, so this pins that the progress part stands
    // first and which numbers it is given, not how they are added up.
    EXPECT_EQ(parts.first(), tr(QStringLiteral("home.startingBatchProgress"),
                                {{QStringLiteral("done"), QString::number(queueing.preparationProcessedCount())},
                                 {QStringLiteral("total"), QStringLiteral("10")}}));
    // The progress is put in front of the usual counts and replaces none of them.
    EXPECT_EQ(parts.mid(1), groupCardStatusParts(live, false));
}

// Formats come from the filename's extension regardless of case and are ordered video, audio,
// picture, not by count or position. Of the seven members, a.jpg, c.JPG, e.jpg and f.jpg make 4
// JPG, one is MP4 and one MP3, and the member without an extension is left out.
TEST(DownloadGroupCard, TikTokPostLineListsFormatsByMediaClassAndItsChip)
{
    QList<DownloadEntity> members{member(1, DownloadStatus::completed, "a.jpg"), member(2, DownloadStatus::completed, "b.mp3"),
                                  member(3, DownloadStatus::completed, "c.JPG"), member(4, DownloadStatus::completed, "d.mp4"),
                                  member(5, DownloadStatus::completed, "e.jpg"), member(6, DownloadStatus::completed, "f.jpg"),
                                  member(7, DownloadStatus::completed, "noextension")};
    GroupedItem post = groupOf(members, GroupedItemKind::tiktokPost);
    EXPECT_EQ(tiktokPostFormats(post), (QList<QPair<QString, int>>{{"MP4", 1}, {"MP3", 1}, {"JPG", 4}}));
    EXPECT_TRUE(tiktokPostLineText(post, true).endsWith(QStringLiteral("1 MP4 + 1 MP3 + 4 JPG")))
        << tiktokPostLineText(post, true).toStdString();
    EXPECT_TRUE(tiktokStatusChipLabel(post).isEmpty()) << "a completed post shows only the check mark";

    // A summary's type counts win over the loaded members.
    post.summary = DownloadHistoryEntrySummary{.outputCount = 3, .completedCount = 3, .typeCounts = {{"webp", 2}, {"m4a", 1}}};
    // M4A comes before WEBP although WEBP has the higher count, because audio precedes pictures
    // here as well. The summary's lower-case keys are shown in capitals.
    EXPECT_EQ(tiktokPostFormats(post), (QList<QPair<QString, int>>{{"M4A", 1}, {"WEBP", 2}}));

    EXPECT_FALSE(tiktokStatusChipSpins(post));

    // Without a known total the ring turns instead of showing a share.
    struct Chip {
        qint64 done, total;
        QString expected;
        bool spins;
    };
    const QString downloading = tr(displayLabelKey(DownloadStatus::downloading));
    // Both cases have one running and one pending member. With 0 of 0 bytes there is no share to
    // show, so the label stays bare and the ring turns; 50 of 200 bytes gives 25% and a ring that
    // stands still.
    for (const Chip& c : {Chip{0, 0, downloading, true}, Chip{50, 200, downloading + QStringLiteral(" 25%"), false}}) {
        DownloadEntity running = member(1, DownloadStatus::downloading, "a.mp4");
        running.downloadedBytes = c.done;
        running.totalBytes = c.total;
        const GroupedItem live = groupOf({running, member(2, DownloadStatus::pending, "b.jpg")}, GroupedItemKind::tiktokPost);
        EXPECT_EQ(tiktokStatusChipLabel(live), c.expected);
        EXPECT_EQ(tiktokStatusChipSpins(live), c.spins);
    }
}

TEST(DownloadGroupCard, PictureStackBadgesAndMenuFollowTheGroup)
{
    // History groups with several expected members show neutral layers; live groups show pictures.
    GroupedItem history = groupOf({member(1)}, GroupedItemKind::imageCarousel);
    // Four outputs are expected but one member is loaded, so pictures for the whole stack are not
    // at hand and neutral layers take their place.
    history.summary = DownloadHistoryEntrySummary{.outputCount = 4, .completedCount = 4};
    EXPECT_TRUE(groupCardUsesDepthLayers(history));
    EXPECT_FALSE(groupCardUsesDepthLayers(groupOf({member(1), member(2), member(3), member(4), member(5)})));
    // A post is the exception among live groups: it uses the layers even with two loaded members
    // and no summary.
    EXPECT_TRUE(groupCardUsesDepthLayers(groupOf({member(1), member(2)}, GroupedItemKind::tiktokPost)));

    DownloadEntity youtube = member(1);
    // The blanks and capitals are deliberate: the platform has to be recognised after trimming and
    // without regard to case.
    youtube.platform = QStringLiteral(" YouTube ");
    EXPECT_FALSE(groupCardShowsSourceBadge(groupOf({youtube})));
    // This member has no platform set, so here it is the kind of the group that hides the badge.
    EXPECT_FALSE(groupCardShowsSourceBadge(groupOf({member(1)}, GroupedItemKind::ytSourcePlaylist)));
    EXPECT_TRUE(groupCardShowsSourceBadge(groupOf({member(1)}, GroupedItemKind::imageCarousel)));

    const GroupedItem complete = groupOf({member(1), member(2)});
    // Opening and the folder entry need the files, so both go when the flag is set, and also when
    // a single member has failed, as the last check shows. Copying the address and deleting remain
    // in every case.
    EXPECT_EQ(groupCardMenuValues(complete, false), (QStringList{"open", "folder", "copyUrl", "delete"}));
    EXPECT_EQ(groupCardMenuValues(complete, true), (QStringList{"copyUrl", "delete"}));
    EXPECT_EQ(groupCardMenuValues(groupOf({member(1), member(2, DownloadStatus::failed)}), false),
              (QStringList{"copyUrl", "delete"}));
}

// The result is a variant whose alternative says what opens and whose downloads say with which
// members. A post with a video or a sound plays just that member; a post without either, even one
// of unknown file types, goes to the carousel with all of its members. A batch of two mp3 files
// still yields the video alternative, since the audio one is met here only for a post.
TEST(DownloadGroupCard, OpeningDecidesBetweenViewerAndPlayQueue)
{
    // Ids count up from 1 in the order of the names, so an expected list such as {2} means the
    // second name.
    auto files = [](const QStringList& names) {
        QList<DownloadEntity> out;
        qint64 id = 1;
        for (const QString& n : names)
            out << member(id++, DownloadStatus::completed, n);
        return out;
    };
    struct Case {
        QStringList names;
        GroupedItemKind kind;
        // The number is the index of the alternative in the variant, so reordering the variant's
        // types would change these expectations.
        int which; // 0 carousel, 1 video, 2 audio
        QList<qint64> ids;
    };
    const Case cases[] = {
        {{"a.jpg", "b.mp4", "c.jpg", "d.jpg"}, GroupedItemKind::tiktokPost, 1, {2}},
        {{"a.jpg", "b.m4a", "c.jpg", "d.jpg"}, GroupedItemKind::tiktokPost, 2, {2}},
        {{"a.jpg", "b.png", "c.jpg", "d.webp"}, GroupedItemKind::tiktokPost, 0, {1, 2, 3, 4}},
        {{"a.txt", "b.json"}, GroupedItemKind::tiktokPost, 0, {1, 2}},
        {{"a.mp3", "b.mp3"}, GroupedItemKind::batch, 1, {1, 2}},
        {{"c.jpg", "a.jpg", "b.jpg"}, GroupedItemKind::imageCarousel, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const std::optional<GroupedCardOpenAction> action = decideGroupedCardOpenAction(files(c.names), c.kind);
        ASSERT_TRUE(action.has_value());
        EXPECT_EQ(static_cast<int>(action->index()), c.which) << c.names.join(',').toStdString();
        QList<qint64> ids;
        // A generic lambda serves all alternatives because each of them carries its members in a
        // field called downloads.
        std::visit([&](const auto& a) {
            for (const DownloadEntity& d : a.downloads)
                ids << d.id;
        }, *action);
        EXPECT_EQ(ids, c.ids) << c.names.join(',').toStdString();
        // Opening begins with the first member of the chosen list, not of the group: for a post
        // with b.mp4 in second place that is id 2.
        EXPECT_EQ(groupedCardOpenStart(*action).id, c.ids.first());
    }
    // An empty group is a caller's mistake and throws; it is not reported through an empty
    // optional.
    EXPECT_THROW(decideGroupedCardOpenAction({}, GroupedItemKind::batch), std::invalid_argument);
}

// A grouped row's folder and more buttons show their colour faintly under the pointer and a little
// more under the keyboard; its chevron's keyboard highlight is a thin line of the focus colour that
// comes in.
TEST(DownloadGroupCard, ItsButtonsTintUnderThePointerAndTheKeyboard)
{
    const GroupedItem group = groupOf({member(1), member(2)});
    DownloadRowState state;
    state.brand = Brand::tarvo;
    // The row counts as hovered in all pictures, so that between the picture at rest and the
    // others nothing but hoveredPart differs.
    state.hovered = true;
    const QRectF rect(0, 0, 1000, DownloadRowPainter::rowHeight(state));
    const DownloadRowLayout l = DownloadGroupCardPainter::layout(rect, group, state);
    ASSERT_TRUE(l.more.isValid());
    ASSERT_TRUE(l.openFolder.isValid());
    // Each call paints the whole row on a fresh white image, which makes the same pixel comparable
    // from one picture to the next.
    const auto paint = [&](DownloadRowPart hovered) {
        DownloadRowState shown = state;
        shown.hoveredPart = hovered;
        QImage image(rect.size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        DownloadGroupCardPainter::paint(painter, rect, group, shown);
        return image;
    };
    const QImage rest = paint(DownloadRowPart::none);
    const QColor tint = downloadGroupActionTint(state.brightness, false);
    for (const auto& [part, box] : {std::pair{DownloadRowPart::more, l.more}, std::pair{DownloadRowPart::openFolder, l.openFolder}}) {
        const QImage hovered = paint(part);
        // Three pixels in from the corner lies inside the button's box but away from its centre,
        // so the sample shows the tint over the row and not the symbol.
        const QPoint corner = (box.topLeft() + QPointF(3, 3)).toPoint();
        const QColor under = rest.pixelColor(corner);
        // This is ordinary source-over blending per channel: what lies beneath times (1 - alpha),
        // plus the tint times alpha. A black tint of alpha 0.1 over white, for example, would give
        // 255 × 0.9, about 230. The tolerance of 2 below takes up the rounding.
        const QColor expected = QColor::fromRgbF(under.redF() * (1 - tint.alphaF()) + tint.redF() * tint.alphaF(),
                                                 under.greenF() * (1 - tint.alphaF()) + tint.greenF() * tint.alphaF(),
                                                 under.blueF() * (1 - tint.alphaF()) + tint.blueF() * tint.alphaF());
        const QColor got = hovered.pixelColor(corner);
        EXPECT_NEAR(got.red(), expected.red(), 2) << int(part);
        EXPECT_NEAR(got.green(), expected.green(), 2) << int(part);
        EXPECT_NE(got, under) << int(part);
        // The other button stays as it was.
        const QRectF& other = part == DownloadRowPart::more ? l.openFolder : l.more;
        const QPoint otherCorner = (other.topLeft() + QPointF(3, 3)).toPoint();
        EXPECT_EQ(hovered.pixelColor(otherCorner), rest.pixelColor(otherCorner)) << int(part);
    }

    // The list's focused row: its buttons under the keyboard.
    DownloadsList list;
    list.resize(1000, 400);
    list.setItems(QList<DownloadListItem>{group});
    list.show();
    // Keyboard focus needs a window that is really on screen, so nothing below may run before the
    // list is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.focusRow(0);
    QWidget* overlay = list.findChild<QWidget*>(QStringLiteral("download-row-actions"));
    ASSERT_NE(overlay, nullptr);
    // Finds the button by the part it stands for, not by its position. Hidden buttons are passed
    // over, so null means that the row does not offer this part at the moment.
    const auto buttonOf = [&](DownloadRowPart part) -> QAbstractButton* {
        for (QAbstractButton* button : overlay->findChildren<QAbstractButton*>())
            if (DownloadRowActionOverlay::partOf(button) == part && button->isVisible())
                return button;
        return nullptr;
    };
    // The list follows the palette of the running desktop, so the expected colours are chosen from
    // the lightness of its base colour, dark being below 128 on a scale to 255.
    const Brightness b = list.palette().color(QPalette::Base).lightness() < 128 ? Brightness::dark : Brightness::light;
    QAbstractButton* more = buttonOf(DownloadRowPart::more);
    ASSERT_NE(more, nullptr);
    // TabFocusReason makes this look like focus moved by the keyboard, the case in which the
    // stronger tint is due.
    more->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return more->hasFocus(); }));
    QImage focused(more->size(), QImage::Format_ARGB32);
    focused.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the widget's background out, so on the
    // transparent image the alpha read below is that of the button's own painting.
    more->render(&focused, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor strong = downloadGroupActionTint(b, true);
    // The middle column, three pixels from the top, is within the tint and above the symbol in the
    // centre.
    const QColor drawn = focused.pixelColor(more->width() / 2, 3);
    EXPECT_NEAR(drawn.alphaF(), strong.alphaF(), 0.02);
    EXPECT_NEAR(drawn.red(), strong.red(), 3);

    QAbstractButton* open = buttonOf(DownloadRowPart::openTarget);
    ASSERT_NE(open, nullptr);
    open->setFocus(Qt::TabFocusReason);
    const QColor line = DownloadListStyle::focusColor(b);
    // Renders the button anew at each call and reads the pixel on its left edge at half height,
    // where the focus line passes. The fresh picture is needed because the line is still fading
    // in.
    const auto edge = [&] {
        QImage drawnOpen(open->size(), QImage::Format_ARGB32);
        drawnOpen.fill(Qt::transparent);
        open->render(&drawnOpen, QPoint(), QRegion(), QWidget::DrawChildren);
        return drawnOpen.pixelColor(0, open->height() / 2);
    };
    // Waits until the line has 90% of its final alpha instead of a fixed time. The colour is
    // compared only after that, with a margin of 8, since a faint line has too little alpha to
    // give its colour exactly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edge().alpha() >= line.alpha() * 0.9; }, 2000)) << edge().name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(edge().red(), line.red(), 8);
    EXPECT_NEAR(edge().blue(), line.blue(), 8);
}

// The count badge casts a soft shadow that fades out over a few pixels around it, not a flat edge.
TEST(DownloadGroupCard, TheCountBadgeCastsASoftShadow)
{
    const GroupedItem group = groupOf({member(1), member(2)});
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/download_list");
    // The pictures are kept in the build folder to be looked at. The checks below read the image
    // in memory and do not depend on the saved file.
    QDir().mkpath(folder);
    for (const bool compact : {false, true}) {
        for (const Brightness b : {Brightness::light, Brightness::dark}) {
            DownloadRowState state;
            // The compact form is drawn with another brand than the standard one, so the two saved
            // pictures differ in more than their height.
            state.brand = compact ? Brand::pelkin : Brand::tarvo;
            state.compact = compact;
            state.brightness = b;
            const QRectF rect(0, 0, 900, DownloadRowPainter::rowHeight(state));
            const DownloadRowLayout l = DownloadGroupCardPainter::layout(rect, group, state);
            QImage image(rect.size().toSize(), QImage::Format_ARGB32);
            image.fill(b == Brightness::dark ? Qt::black : Qt::white);
            {
                // The inner block ends the painter before the image is saved and its pixels are
                // read.
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                DownloadGroupCardPainter::paint(painter, rect, group, state);
            }
            image.save(folder + QStringLiteral("/group-row-%1-%2.png")
                                    .arg(compact ? QStringLiteral("compact") : QStringLiteral("standard"),
                                         b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")));
            // The pill's measures below hold for the standard row, so the compact one is saved but
            // not measured.
            if (compact)
                continue;
            // The pill: 22 wide for one digit, 12 in from the picture's end, 4 down.
            const QRectF pill(l.thumbnail.right() - 12 - 22, l.thumbnail.top() + 4, 22, 22);
            const int y = int(pill.center().y()) + 1;
            // Samples are taken 1, 2 and 8 pixels beyond the pill's right edge. A flat edge would
            // make all three alike; a fading shadow has to differ between 1 and 2 and again
            // between 2 and 8.
            const QColor near = image.pixelColor(int(pill.right()) + 2, y);
            const QColor far = image.pixelColor(int(pill.right()) + 8, y);
            const QColor nearer = image.pixelColor(int(pill.right()) + 1, y);
            EXPECT_NE(near, far) << "the shadow reaches past the badge's edge";
            EXPECT_NE(nearer, near) << "and fades as it goes";
        }
    }
}

TEST(DownloadGroupCard, WideCarouselsGiveTheStatusItsOwnLaneAndTheBarTheWholeRow)
{
    // A member at 10 of 100 bytes keeps the group running, which gives it a progress bar and pause
    // as its main action.
    DownloadEntity running = member(1, DownloadStatus::downloading, "a.jpg");
    running.downloadedBytes = 10;
    running.totalBytes = 100;
    const GroupedItem carousel = groupOf({running, member(2)}, GroupedItemKind::imageCarousel);
    DownloadRowState state;
    state.brand = Brand::pelkin;

    // The two widths lie on either side of the limit: 979 still has the status under the title,
    // 980 is the first width with a lane of its own.
    const DownloadRowLayout narrow = DownloadGroupCardPainter::layout(QRectF(0, 0, 979, 80), carousel, state);
    const DownloadRowLayout wide = DownloadGroupCardPainter::layout(QRectF(0, 0, 980, 80), carousel, state);
    EXPECT_FALSE(narrow.showsStatusLane);
    EXPECT_TRUE(wide.showsStatusLane);
    EXPECT_EQ(wide.statusLane.width(), 220);
    // Narrow: the bar lies in the text column; wide: under the row, from after the thumbnail.
    EXPECT_EQ(narrow.progress.left(), narrow.title.left());
    EXPECT_EQ(narrow.progress.width(), narrow.title.width());
    EXPECT_EQ(wide.progress.left(), wide.thumbnail.right() + 16);
    // The bar runs on beyond the lane's right side, so it is not confined to the columns before
    // it.
    EXPECT_GT(wide.progress.right(), wide.statusLane.right());

    // Other kinds keep the status under the title at any width.
    EXPECT_FALSE(DownloadGroupCardPainter::layout(QRectF(0, 0, 1400, 80), groupOf({running, member(2)}), state).showsStatusLane);

    // Every painted part can be hit, and each hit lands on its own part.
    const struct {
        QRectF rect;
        DownloadRowPart part;
    } parts[] = {{wide.primaryAction, DownloadRowPart::primaryAction}, {wide.more, DownloadRowPart::more},
                 {wide.openTarget, DownloadRowPart::openTarget}, {wide.thumbnail, DownloadRowPart::thumbnail},
                 {wide.title, DownloadRowPart::row}};
    // The centre of each rectangle is tested against the same layout that the painter uses. The
    // title has no action of its own, so a hit there counts as the row.
    for (const auto& p : parts) {
        ASSERT_TRUE(p.rect.isValid());
        EXPECT_EQ(DownloadRowPainter::hitTest(wide, p.rect.center()), p.part);
    }
    EXPECT_EQ(wide.groupPrimary, GroupedPrimaryAction::pause);

    // An open-folder button only when all is there.
    EXPECT_TRUE(DownloadGroupCardPainter::layout(QRectF(0, 0, 980, 80), groupOf({member(1), member(2)}), state).openFolder.isValid());
    // The group is the same as in the check before and complete; the flag for missing files is
    // enough to take the button away.
    state.fileMissing = true;
    EXPECT_FALSE(DownloadGroupCardPainter::layout(QRectF(0, 0, 980, 80), groupOf({member(1), member(2)}), state).openFolder.isValid());

    // Every brand, both themes, focused and not: painting never strays out of its row.
    for (Brand brand : {Brand::tarvo, Brand::pelkin, Brand::corvanta, Brand::norpeqx})
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            // The image is 120 high and the row 90, which leaves a band of 30 that must stay
            // untouched. Starting fully transparent, any stray paint shows up as alpha above 0.
            QImage image(1000, 120, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            DownloadRowState s;
            s.brand = brand;
            s.brightness = b;
            s.focused = true;
            DownloadGroupCardPainter::paint(painter, QRectF(0, 0, 1000, 90), groupOf({running, member(2)}, GroupedItemKind::tiktokPost), s);
            painter.end();
            // Row 110 lies 20 below the painted area. Looking at every seventh pixel keeps the
            // eight combinations quick.
            for (int x = 0; x < 1000; x += 7)
                ASSERT_EQ(qAlpha(image.pixel(x, 110)), 0) << int(brand);
        }
}

TEST(DownloadGroupCard, TheWideStatusLaneWrapsItsLaterItemsUnderTheFirst)
{
    // The same metrics are passed to the layout and used for the expectations, so the line height
    // agrees whatever font the system puts in place of this one.
    const QFont font = QFont(QStringLiteral("DejaVu Sans"), 10);
    const QFontMetricsF metrics(font);
    const double lineH = metrics.height();
    const auto width = [&](const QString& text) { return std::ceil(metrics.horizontalAdvance(text)); };
    const QString added = QStringLiteral("Added on 12/30/2026 10:00");
    // The lane spans 500 to 720 across and 10 to 82 down, with its middle at 46.
    const QRectF lane(500, 10, 220, 72);
    struct Case {
        const char* name;
        QStringList parts;
        // For example {0, 1, 1} says that the first part has a line to itself and the other two
        // share the second.
        QList<int> rows; // the line each part stands on
    };
    const Case cases[] = {
        {"one item", {QStringLiteral("Completed 3")}, {0}},
        {"two short items share the row", {QStringLiteral("Completed 3"), QStringLiteral("Failed 1"), QStringLiteral("Cancelled 1")}, {0, 1, 1}},
        {"a long item wraps", {QStringLiteral("Completed 3"), QStringLiteral("Failed 1"), added}, {0, 1, 2}},
        {"an item wider than the lane is cut to it",
         {QStringLiteral("Completed 3"), QStringLiteral("Failed 1"), added + added + added}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        const QList<GroupStatusLaneItem> items = groupCardStatusLaneItems(c.parts, lane, metrics);
        ASSERT_EQ(items.size(), c.parts.size()) << c.name;
        // The row numbers never fall, so the last one plus one is the number of lines. With two
        // lines of height 15, for example, the block would begin at 46 - 15 = 31.
        const int lines = c.rows.last() + 1;
        // The block is centred in the lane.
        EXPECT_NEAR(items.first().box.top(), lane.center().y() - lines * lineH / 2, 0.01) << c.name;
        for (int i = 0; i < items.size(); ++i) {
            const QRectF& box = items[i].box;
            EXPECT_NEAR(box.top(), items.first().box.top() + c.rows[i] * lineH, 0.01) << c.name << " #" << i;
            EXPECT_GE(box.left(), lane.left()) << c.name;
            EXPECT_LE(box.right(), lane.right()) << c.name;
            // The text handed back is already shortened to fit, so it can be drawn as it is; the
            // tripled date in the last case is what tests this.
            EXPECT_LE(width(items[i].text), lane.width()) << c.name;
            // An item that opens a line starts at the lane's left edge; one that shares the line
            // begins 8 after the end of its neighbour.
            if (i == 0 || c.rows[i] != c.rows[i - 1]) {
                EXPECT_EQ(box.left(), lane.left()) << c.name << " #" << i << " starts its line";
            } else {
                EXPECT_EQ(box.left(), items[i - 1].box.right() + 8) << c.name << " #" << i << " follows 8 after";
            }
        }
        // The first item never shares its line.
        if (items.size() > 1) {
            EXPECT_GT(items[1].box.top(), items.first().box.top()) << c.name;
        }
    }
    EXPECT_TRUE(groupCardStatusLaneItems({}, lane, metrics).isEmpty());
}

// ---- actions

struct GroupQueue {
    // Each list takes ids in the order in which the queue was called, so a test can check both who
    // was reached and in which sequence.
    QList<qint64> started, paused, resumed, cancelled, retried;
    QStringList sessionsCancelled;
    // Ids listed here are counted as refused by bulkRetry, though they are still entered in
    // retried.
    QSet<qint64> refuseRetry;
    // This is what the queue reports as its current downloads. It is read at each call, so a test
    // may fill it after the actions have been made.
    QList<DownloadEntity> live;
    // Holds one list per bulk delete call, not one flat list of ids.
    QList<QList<qint64>> deletes;

    std::shared_ptr<ScriptedDownloadQueue> parts = std::make_shared<ScriptedDownloadQueue>();

    // Installs the recording handlers and hands out one scripted object in all the roles the
    // actions ask for. The handlers keep a pointer to this recorder, so it must stay in place for
    // as long as they can be called.
    DownloadListQueue queue()
    {
        ScriptedDownloadQueue::Script& on = parts->on;
        // The handlers are coroutines, and their captures live in the lambda object and not in the
        // coroutine's frame. The script must therefore keep the lambda while a task made from it
        // is running.
        on.startNow = [this](qint64 id) -> QCoro::Task<> {
            started << id;
            co_return;
        };
        on.pauseDownload = [this](qint64 id) -> QCoro::Task<bool> {
            paused << id;
            co_return true;
        };
        on.resumeDownload = [this](qint64 id) -> QCoro::Task<bool> {
            resumed << id;
            co_return true;
        };
        on.cancelDownload = [this](qint64 id) -> QCoro::Task<> {
            cancelled << id;
            co_return;
        };
        on.bulkRetry = [this](QList<qint64> ids) -> QCoro::Task<DownloadBulkActions::BulkCount> {
            int refused = 0;
            for (qint64 id : ids) {
                retried << id;
                // The result of contains adds 1 or 0. Ids {1, 2} with 2 refused give one success
                // and one refusal.
                refused += refuseRetry.contains(id);
            }
            co_return DownloadBulkActions::BulkCount{int(ids.size()) - refused, refused};
        };
        on.cancelPlaylistSession = [this](QString id) { sessionsCancelled << id; };
        on.currentDownloads = [this] { return DownloadList(live); };
        // Accepts every id it is given and ignores the flag, so a deletion never fails at the
        // queue.
        on.bulkDeleteAcceptedIds = [this](QList<qint64> ids, bool) -> QCoro::Task<QSet<qint64>> {
            deletes << ids;
            co_return QSet<qint64>(ids.begin(), ids.end());
        };
        DownloadListQueue q;
        q.control = parts;
        q.starts = parts;
        q.bulk = parts;
        q.playlistSessions = parts;
        q.snapshot = parts;
        return q;
    }
};

// Joins the texts of all labels on the card with a bar, so an unexpected second label makes the
// comparison fail. An empty result means that no card is showing.
QString snackText(QWidget* host)
{
    QWidget* card = AppSnackBar::currentCard(host);
    if (!card)
        return {};
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>())
        texts << label->text();
    return texts.join('|');
}

// Gives each action test its own database, history repository, recorder and host widget. The
// desktop is replaced by lambdas that only note the paths, so no program or file manager starts
// during a test.
class DownloadGroupActionsTest : public TempEnvTest {
protected:
    DownloadGroupActionsTest()
        : db(db::AppDatabase::Options{.path = env.path("app.db")}), repository(db)
    {
        ProcessHelper::setDesktopOpener(DesktopOpener{
            [this](const QString& path) {
                opened << path;
                return true;
            },
            [this](QString path, std::chrono::milliseconds) -> QCoro::Task<std::optional<QString>> {
                // Returning nullopt reports success; a text returned here would be the error
                // message.
                revealed << path;
                co_return std::nullopt;
            }});
    }
    // The opener is shared by the process and its lambdas point to this fixture, so it has to be
    // cleared before the fixture is gone.
    ~DownloadGroupActionsTest() override { ProcessHelper::setDesktopOpener(std::nullopt); }

    // Each call replaces the previous actions object, so references from an earlier call end here.
    // With pages, members are loaded from the real history; without them the actions rely on the
    // row and on the queue.
    DownloadListActions& makeActions(bool withPages)
    {
        actions = std::make_unique<DownloadListActions>(recorder.queue(), &host);
        if (withPages)
            actions->setMemberPages([this](DownloadHistoryEntry entry, std::optional<DownloadHistoryMemberCursor> cursor)
                -> QCoro::Task<std::optional<DownloadHistoryMemberPage>> {
                QFuture<DownloadHistoryMemberPage> load = repository.loadMemberPage(entry, cursor);
                DownloadHistoryMemberPage page = co_await load;
                // Noting the size of every page lets a test see how the group was walked as well
                // as what was done with it.
                pageSizes << int(page.downloads.size());
                co_return page;
            });
        // Answers the question about the files at once with false, so that no dialog has to be
        // clicked in a test.
        actions->askDeleteFiles = [](QString, QString) -> QCoro::Task<std::optional<bool>> { co_return false; };
        return *actions;
    }

    // A batch of the given statuses in the real history, read back as the list's grouped row.
    GroupedItem historyBatch(const QList<QString>& statuses)
    {
        // The list of statuses is captured by value, so the database work holds its own copy
        // wherever it runs.
        awaitFuture(db.run<void>([statuses](db::SqliteConnection& c) {
            for (int i = 0; i < statuses.size(); ++i) {
                db::DownloadsCompanion d{.url = QString("https://site.test/b/%1").arg(i), .filename = QString("b%1.mp4").arg(i),
                                         .savePath = "/media", .status = statuses[i]};
                // The shared playlist id is what makes one group of these rows. Indexes begin at 1
                // and the creation times are one second apart, so the order of the members is
                // definite.
                d.playlistId = QStringLiteral("batch_big");
                d.playlistIndex = i + 1;
                d.createdAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).addSecs(i);
                db::insertInto(c, d);
            }
        }));
        const DownloadHistoryPage page = awaitFuture(repository.loadPage(DownloadHistoryQuery{}));
        for (const DownloadListItem& item : buildPagedDownloadListItems(page.entries))
            if (const auto* group = std::get_if<GroupedItem>(&item))
                return *group;
        // Marks the test as failed but does not stop it; the caller goes on with an empty group.
        ADD_FAILURE() << "no grouped row";
        return {};
    }

    // The repository is built from the database, so the database must be declared first; members
    // are created in this order and destroyed in reverse.
    db::AppDatabase db;
    DownloadHistoryRepositoryImpl repository;
    QWidget host;
    GroupQueue recorder;
    // Declared after the host and the recorder, the actions are destroyed before the two objects
    // they work with.
    std::unique_ptr<DownloadListActions> actions;
    QList<int> pageSizes;
    QStringList opened, revealed;
};

TEST_F(DownloadGroupActionsTest, BulkActionsWalkEveryMemberPageOfAHistoryGroup)
{
    QList<QString> statuses;
    QList<qint64> waiting;
    for (int i = 0; i < 450; ++i) {
        // The three statuses take turns, so 450 members give 150 of each; pending and queued
        // together are the 300 that can be started.
        const QString status = i % 3 == 0 ? "pending" : i % 3 == 1 ? "queued" : "completed";
        statuses << status;
    }
    const GroupedItem group = historyBatch(statuses);
    ASSERT_EQ(group.downloads.size(), 1) << "a history row holds only its representative";
    DownloadListActions& a = makeActions(true);

    awaitTask(a.startGroup(group));
    // The pages hold 200 members at most: 200 + 200 + 50 covers all 450, although the row itself
    // had loaded one.
    EXPECT_EQ(pageSizes, (QList<int>{200, 200, 50}));
    EXPECT_EQ(recorder.started.size(), 300);
    // Comparing the size of the set with that of the list would reveal a member taken twice where
    // two pages meet.
    EXPECT_EQ(QSet<qint64>(recorder.started.begin(), recorder.started.end()).size(), 300) << "each member once";
    EXPECT_TRUE(recorder.paused.isEmpty());
}

TEST_F(DownloadGroupActionsTest, RetryTotalsEndInOneSummary)
{
    DownloadListActions& a = makeActions(false);
    const GroupedItem failed = groupOf({member(1, DownloadStatus::failed), member(2, DownloadStatus::failed),
                                        member(3, DownloadStatus::completed)});
    recorder.live = failed.downloads;

    awaitTask(a.retryGroup(failed));
    // The completed member is left out of the retry, so the total in the message is 2 and not 3.
    EXPECT_EQ(recorder.retried, (QList<qint64>{1, 2}));
    EXPECT_EQ(snackText(&host), tr(QStringLiteral("batchOps.successRetry"), {{QStringLiteral("count"), QStringLiteral("2")}}));

    // The first message is removed so that the text read next can only belong to the second run.
    AppSnackBar::dismiss(&host);
    // With id 2 refused the same retry ends in one success and one failure, reported together in a
    // single message.
    recorder.refuseRetry = {2};
    awaitTask(a.retryGroup(failed));
    EXPECT_EQ(snackText(&host), tr(QStringLiteral("batchOps.partialFailure"),
                                   {{QStringLiteral("succeeded"), QStringLiteral("1")}, {QStringLiteral("failed"), QStringLiteral("1")}}));
}

TEST_F(DownloadGroupActionsTest, LiveGroupsActOnTheQueuesMembersAndCancelEndsTheSessionFirst)
{
    DownloadListActions& a = makeActions(false);
    DownloadEntity loaded = member(1, DownloadStatus::downloading);
    // The playlist id ties a member to its group's id; it is how the queue's downloads are matched
    // to this row.
    loaded.playlistId = QStringLiteral("batch_g1");
    GroupedItem group = groupOf({loaded});
    PlaylistSession session = PlaylistSession::begin("s1", "list", "batch_g1", 3);
    group.session = session;
    // The queue knows more members than the row loaded.
    for (qint64 id : {1, 2, 3}) {
        DownloadEntity d = member(id, id == 3 ? DownloadStatus::completed : DownloadStatus::downloading);
        d.playlistId = QStringLiteral("batch_g1");
        recorder.live << d;
    }
    // This one is running but has no playlist id, so it must be left alone by everything done to
    // the group.
    recorder.live << member(9, DownloadStatus::downloading);

    awaitTask(a.pauseGroup(group));
    // Id 2 is reached although the row never loaded it, while the completed id 3 and the foreign
    // id 9 are not.
    EXPECT_EQ(recorder.paused, (QList<qint64>{1, 2}));

    // The action is derived from the group just as the row would choose it; with a session present
    // it has to end the session as well as the running members.
    awaitTask(a.runGroupPrimaryAction(groupedPrimaryActionFor(group, false), group));
    EXPECT_EQ(recorder.sessionsCancelled, QStringList{"s1"});
    EXPECT_EQ(recorder.cancelled, (QList<qint64>{1, 2})) << "a completed member is not cancelled";

    awaitTask(a.deleteGroup(group));
    // The deletion reaches the queue only after a delay, so the test keeps the event loop running
    // and then waits up to eight seconds for the call.
    QTest::qWait(50);
    // Nothing on disk: the removal is staged, then the queue's three members are deleted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.deletes.isEmpty(); }, 8000));
    ASSERT_FALSE(recorder.deletes.isEmpty());
    // Compared as sets, since the order of ids within one deletion does not matter. The completed
    // member is included this time.
    EXPECT_EQ(QSet<qint64>(recorder.deletes.first().begin(), recorder.deletes.first().end()), (QSet<qint64>{1, 2, 3}));
}

TEST_F(DownloadGroupActionsTest, FolderAndMenuRespectTheSaveFolderAndMissingFiles)
{
    DownloadListActions& a = makeActions(false);
    QDir().mkpath(env.path("save"));
    // The filename is an absolute path beside the save folder, not in it. The file is created
    // below, so the refusal is due to where it lies and not to its absence.
    DownloadEntity absolute = member(1, DownloadStatus::completed, env.path("x.mp4"));
    absolute.savePath = env.path("save");
    QFile(env.path("x.mp4")).open(QIODevice::WriteOnly);
    awaitTask(a.openGroupFolder(groupOf({absolute, member(2)})));
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(snackText(&host).isEmpty()) << "a refusal is only logged";

    DownloadEntity inside = member(3, DownloadStatus::completed, "clip.mp4");
    inside.savePath = env.path("save");
    QFile file(QDir(inside.savePath).filePath("clip.mp4"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The second member's folder plays no part here: it is the first member's file that is
    // revealed.
    awaitTask(a.openGroupFolder(groupOf({inside, member(4)})));
    EXPECT_EQ(revealed, QStringList{file.fileName()});
    EXPECT_TRUE(snackText(&host).isEmpty()) << "a group's folder opens without a message";
    // A single download's reveal says which file it opened.
    awaitTask(a.openFileLocation(inside));
    EXPECT_EQ(revealed.size(), 2);
    EXPECT_EQ(snackText(&host), tr(QStringLiteral("downloads.fileOpened"), {{QStringLiteral("filename"), QStringLiteral("clip.mp4")}}));
    // A desktop that neither selects the file nor opens its folder: the reveal says it failed.
    ProcessHelper::setDesktopOpener(DesktopOpener{[](const QString&) { return false; },
                                                  [](QString, std::chrono::milliseconds) -> QCoro::Task<std::optional<QString>> {
                                                      // A text as the result means failure, and it is
                                                      // passed on to the user inside the message.
                                                      co_return QStringLiteral("No file manager answered");
                                                  }});
    AppSnackBar::reset();
    awaitTask(a.openFileLocation(inside));
    EXPECT_EQ(snackText(&host), tr(QStringLiteral("downloads.failedToOpenLocation"), {{QStringLiteral("error"), QStringLiteral("No file manager answered")}}));

    // Reads the menu's values and then deletes the menu, so it has to be the last use of any menu
    // passed to it.
    auto values = [](QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                out << action->data().toString();
        delete menu;
        return out;
    };
    const GroupedItem images = groupOf({member(5, DownloadStatus::completed, "a.jpg"), member(6, DownloadStatus::completed, "b.jpg")},
                                       GroupedItemKind::imageCarousel);
    QMenu* full = a.buildGroupMenu(images, false, &host);
    // Only the label changes for a group of pictures; the entry's value is still "open", as the
    // list of values below shows.
    EXPECT_EQ(full->actions().first()->text(), tr(QStringLiteral("contextMenu.viewImages")));
    // Entries stand 48 high, and deleting reads in the danger colour, its label as well as its icon.
    full->ensurePolished();
    for (QAction* action : full->actions()) {
        if (!action->isSeparator()) {
            EXPECT_GE(full->actionGeometry(action).height(), 48) << action->data().toString().toStdString();
        }
    }
    QAction* deleting = full->findChild<QAction*>(QStringLiteral("download-group-action-delete"));
    ASSERT_NE(deleting, nullptr);
    EXPECT_EQ(TintedMenu::tintOf(deleting), QColor::fromRgba(AppTheme::installed().roles.danger));
    // An entry without a tint of its own returns an invalid colour, which keeps it apart from the
    // delete entry.
    EXPECT_FALSE(TintedMenu::tintOf(full->findChild<QAction*>(QStringLiteral("download-group-action-open"))).isValid());
    EXPECT_EQ(values(full), (QStringList{"open", "folder", "copyUrl", "delete"}));
    EXPECT_EQ(values(a.buildGroupMenu(images, true, &host)), (QStringList{"copyUrl", "delete"}));
}

TEST_F(DownloadGroupActionsTest, ARowTapOpensItsPlaylistElseShowsTheFirstMember)
{
    DownloadListActions& a = makeActions(false);
    DownloadsList list;
    QStringList playlists;
    QList<qint64> shown;
    DownloadsList::Callbacks callbacks;
    callbacks.openDownload = [&](const DownloadEntity& d) { shown << d.id; };
    list.setCallbacks(callbacks);

    GroupedItem user = groupOf({member(1), member(2)}, GroupedItemKind::userPlaylist);
    // The playlist key is put together from the kind and the group's id, here "user:u7".
    user.groupId = QStringLiteral("u7");
    openGroupRow(list, a, user);
    EXPECT_EQ(shown, QList<qint64>{1}) << "without a playlist handler the first member shows";

    callbacks.openPlaylist = [&](const QString& key) { playlists << key; };
    list.setCallbacks(callbacks);
    openGroupRow(list, a, user);
    EXPECT_EQ(playlists, QStringList{"user:u7"});
    // A carousel and a post are not playlists, so their first members, 3 and 5, are shown even
    // though a playlist handler is now set.
    openGroupRow(list, a, groupOf({member(3), member(4)}, GroupedItemKind::imageCarousel));
    openGroupRow(list, a, groupOf({member(5), member(6)}, GroupedItemKind::tiktokPost));
    EXPECT_EQ(playlists.size(), 1);
    EXPECT_EQ(shown, (QList<qint64>{1, 3, 5}));
}

// A bar moves from where it stands to its row's new value and ends exactly there; a first sight,
// an unchanged value and every change without animations draw the value at once.
TEST(DownloadRowMotionTest, ABarMovesToItsNewValueAndEndsOnIt)
{
    DownloadRowMotion motion;
    int frames = 0;
    QObject::connect(&motion, &DownloadRowMotion::frame, [&] { ++frames; });
    // Bars are told apart by their key. The return value is what to draw now, which is the target
    // itself only when no movement is due.
    EXPECT_EQ(motion.drawn("a", 0.4), 0.4) << "the first build draws at once";
    EXPECT_FALSE(motion.moving());
    EXPECT_EQ(motion.drawn("a", 0.6), 0.4) << "a change starts from where the bar stands";
    EXPECT_TRUE(motion.moving());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !motion.moving(); }, 5000));
    EXPECT_GT(frames, 0);
    EXPECT_EQ(motion.drawn("a", 0.6), 0.6);
    EXPECT_FALSE(motion.moving()) << "the same value does not move";
    // Shares are held between 0 and 1: 1.7 is drawn as a full bar and a value that is not a number
    // as an empty one.
    EXPECT_EQ(motion.drawn("b", 1.7), 1.0);
    EXPECT_EQ(motion.drawn("c", std::nan("")), 0.0);

    // With animations off even a known bar jumps, here from 0.6 to 0.9 without any movement. The
    // override holds for the whole process, so it is lifted again at the end.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    EXPECT_EQ(motion.drawn("a", 0.9), 0.9);
    EXPECT_FALSE(motion.moving());
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// A row's progress bar is read out as its value, the percentage done; a row without a bar has none.
TEST(DownloadRowMotionTest, ARowsBarReadsAsItsPercentage)
{
    DownloadEntity running;
    running.id = 1;
    running.filename = QStringLiteral("a.mp4");
    running.status = DownloadStatus::downloading;
    running.downloadedBytes = 333;
    running.totalBytes = 1000;
    // The copy keeps 333 of 1000 bytes, so the missing description further down is due to the
    // completed status and not to missing numbers.
    DownloadEntity done = running;
    done.id = 2;
    done.status = DownloadStatus::completed;
    DownloadsList list;
    list.setDownloads({running, done});
    ASSERT_EQ(list.model()->rowCount(), 2);
    // 333 of 1000 is 33.3%, read out as a whole number.
    EXPECT_EQ(list.model()->data(list.model()->index(0), Qt::AccessibleDescriptionRole).toString(), QStringLiteral("33%"));
    EXPECT_FALSE(list.model()->data(list.model()->index(1), Qt::AccessibleDescriptionRole).isValid());
}

} // namespace
