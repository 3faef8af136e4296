/*
 * Builds the rows of the picker dialog: result rows, rows for reviewing what was picked, and the
 * short text and icon for a result's side column. Both builders turn a plain content struct into a
 * widget owned by the given parent, and read nothing back later. Presses leave only through the
 * callbacks in the actions struct, with the entry or key copied into each handler. Since a row's
 * look and handlers are fixed when it is built, a change of selection or busy state shows only
 * once a new row is made from new content.
 */
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_rows.h"

#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_widgets.h"

#include "core/utils/formatters.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/tappable_row.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

constexpr int kPickerCheckWidth = 32;
// Larger than the 16 px content margin used by the rows, so the divider starts 12 px further in
// than the first cell.
constexpr int kPickerRowInset = 28;

// A result row with the thin divider under it, kept clear of the table's sides.
class SourcePickerResultRow : public TappableRow {
public:
    using TappableRow::TappableRow;

protected:
    // The base paints first so that the divider lies on top of whatever it draws. The line takes
    // the last pixel row inside the widget: in a row 66 high and 800 wide it runs at y = 65 from x
    // = 28 to x = 772. Its colour is the palette's text colour at 12% opacity, read at each paint,
    // so it follows a palette change.
    void paintEvent(QPaintEvent* event) override
    {
        TappableRow::paintEvent(event);
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.12);
        painter.setPen(line);
        painter.drawLine(kPickerRowInset, height() - 1, width() - kPickerRowInset, height() - 1);
    }
};

} // namespace

// The streams tab takes precedence over the profile root, and both over the plain listing. The
// icon is written only on the streams tab, where the pointer must not be null; in the other cases
// the caller's string keeps its value, so it should start out empty.
QString sourcePickerSideText(const SourceBrowseEntry& entry, bool streamsTab, bool profileRoot, QString* icon)
{
    const bool upcoming = pickerIsUpcoming(entry.liveStatus);
    if (streamsTab) {
        // Case and outer spaces are ignored, so " Is_Live " matches "is_live". A missing status
        // becomes an empty string, matches none of the three and ends up as an archived stream
        // below.
        const QString status = entry.liveStatus.value_or(QString()).trimmed().toLower();
        if (status == QLatin1String("is_upcoming")) {
            *icon = QStringLiteral("schedule");
            return entry.releaseTimestamp ? pickerText("upcomingAt", {{QStringLiteral("time"), pickerLocalDateTime(*entry.releaseTimestamp)}})
                                          : pickerText("upcoming");
        }
        if (status == QLatin1String("is_live")) {
            *icon = QStringLiteral("sensors");
            return pickerText("liveNow");
        }
        if (status == QLatin1String("post_live")) {
            *icon = QStringLiteral("sync");
            return pickerText("archiveProcessing");
        }
        *icon = QStringLiteral("inventory_2");
        // The scheduled start, else the day it was published.
        QString when;
        if (entry.releaseTimestamp)
            when = pickerLocalDateTime(*entry.releaseTimestamp);
        else if (entry.uploadDate)
            when = Formatters::formatDate(entry.uploadDate->startOfDay());
        // With neither a start time nor an upload date the text without a time is used, so no
        // empty placeholder is shown.
        return when.isEmpty() ? pickerText("streamArchive") : pickerText("streamArchiveAt", {{QStringLiteral("time"), when}});
    }
    if (profileRoot) {
        // Only media get a date here; a playlist or channel leaves the column blank.
        if (entry.kind != SourceEntryKind::media)
            return {};
        if (upcoming)
            return pickerText("scheduled");
        // The upload date wins over the release time, the reverse of the streams tab. The release
        // time is moved to local time before its day is taken: 23:30 UTC on 1 May counts as 2 May
        // for a user at UTC+2.
        const std::optional<QDate> published = entry.uploadDate ? entry.uploadDate
                                                : entry.releaseTimestamp ? std::optional<QDate>(entry.releaseTimestamp->toLocalTime().date())
                                                                         : std::nullopt;
        // A dash marks a media entry with no known date, which sets it apart from the blank of
        // other kinds.
        return published ? QLocale().toString(*published, QLocale::ShortFormat) : QStringLiteral("\u2014");
    }
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added kind. Media leaves the switch and is named by its publisher, or by the generic video
    // text when it has none.
    switch (entry.kind) {
    case SourceEntryKind::unavailable:
        return pickerText("unavailable");
    case SourceEntryKind::publisher:
        return pickerText("channel");
    case SourceEntryKind::collection:
        return pickerText("playlist");
    case SourceEntryKind::media:
        break;
    }
    return entry.publisher ? entry.publisher->name : pickerText("video");
}

// The parent must not be null, as its palette supplies the icon colours. Every column but the
// texts has a fixed width and is added even when empty, so cells line up from row to row.
QWidget* makeSourcePickerResultRow(const SourcePickerRowContent& content, const SourcePickerRowActions& actions, QWidget* parent)
{
    // A copy, because the handlers below outlive the content reference.
    const SourceBrowseEntry entry = content.entry;
    std::function<void()> tap;
    // Opening wins when a row is both openable and selectable; picking it then goes through the
    // check box alone. A row that is neither keeps an empty tap.
    if (content.openable)
        tap = [open = actions.open, entry] { open(entry); };
    else if (content.selectable)
        tap = [select = actions.select, entry, picked = content.selected] { select(entry, !picked); };
    // A busy row gets no tap action, matching its check box and buttons, which are disabled
    // further down.
    auto* row = new SourcePickerResultRow(content.busy ? std::function<void()>() : tap, parent);
    row->setObjectName(QStringLiteral("source-row-") + pickerEntryKindName(entry.kind) + QLatin1Char('-') + entry.id);
    row->setFixedHeight(66);
    row->setAccessibleName(content.title);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(12);

    auto* checkCell = new QWidget(row);
    checkCell->setFixedWidth(kPickerCheckWidth);
    auto* checkLine = new QHBoxLayout(checkCell);
    checkLine->setContentsMargins(0, 0, 0, 0);
    if (content.selectable) {
        auto* check = new QCheckBox(checkCell);
        check->setObjectName(QStringLiteral("source-row-check"));
        check->setAccessibleName(content.title);
        check->setChecked(content.selected);
        check->setEnabled(!content.busy);
        // The clicked signal, unlike toggled, is not sent by setChecked, so only a press reports a
        // pick. The box passes its own new state, whereas the row's tap passes the opposite of the
        // state the row was built with.
        QObject::connect(check, &QCheckBox::clicked, check, [select = actions.select, entry](bool on) { select(entry, on); });
        checkLine->addWidget(check);
    }
    line->addWidget(checkCell);

    const bool person = entry.kind == SourceEntryKind::publisher;
    // A publisher's picture is a 48 px square with a radius of 24, which makes a circle. Others
    // are 96 by 48 with slightly rounded corners.
    const int pictureWidth = person ? 48 : 96;
    auto* picture = new AppCachedImage({.address = entry.thumbnailUrl.value_or(QString()).trimmed(),
                                        .width = double(pictureWidth),
                                        .height = 48,
                                        .fit = ImageFit::cover,
                                        .radius = person ? 24.0 : 4.0},
                                       pickerPictureMark(person ? QStringLiteral("person") : QStringLiteral("movie"), pictureWidth,
                                                         48, person, row),
                                       row);
    picture->setFixedSize(pictureWidth, 48);
    // Lets presses on the picture reach the row beneath, so they count as a tap on it. The side
    // column does the same.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(picture);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ElidedLabel(content.title, 1, row);
    title->setObjectName(QStringLiteral("source-row-title"));
    // Greys the title of a row that can be neither picked nor opened.
    if (!content.selectable && !content.openable)
        title->setForegroundRole(QPalette::PlaceholderText);
    // The stretches above and below centre the texts vertically, so a title without a second line
    // sits in the middle.
    texts->addStretch(1);
    texts->addWidget(title);
    if (!content.second.isEmpty()) {
        auto* second = new ElidedLabel(content.second, 1, row);
        second->setObjectName(QStringLiteral("source-row-second"));
        second->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(second);
    }
    texts->addStretch(1);
    line->addLayout(texts, 1);

    auto* side = new QWidget(row);
    side->setFixedWidth(content.streamsTab ? kPickerStreamSideWidth : kPickerSideWidth);
    auto* sideLine = new QHBoxLayout(side);
    sideLine->setContentsMargins(0, 0, 0, 0);
    sideLine->setSpacing(6);
    if (!content.sideIcon.isEmpty()) {
        auto* mark = new QLabel(side);
        // The icon is drawn to a pixmap once, in the parent's current colour, so a later palette
        // change does not recolour it.
        mark->setPixmap(AppIcon::icon(content.sideIcon, parent->palette().color(QPalette::PlaceholderText), 16).pixmap(16, 16));
        sideLine->addWidget(mark);
    }
    auto* sideText = new ElidedLabel(content.side, 1, side);
    sideText->setObjectName(QStringLiteral("source-row-side"));
    if (content.streamsTab)
        sideText->setForegroundRole(QPalette::PlaceholderText);
    sideLine->addWidget(sideText, 1);
    side->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(side);

    auto* action = new QWidget(row);
    action->setFixedWidth(kPickerActionWidth);
    auto* actionLine = new QHBoxLayout(action);
    actionLine->setContentsMargins(0, 0, 0, 0);
    const QColor ink = parent->palette().color(QPalette::WindowText);
    // One button at most: an openable row shows the open button even if a single download is
    // allowed too.
    if (content.openable) {
        auto* open = new QToolButton(action);
        open->setObjectName(QStringLiteral("source-row-open"));
        open->setAutoRaise(true);
        open->setIcon(AppIcon::icon(QStringLiteral("chevron_right"), ink, 22));
        // Every openable kind other than a collection is described as a channel.
        const QString tip = pickerText(entry.kind == SourceEntryKind::collection ? "openPlaylist" : "openChannel");
        open->setToolTip(tip);
        open->setAccessibleName(tip);
        open->setEnabled(!content.busy);
        // The callback is copied too, so the actions struct need not outlive this call. It must be
        // set for an openable row, as calling an empty std::function throws.
        QObject::connect(open, &QToolButton::clicked, open, [open = actions.open, entry] { open(entry); });
        actionLine->addWidget(open);
    } else if (content.singleDownload) {
        const bool upcoming = pickerIsUpcoming(entry.liveStatus);
        auto* download = new QToolButton(action);
        download->setObjectName(QStringLiteral("source-row-download"));
        download->setAutoRaise(true);
        download->setIcon(AppIcon::icon(upcoming ? QStringLiteral("notifications") : QStringLiteral("download"), ink, 20));
        const QString tip = pickerText(upcoming ? "downloadWhenLiveOne" : "downloadThisVideo");
        download->setToolTip(tip);
        download->setAccessibleName(tip);
        download->setEnabled(!content.busy);
        QObject::connect(download, &QToolButton::clicked, download, [download = actions.download, entry] { download(entry); });
        actionLine->addWidget(download);
    }
    line->addWidget(action);
    return row;
}

// Takes no part in opening or picking: of the four actions only the remove callback is used, and
// the row itself has an empty tap. As above, the parent must not be null.
QWidget* makeSourcePickerReviewRow(const SourcePickerReviewContent& content, const SourcePickerRowActions& actions, QWidget* parent)
{
    const SourceSelectedEntry& entry = content.entry;
    auto* row = new SourcePickerResultRow(std::function<void()>(), parent);
    row->setObjectName(QStringLiteral("source-review-row"));
    row->setFixedHeight(60);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(12);
    auto* picture = new AppCachedImage({.address = entry.thumbnailUrl.value_or(QString()).trimmed(),
                                        .width = 72,
                                        .height = 42,
                                        .fit = ImageFit::cover,
                                        .radius = 4.0},
                                       pickerPictureMark(QStringLiteral("movie"), 72, 42, false, row), row);
    picture->setFixedSize(72, 42);
    line->addWidget(picture);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    // Covers both a missing and an empty title, so the optional is dereferenced only when it holds
    // text.
    const QString title = entry.title.value_or(QString()).isEmpty() ? pickerText("unavailableMedia") : *entry.title;
    auto* titleLabel = new ElidedLabel(title, 1, row);
    titleLabel->setObjectName(QStringLiteral("source-review-title"));
    texts->addWidget(titleLabel);
    if (entry.publisherName && !entry.publisherName->isEmpty()) {
        auto* publisher = new ElidedLabel(*entry.publisherName, 1, row);
        publisher->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(publisher);
    }
    texts->addStretch(1);
    line->addLayout(texts, 1);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("source-review-remove"));
    remove->setAutoRaise(true);
    remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), parent->palette().color(QPalette::WindowText), 20));
    remove->setToolTip(pickerText("removeFromSelection"));
    // Adds the title so that a screen reader can tell the otherwise identical remove buttons
    // apart.
    remove->setAccessibleName(pickerText("removeFromSelection") + QStringLiteral(": ") + title);
    remove->setEnabled(!content.busy);
    // The entry here is a reference into the content, so the key is copied for the handler, which
    // runs after this function has returned.
    const SourceSelectionKey key = entry.key;
    QObject::connect(remove, &QToolButton::clicked, remove, [removeSelected = actions.remove, key] { removeSelected(key); });
    line->addWidget(remove);
    return row;
}

} // namespace tarvo
