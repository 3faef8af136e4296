/*
 * Shows the pending links as a filterable list whose rows can be opened, downloaded, ticked or
 * swiped away. The owner feeds entries in through followPending() or setPendingEntries(), and
 * render() derives chips, rows and bulk bar from three pieces of state: the entries, the current
 * tab and the set of selected links. Every change to one of these ends in render(). Rows know
 * nothing of the drawer except the functions they are given. Downloads and removals are coroutines
 * on the history notifier, so the drawer may be gone when they resume; they then work on local
 * copies or check a QPointer first.
 */
#include "features/downloads/presentation/widgets/extraction_history_drawer.h"

#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/dialog_finished.h"
#include "core/widgets/elided_label.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/downloads/presentation/widgets/widget_texts.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <array>

namespace tarvo {

using widget_texts::l10n;
using widget_texts::plainLabel;
using widget_texts::wrappedPlainLabel;

namespace {

// The chips' order from left to right. The constructor and render() walk this same array, which is
// why render() can look up each chip without a null check. A new tab also needs a case in the
// switches for label, name, match and count.
constexpr std::array<ClipboardHistoryTab, 4> kTabs{ClipboardHistoryTab::all, ClipboardHistoryTab::video,
                                                   ClipboardHistoryTab::playlist, ClipboardHistoryTab::channel};

// Expects a path already in lower case. The closing slash matters: "/c/name" is a channel, while
// "/clips" and a bare "/c" are not.
bool isChannelPath(const QString& path)
{
    return path.startsWith(QStringLiteral("/@")) || path.startsWith(QStringLiteral("/channel/")) ||
           path.startsWith(QStringLiteral("/c/")) || path.startsWith(QStringLiteral("/user/"));
}

// Serves as a veto on the channel test, so a clip below a channel's path is not taken for the
// channel. The digits are required: "/@name/video/123" matches, "/@name/videos" does not.
bool isVideoPath(const QString& path)
{
    static const QRegularExpression videoId(QStringLiteral("/video/\\d+"), QRegularExpression::CaseInsensitiveOption);
    return videoId.match(path).hasMatch() || path.startsWith(QStringLiteral("/watch")) ||
           path.startsWith(QStringLiteral("/shorts/")) || path.startsWith(QStringLiteral("/live/"));
}

// A non-blank "list" parameter is enough, whatever the path, so "/watch?v=a&list=b" counts as a
// playlist and "/watch?v=a&list=" does not. Otherwise one whole path segment must read "playlist";
// "/playlists" fails. The segment test ignores case itself because it gets the link as written,
// not the lower-cased path.
bool isPlaylistUrl(const QUrl& url)
{
    if (!QUrlQuery(url).queryItemValue(QStringLiteral("list"), QUrl::FullyDecoded).trimmed().isEmpty())
        return true;
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& segment : segments)
        if (segment.compare(QStringLiteral("playlist"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Gives the translation key, not the text; callers pass it through l10n(). The empty result is
// reached only by a value outside the four cases.
QString tabLabelKey(ClipboardHistoryTab tab)
{
    switch (tab) {
    case ClipboardHistoryTab::all: return QStringLiteral("extractionHistory.tabAll");
    case ClipboardHistoryTab::video: return QStringLiteral("extractionHistory.tabVideo");
    case ClipboardHistoryTab::playlist: return QStringLiteral("extractionHistory.tabPlaylist");
    case ClipboardHistoryTab::channel: return QStringLiteral("extractionHistory.tabChannel");
    }
    return {};
}

// Falls back to the video icon, in line with clipboardEntryKindForUrl(), which also treats what it
// cannot place as a video.
QString placeholderIconFor(ClipboardEntryKind kind)
{
    switch (kind) {
    case ClipboardEntryKind::video: return QStringLiteral("videocam");
    case ClipboardEntryKind::playlist: return QStringLiteral("playlist_play");
    case ClipboardEntryKind::channel: return QStringLiteral("person");
    }
    return QStringLiteral("videocam");
}

// The parent must not be null, since its palette colours the icon. The button has no text, so the
// tooltip doubles as its name for screen readers.
QPushButton* iconButton(const QString& icon, const QString& tooltip, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(AppIcon::icon(icon, parent->palette().color(QPalette::WindowText), 20));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFlat(true);
    button->setAutoDefault(false);
    return button;
}

// The removals that follow a hand-off, one after another; nobody waits for them and their answers
// do not matter.
QCoro::Task<> removeOneAfterAnother(QPointer<ExtractionHistoryNotifier> history, QStringList urls)
{
    for (const QString& url : urls) {
        // Checked before every removal, as the notifier can be destroyed while the previous one is
        // awaited. The links are a by-value parameter and so live in the coroutine's frame until
        // the loop ends.
        if (!history)
            co_return;
        QCoro::Task<bool> remove = history->removeItem(url);
        co_await remove;
    }
}

// One pending link: checkbox, picture, title and link, the options and download buttons. A tap
// elsewhere opens it; a drag from the end towards the start uncovers the delete strip and, when
// it goes far enough, asks whether the row may go.
class ClipboardHistoryRow : public QFrame {
public:
    // What the row can ask of its owner. Any of them may be empty: the buttons and the tap then do
    // nothing, and a long swipe slides back. The answer of askDelete decides whether the row stays
    // uncovered.
    struct Actions {
        std::function<void(bool)> toggle;
        std::function<void()> open;
        std::function<void()> customize;
        std::function<void()> download;
        std::function<QCoro::Task<bool>()> askDelete;
    };

    ClipboardHistoryRow(const CacheEntry& entry, Actions actions, QWidget* parent)
        : QFrame(parent), m_actions(std::move(actions))
    {
        const VideoInfo& info = entry.videoInfo;
        setObjectName(info.url);
        setAccessibleName(info.title.trimmed().isEmpty() ? info.url : info.title);
        setMinimumHeight(64);
        m_content = new QWidget(this);
        m_content->setObjectName(QStringLiteral("clipboard_item_content"));
        m_content->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(m_content);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);

        m_check = new QCheckBox(m_content);
        m_check->setObjectName(QStringLiteral("clipboard_item_select_") + info.url);
        m_check->setToolTip(l10n(QStringLiteral("extractionHistory.selectItem")));
        m_check->setAccessibleName(l10n(QStringLiteral("extractionHistory.selectItem")));
        // Fires for the user's own ticks; setSelected() blocks this signal, so a tick set by the
        // drawer is not reported back to it.
        QObject::connect(m_check, &QCheckBox::toggled, m_content, [this](bool on) {
            if (m_actions.toggle)
                m_actions.toggle(on);
        });
        row->addWidget(m_check);

        auto* placeholder = new QLabel;
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setPixmap(AppIcon::icon(placeholderIconFor(clipboardEntryKindForUrl(info.url)),
                                             palette().color(QPalette::PlaceholderText), 22)
                                   .pixmap(22, 22));
        AppCachedImage::Options picture;
        picture.address = info.thumbnail.value_or(QString());
        picture.width = 76;
        picture.height = 48;
        picture.fit = ImageFit::cover;
        picture.radius = 6;
        auto* thumbnail = new AppCachedImage(picture, placeholder, m_content);
        thumbnail->setObjectName(QStringLiteral("clipboard_item_thumbnail"));
        thumbnail->setFixedSize(76, 48);
        row->addWidget(thumbnail);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString titleText = info.title.trimmed().isEmpty() ? info.url : info.title;
        // Cut with an ellipsis, one line each, where the row is too narrow for them.
        m_title = new ElidedLabel(titleText, 1, m_content);
        m_title->setObjectName(QStringLiteral("clipboard_item_title"));
        QFont bold = m_title->font();
        bold.setWeight(QFont::DemiBold);
        m_title->setFont(bold);
        m_url = new ElidedLabel(info.url, 1, m_content);
        m_url->setObjectName(QStringLiteral("clipboard_item_url"));
        m_url->setToolTip(info.url.toHtmlEscaped());
        m_url->setForegroundRole(QPalette::PlaceholderText);
        // The Ignored policy takes the text's length out of the layout's reckoning. A long link
        // therefore shrinks down to 40 pixels instead of pushing the buttons out of the row.
        for (QLabel* label : {m_title, m_url}) {
            label->setWordWrap(false);
            label->setMinimumWidth(40);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        texts->addWidget(m_title);
        texts->addWidget(m_url);
        row->addLayout(texts, 1);

        auto* options = iconButton(QStringLiteral("tune"), l10n(QStringLiteral("home.customizeBeforeDownload")), m_content);
        options->setObjectName(QStringLiteral("clipboard_item_options_") + info.url);
        options->setAccessibleName(l10n(QStringLiteral("downloadOptions.title")));
        QObject::connect(options, &QPushButton::clicked, m_content, [this] {
            if (m_actions.customize)
                m_actions.customize();
        });
        row->addWidget(options);
        auto* download = iconButton(QStringLiteral("download"), l10n(QStringLiteral("home.download")), m_content);
        download->setObjectName(QStringLiteral("clipboard_item_download_") + info.url);
        QObject::connect(download, &QPushButton::clicked, m_content, [this] {
            if (m_actions.download)
                m_actions.download();
        });
        row->addWidget(download);
        setSelected(false);
    }

    // Mirrors the drawer's selection and never changes it. Without the blocker, setChecked() would
    // emit toggled, which leads to toggleSelection() and back into the render() that is calling
    // here.
    void setSelected(bool selected)
    {
        {
            const QSignalBlocker quiet(m_check);
            m_check->setChecked(selected);
        }
        QPalette p = m_content->palette();
        // Both colours come from the row's own palette, not from the content's, which this method
        // overwrites. Repeated calls therefore start from the same base and the tint does not
        // build up.
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.14f);
        p.setColor(QPalette::Window, selected ? fill : palette().color(QPalette::Base));
        m_content->setPalette(p);
        setProperty("selected", selected);
    }

    int swipeOffset() const { return m_offset; }
    // The content sits in no layout of the row, because it must slide freely, so its size has to
    // be passed on by hand. The minimum width of 0 lets the list squeeze the row to any width.
    QSize sizeHint() const override { return m_content->sizeHint(); }
    QSize minimumSizeHint() const override { return {0, m_content->minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        place();
    }

    // At offset 0 the content covers the whole row and there is nothing to uncover. The strip is
    // painted across the full width, but the content, a child drawn on top, hides all except the
    // part it has left.
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        if (m_offset >= 0)
            return;
        // The strip the swipe uncovers: danger colour with the delete icon near the end.
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgb(0xDC, 0x26, 0x26));
        const QRectF icon(width() - 40, (height() - 22) / 2.0, 22, 22);
        AppIcon::paint(painter, icon, QStringLiteral("delete_outline"), Qt::white);
    }

    // Presses on the labels, picture or bare content end up here, while the checkbox and buttons
    // keep theirs. During a pending deletion the press is refused, so m_pressX stays empty and the
    // following move and release do nothing either.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || m_asking) {
            event->ignore();
            return;
        }
        m_pressX = event->position().x();
        m_dragging = false;
        event->accept();
    }

    // Positions are relative to the row, which stays in place while its content slides, so the
    // distance is not distorted by the movement it causes.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || !m_pressX || m_asking)
            return;
        const double dx = event->position().x() - *m_pressX;
        // A press that wobbles by less than 6 pixels is still a tap. Once the limit is passed the
        // gesture remains a drag, even if the pointer comes back to where it started, and
        // releasing it no longer opens the row.
        if (!m_dragging && std::abs(dx) < 6)
            return;
        m_dragging = true;
        // Only from the end towards the start.
        setOffset(std::min(0, int(dx)));
    }

    // Ends the gesture in one of four ways: a tap inside the row opens it, a tap released outside
    // does nothing, a short drag slides back, and a long one asks for deletion.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressX) {
            event->ignore();
            return;
        }
        m_pressX.reset();
        if (!m_dragging) {
            if (rect().contains(event->position().toPoint()) && m_actions.open)
                m_actions.open();
            return;
        }
        m_dragging = false;
        // The content must have moved at least 40 percent of the width. In a row 400 pixels wide,
        // 159 slides back and 160 goes on to ask(). A drag the other way leaves the offset at 0
        // and so always ends here.
        if (-m_offset < width() * 0.4 || !m_actions.askDelete) {
            setOffset(0);
            return;
        }
        // The content is moved out completely before asking, so the row shows the bare strip while
        // the removal runs.
        setOffset(-width());
        ask();
    }

private:
    // The only writer of m_offset after construction. The repaint is needed besides the move,
    // because paintEvent() decides by the offset whether to draw the strip.
    void setOffset(int offset)
    {
        m_offset = offset;
        place();
        update();
    }

    // Keeps the content at the row's full size, shifted by the offset. resizeEvent() calls it too,
    // since no layout would fit the content to a new width.
    void place() { m_content->setGeometry(m_offset, 0, width(), height()); }

    // Starts the removal and returns at once; m_asking shuts out further gestures until the answer
    // is there.
    void ask()
    {
        m_asking = true;
        QPointer<QWidget> self(this);
        auto* row = this;
        // The row can be replaced by rebuildRows() before the answer arrives. The raw pointer is
        // used only after the QPointer has shown that the row still exists.
        QCoro::connect(m_actions.askDelete(), this, [self, row](bool removed) {
            if (!self)
                return;
            row->m_asking = false;
            // A row that may go stays uncovered until the list drops it; a refused one slides back.
            if (!removed)
                row->setOffset(0);
        });
    }

    Actions m_actions;
    QWidget* m_content = nullptr;
    QCheckBox* m_check = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_url = nullptr;
    // Where the left button went down, in row coordinates; empty means that no gesture is under
    // way.
    std::optional<double> m_pressX;
    bool m_dragging = false;
    bool m_asking = false;
    // Zero at rest and negative while swiped, down to minus the row's width; it is never positive.
    int m_offset = 0;
};

// The clear-all confirmation: it stays open while the removal runs and when it fails.
class ClearHistoryDialog : public QDialog {
public:
    // The links are fixed when the dialog is created, so an entry that arrives while it is open is
    // not removed with the others.
    ClearHistoryDialog(QPointer<ExtractionHistoryNotifier> history, QStringList urls, QPointer<QWidget> errorContext,
                       QWidget* parent)
        : QDialog(parent), m_history(std::move(history)), m_urls(std::move(urls)), m_errorContext(std::move(errorContext))
    {
        setObjectName(QStringLiteral("clipboard_clear_dialog"));
        setWindowTitle(l10n(QStringLiteral("extractionHistory.clearTitle")));
        setModal(true);
        auto* column = new QVBoxLayout(this);
        auto* title = plainLabel(l10n(QStringLiteral("extractionHistory.clearTitle")), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        column->addWidget(title);
        auto* message = wrappedPlainLabel(l10n(QStringLiteral("extractionHistory.clearMessage")), this);
        message->setObjectName(QStringLiteral("clipboard_history_clear_message"));
        column->addWidget(message);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(l10n(QStringLiteral("common.cancel")), this);
        cancel->setObjectName(QStringLiteral("clipboard_clear_cancel"));
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        m_confirm = new QPushButton(l10n(QStringLiteral("extractionHistory.clearConfirm")), this);
        m_confirm->setObjectName(QStringLiteral("clipboard_clear_confirm"));
        // Neither button is an automatic default and the focus starts on cancel, so pressing Enter
        // right after the dialog opens does not confirm the removal.
        m_confirm->setAutoDefault(false);
        m_confirm->setStyleSheet(QStringLiteral("color: #DC2626; font-weight: 600;"));
        connect(m_confirm, &QPushButton::clicked, this, [this] { QCoro::connect(confirm(), this, [] {}); });
        buttons->addWidget(m_confirm);
        column->addLayout(buttons);
        cancel->setFocus(Qt::OtherFocusReason);
    }

private:
    // Runs the removal once per click and closes the dialog only on success. After a failure
    // m_busy is false again and the user can retry or cancel.
    QCoro::Task<> confirm()
    {
        if (m_busy || !m_history)
            co_return;
        m_busy = true;
        QPointer<ClearHistoryDialog> self(this);
        QCoro::Task<bool> remove = m_history->removeItems(m_urls);
        const bool stored = co_await remove;
        // The user may have dismissed the dialog during the removal, which goes on regardless.
        // There is then nothing to close, and no failure is reported.
        if (!self || !isVisible())
            co_return;
        m_busy = false;
        if (stored) {
            accept();
            co_return;
        }
        // The message goes to the drawer if it still exists, otherwise to the dialog itself.
        AppSnackBar::error(m_errorContext ? m_errorContext.data() : this, l10n(QStringLiteral("extractionHistory.saveFailed")));
    }

    QPointer<ExtractionHistoryNotifier> m_history;
    QStringList m_urls;
    QPointer<QWidget> m_errorContext;
    QPushButton* m_confirm = nullptr;
    bool m_busy = false;
};

} // namespace

// Sorts a link by its form alone, without any request. Text that is no valid link, or has no host,
// such as "example.com/watch" without a scheme, counts as a video.
ClipboardEntryKind clipboardEntryKindForUrl(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return ClipboardEntryKind::video;
    const QString path = parsed.path().toLower();
    // The channel test comes before the playlist test, so "/@name?list=x" is a channel.
    // "/@name/video/123" is held back by the video test, has no list either and ends up as a
    // video. "/watch?list=x" is no channel and becomes a playlist.
    if (isChannelPath(path) && !isVideoPath(path))
        return ClipboardEntryKind::channel;
    if (isPlaylistUrl(parsed))
        return ClipboardEntryKind::playlist;
    return ClipboardEntryKind::video;
}

// The three narrower tabs never share a link, because each link has exactly one kind.
bool clipboardHistoryTabMatches(ClipboardHistoryTab tab, const QString& url)
{
    switch (tab) {
    case ClipboardHistoryTab::all: return true;
    case ClipboardHistoryTab::video: return clipboardEntryKindForUrl(url) == ClipboardEntryKind::video;
    case ClipboardHistoryTab::playlist: return clipboardEntryKindForUrl(url) == ClipboardEntryKind::playlist;
    case ClipboardHistoryTab::channel: return clipboardEntryKindForUrl(url) == ClipboardEntryKind::channel;
    }
    return false;
}

// Fixed, untranslated names; the constructor builds the chips' object names from them, so changing
// one changes how that chip is found.
QString clipboardHistoryTabName(ClipboardHistoryTab tab)
{
    switch (tab) {
    case ClipboardHistoryTab::all: return QStringLiteral("all");
    case ClipboardHistoryTab::video: return QStringLiteral("video");
    case ClipboardHistoryTab::playlist: return QStringLiteral("playlist");
    case ClipboardHistoryTab::channel: return QStringLiteral("channel");
    }
    return {};
}

// Each entry is counted once under its kind, using the same classification as the tab filter, so a
// chip's number agrees with the rows its tab shows. Five entries with two playlists and one
// channel give 5, 2, 2 and 1 in the order of the tabs.
ClipboardTabCounts ClipboardTabCounts::from(const QList<CacheEntry>& entries)
{
    ClipboardTabCounts counts;
    counts.all = int(entries.size());
    for (const CacheEntry& entry : entries) {
        switch (clipboardEntryKindForUrl(entry.videoInfo.url)) {
        case ClipboardEntryKind::video: ++counts.video; break;
        case ClipboardEntryKind::playlist: ++counts.playlist; break;
        case ClipboardEntryKind::channel: ++counts.channel; break;
        }
    }
    return counts;
}

int ClipboardTabCounts::of(ClipboardHistoryTab tab) const
{
    switch (tab) {
    case ClipboardHistoryTab::all: return all;
    case ClipboardHistoryTab::video: return video;
    case ClipboardHistoryTab::playlist: return playlist;
    case ClipboardHistoryTab::channel: return channel;
    }
    return 0;
}

// Builds every part once; afterwards render() only updates them, apart from the rows, which are
// made anew. The sources and callbacks may each be missing, and are tested before use.
ExtractionHistoryDrawer::ExtractionHistoryDrawer(ExtractionHistoryDrawerSources sources,
                                                 ExtractionHistoryDrawerCallbacks callbacks, QWidget* parent)
    : QWidget(parent), m_sources(std::move(sources)), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("clipboard_radar_drawer_content"));
    setAccessibleName(l10n(QStringLiteral("home.clipboardRadar")));
    setAutoFillBackground(true);
    // Must be read before buildHeader(), which starts the radar switch from this value.
    m_autoDetection = m_sources.autoClipboardDetection && m_sources.autoClipboardDetection();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    const bool keep = m_sources.keepAfterDownload && m_sources.keepAfterDownload->state();
    m_keepTile = new BrandSwitchListTile(
        keep,
        [this](bool value) {
            if (m_sources.keepAfterDownload)
                m_sources.keepAfterDownload->setKeepAfterDownload(value);
        },
        l10n(QStringLiteral("extractionHistory.keepAfterDownload")),
        l10n(QStringLiteral("extractionHistory.keepAfterDownloadDesc")), {}, std::nullopt, true, this);
    m_keepTile->setObjectName(QStringLiteral("clipboard_keep_after_download_switch"));
    m_keepTile->cutTextsToOneLine();
    column->addWidget(m_keepTile);
    // The tile starts from the state read above; this keeps it in step when the setting is changed
    // somewhere else.
    if (m_sources.keepAfterDownload)
        connect(m_sources.keepAfterDownload, &PendingClipboardKeepAfterDownloadNotifier::stateChanged, this,
                [this](bool on) { m_keepTile->setValue(on); });

    m_tabRow = new QWidget(this);
    // The current tab's chip stands out.
    m_tabRow->setStyleSheet(QStringLiteral("QPushButton:checked { background: palette(highlight); color: palette(highlighted-text); }"));
    auto* chips = new QHBoxLayout(m_tabRow);
    chips->setContentsMargins(12, 6, 12, 6);
    chips->setSpacing(6);
    for (ClipboardHistoryTab tab : kTabs) {
        auto* chip = new QPushButton(m_tabRow);
        chip->setObjectName(QStringLiteral("clipboard_history_tab_") + clipboardHistoryTabName(tab));
        // A checkable button flips itself when clicked, so a click on the current tab would leave
        // it unchecked. selectTab() ends in render(), which sets all chips again and leaves
        // exactly one checked.
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setToolTip(l10n(tabLabelKey(tab)));
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(chip, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        chips->addWidget(chip, 1);
        m_tabChips.insert(int(tab), chip);
    }
    column->addWidget(m_tabRow);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("clipboard_history_empty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    auto* radar = new QLabel(m_empty);
    radar->setAlignment(Qt::AlignCenter);
    radar->setPixmap(AppIcon::icon(QStringLiteral("radar"), palette().color(QPalette::PlaceholderText), 40).pixmap(40, 40));
    emptyColumn->addWidget(radar);
    auto* emptyTitle = plainLabel(l10n(QStringLiteral("extractionHistory.empty")), m_empty);
    emptyTitle->setAlignment(Qt::AlignCenter);
    QFont bold = emptyTitle->font();
    bold.setWeight(QFont::DemiBold);
    emptyTitle->setFont(bold);
    emptyColumn->addWidget(emptyTitle);
    auto* emptyText = wrappedPlainLabel(l10n(QStringLiteral("extractionHistory.emptySubtitle")), m_empty);
    emptyText->setObjectName(QStringLiteral("clipboard_history_empty_text"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    column->addWidget(m_empty, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("clipboard_history_list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_rowsHost = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // This stretch stays the last item for good. It pushes a short list to the top, and
    // rebuildRows() inserts in front of it.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsHost);
    column->addWidget(m_scroll, 1);

    column->addWidget(buildBulkBar());
    // Comes last because render() touches the chips, the empty page, the list and the bulk bar
    // without checking that they exist.
    render();
}

ExtractionHistoryDrawer::~ExtractionHistoryDrawer() = default;

QWidget* ExtractionHistoryDrawer::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("clipboard_history_header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 10, 8, 6);
    row->setSpacing(8);
    auto* icon = new QLabel(header);
    icon->setPixmap(AppIcon::icon(QStringLiteral("radar"), palette().color(QPalette::Highlight), 22).pixmap(22, 22));
    row->addWidget(icon);
    auto* title = plainLabel(l10n(QStringLiteral("home.clipboardRadar")), header);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    // A font whose size was set in pixels reports -1 as its point size, and then the pixel size is
    // scaled instead: 16 pixels become 18, the fraction being cut.
    if (bold.pointSizeF() > 0)
        bold.setPointSizeF(bold.pointSizeF() * 1.15);
    else
        bold.setPixelSize(int(bold.pixelSize() * 1.15));
    title->setFont(bold);
    row->addWidget(title, 1);
    // The setting is flipped whatever the switch reports; the owner then tells the new value.
    m_radarSwitch = new BrandSwitch(m_autoDetection, [this](bool) {
        if (m_sources.toggleAutoClipboardDetection)
            m_sources.toggleAutoClipboardDetection();
    }, std::nullopt, std::nullopt, header);
    m_radarSwitch->setObjectName(QStringLiteral("clipboard_radar_toggle"));
    m_radarSwitch->setToolTip(l10n(QStringLiteral("settings.autoClipboardDetection")));
    m_radarSwitch->setAccessibleName(l10n(QStringLiteral("settings.autoClipboardDetection")));
    row->addWidget(m_radarSwitch);
    m_clearAll = iconButton(QStringLiteral("cleaning_services"), l10n(QStringLiteral("extractionHistory.clearAllTooltip")), header);
    m_clearAll->setObjectName(QStringLiteral("clipboard_history_clear_all"));
    connect(m_clearAll, &QPushButton::clicked, this, [this] { QCoro::connect(showClearDialog(), this, [] {}); });
    row->addWidget(m_clearAll);
    m_close = iconButton(QStringLiteral("close_rounded"), l10n(QStringLiteral("extractionHistory.closeTooltip")), header);
    m_close->setObjectName(QStringLiteral("clipboard_history_close"));
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    });
    row->addWidget(m_close);
    return header;
}

// Has two faces that render() switches between: with nothing selected it offers to download all
// visible entries, with a selection it shows the delete and download buttons for that selection.
QWidget* ExtractionHistoryDrawer::buildBulkBar()
{
    m_bulkBar = new QWidget(this);
    m_bulkBar->setObjectName(QStringLiteral("clipboard_history_bulk_bar"));
    auto* column = new QVBoxLayout(m_bulkBar);
    column->setContentsMargins(12, 6, 12, 8);
    column->setSpacing(4);
    auto* first = new QHBoxLayout;
    m_selectAll = new QCheckBox(m_bulkBar);
    m_selectAll->setObjectName(QStringLiteral("clipboard_select_all_visible"));
    // The third state is there for display, when some but not all visible entries are selected.
    m_selectAll->setTristate(true);
    m_selectAll->setAccessibleName(l10n(QStringLiteral("extractionHistory.selectAll")));
    // The box's own next state is not used: all selected deselects, anything else selects all.
    connect(m_selectAll, &QCheckBox::clicked, this, [this] {
        // Decided from the entries as they are at the click. With two of three selected the click
        // selects the third; with three of three it clears them.
        const QList<CacheEntry> visible = visibleEntries();
        const bool all = !visible.isEmpty() && selectedEntries().size() == visible.size();
        setVisibleSelection(visible, !all);
    });
    first->addWidget(m_selectAll);
    m_selectLabel = plainLabel(QString(), m_bulkBar);
    m_selectLabel->setObjectName(QStringLiteral("clipboard_select_label"));
    first->addWidget(m_selectLabel, 1);
    m_clearSelection = new QPushButton(l10n(QStringLiteral("extractionHistory.clearSelection")), m_bulkBar);
    m_clearSelection->setObjectName(QStringLiteral("clipboard_clear_selection"));
    m_clearSelection->setFlat(true);
    m_clearSelection->setAutoDefault(false);
    connect(m_clearSelection, &QPushButton::clicked, this, [this] {
        m_selection.clear();
        render();
    });
    first->addWidget(m_clearSelection);
    m_downloadAll = new QPushButton(AppIcon::icon(QStringLiteral("download"), palette().color(QPalette::ButtonText), 18),
                                    l10n(QStringLiteral("extractionHistory.downloadAll")), m_bulkBar);
    m_downloadAll->setObjectName(QStringLiteral("clipboard_bulk_download_all"));
    m_downloadAll->setAutoDefault(false);
    // The visible entries are copied into the coroutine at the click, so a later change of tab
    // does not alter what is downloaded.
    connect(m_downloadAll, &QPushButton::clicked, this,
            [this] { QCoro::connect(downloadEntries(visibleEntries()), this, [] {}); });
    first->addWidget(m_downloadAll);
    column->addLayout(first);

    m_selectedActions = new QWidget(m_bulkBar);
    auto* second = new QHBoxLayout(m_selectedActions);
    second->setContentsMargins(0, 0, 0, 0);
    second->addStretch(1);
    auto* remove = new QPushButton(AppIcon::icon(QStringLiteral("delete_outline"), palette().color(QPalette::ButtonText), 18),
                                   l10n(QStringLiteral("extractionHistory.deleteSelected")), m_selectedActions);
    remove->setObjectName(QStringLiteral("clipboard_bulk_delete_selected"));
    remove->setAutoDefault(false);
    connect(remove, &QPushButton::clicked, this,
            [this] { QCoro::connect(deleteEntries(selectedEntries()), this, [] {}); });
    second->addWidget(remove);
    auto* downloadSelected =
        new QPushButton(AppIcon::icon(QStringLiteral("download_done"), palette().color(QPalette::ButtonText), 18),
                        l10n(QStringLiteral("extractionHistory.downloadSelected")), m_selectedActions);
    downloadSelected->setObjectName(QStringLiteral("clipboard_bulk_download_selected"));
    downloadSelected->setAutoDefault(false);
    connect(downloadSelected, &QPushButton::clicked, this,
            [this] { QCoro::connect(downloadEntries(selectedEntries()), this, [] {}); });
    second->addWidget(downloadSelected);
    column->addWidget(m_selectedActions);
    return m_bulkBar;
}

// The signal tells only of later changes, so the present state is taken over directly as well. The
// connection ends when either object is destroyed.
void ExtractionHistoryDrawer::followPending(PendingExtractionHistory& pending)
{
    connect(&pending, &PendingExtractionHistory::stateChanged, this,
            [this](const QList<CacheEntry>& entries) { setPendingEntries(entries); });
    setPendingEntries(pending.state());
}

// Replaces the whole list. Tab and selection stay as they are, so a link that was selected and is
// still listed remains selected.
void ExtractionHistoryDrawer::setPendingEntries(const QList<CacheEntry>& entries)
{
    m_pending = entries;
    render();
}

void ExtractionHistoryDrawer::setAutoClipboardDetection(bool on)
{
    m_autoDetection = on;
    m_radarSwitch->setValue(on);
}

void ExtractionHistoryDrawer::selectTab(ClipboardHistoryTab tab)
{
    // Also a tap on the current tab empties the selection.
    m_tab = tab;
    m_selection.clear();
    render();
}

// Keeps the order of the pending list. Everything shown or counted in the rows and the bulk bar
// starts from this filter.
QList<CacheEntry> ExtractionHistoryDrawer::visibleEntries() const
{
    QList<CacheEntry> visible;
    for (const CacheEntry& entry : std::as_const(m_pending))
        if (clipboardHistoryTabMatches(m_tab, entry.videoInfo.url))
            visible << entry;
    return visible;
}

// The selection is a set of links, not of entries, so it survives a new list in which the same
// link comes with other details. The result follows the order on screen, not the order of ticking.
QList<CacheEntry> ExtractionHistoryDrawer::selectedEntries() const
{
    // A link whose entry has gone stays in the set but is never counted.
    QList<CacheEntry> selected;
    for (const CacheEntry& entry : visibleEntries())
        if (m_selection.contains(entry.videoInfo.url))
            selected << entry;
    return selected;
}

void ExtractionHistoryDrawer::toggleSelection(const CacheEntry& entry, bool value)
{
    const QString& url = entry.videoInfo.url;
    // A blank link cannot serve as a key and is never selected. The render() call is still needed,
    // because the checkbox has already ticked itself and must be set back.
    if (url.trimmed().isEmpty()) {
        render();
        return;
    }
    if (value)
        m_selection.insert(url);
    else
        m_selection.remove(url);
    render();
}

// Touches only the links it is given and renders once at the end rather than once per entry.
void ExtractionHistoryDrawer::setVisibleSelection(const QList<CacheEntry>& entries, bool select)
{
    for (const CacheEntry& entry : entries) {
        const QString& url = entry.videoInfo.url;
        if (url.trimmed().isEmpty())
            continue;
        if (select)
            m_selection.insert(url);
        else
            m_selection.remove(url);
    }
    render();
}

// Brings every widget in line with the current state and changes none of that state itself, so it
// may be called at any time after construction, also when nothing has changed.
void ExtractionHistoryDrawer::render()
{
    const bool anyPending = !m_pending.isEmpty();
    m_clearAll->setVisible(anyPending);
    m_tabRow->setVisible(anyPending);
    const ClipboardTabCounts counts = ClipboardTabCounts::from(m_pending);
    for (ClipboardHistoryTab tab : kTabs) {
        QPushButton* chip = m_tabChips.value(int(tab));
        // The numbers cover the whole pending list, so they do not change when another tab is
        // chosen.
        chip->setText(l10n(tabLabelKey(tab)) + QStringLiteral("  ") + QString::number(counts.of(tab)));
        chip->setChecked(tab == m_tab);
    }

    const QList<CacheEntry> visible = visibleEntries();
    // Rows are rebuilt only when the visible entries differ from those last built. A tick
    // therefore keeps the row widgets, and with them a swipe or a deletion in progress.
    if (visible != m_rowsShown)
        rebuildRows(visible);
    m_empty->setVisible(visible.isEmpty());
    m_scroll->setVisible(!visible.isEmpty());
    // The cast holds because rebuildRows() is the only place that fills m_rows and it stores
    // nothing but ClipboardHistoryRow objects.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        static_cast<ClipboardHistoryRow*>(it.value())->setSelected(m_selection.contains(it.key()));

    m_bulkBar->setVisible(!visible.isEmpty());
    const qsizetype selected = selectedEntries().size();
    {
        const QSignalBlocker quiet(m_selectAll);
        // Zero is tested first, so an empty list shows as unchecked although 0 equals its size.
        // With four visible entries, none gives unchecked, one to three partially checked, and
        // four checked.
        m_selectAll->setCheckState(selected == 0 ? Qt::Unchecked
                                                 : (selected == visible.size() ? Qt::Checked : Qt::PartiallyChecked));
    }
    m_selectLabel->setText(selected == 0 ? l10n(QStringLiteral("extractionHistory.selectAll"))
                                         : l10n(QStringLiteral("extractionHistory.selectedCount"),
                                                {{QStringLiteral("count"), QString::number(selected)}}));
    m_clearSelection->setVisible(selected > 0);
    m_downloadAll->setVisible(selected == 0);
    m_selectedActions->setVisible(selected > 0);
}

// Makes a new set of rows with a divider between neighbours. Two entries give row, divider, row
// and the closing stretch, so the layout then holds four items.
void ExtractionHistoryDrawer::rebuildRows(const QList<CacheEntry>& visible)
{
    // The old rows may be inside their own event (a checkbox, a swipe): they go later.
    while (m_rowsLayout->count() > 1) {
        // takeAt() hands over the item but not its widget, so the two are disposed of separately:
        // the item at once, the widget when control is back in the event loop. Hiding and
        // detaching it takes it off the screen in the meantime.
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Must happen along with the removal, as render() would otherwise reach the old rows through
    // this map after they are deleted.
    m_rows.clear();
    int index = 0;
    for (const CacheEntry& entry : visible) {
        if (index > 0) {
            auto* divider = new QFrame(m_rowsHost);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setForegroundRole(QPalette::Mid);
            m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, divider);
            divider->show();
        }
        ClipboardHistoryRow::Actions actions;
        // The entry is captured by copy, since m_pending can be replaced while the row still
        // stands.
        actions.toggle = [this, entry](bool on) { toggleSelection(entry, on); };
        actions.open = [this, info = entry.videoInfo] {
            if (m_callbacks.onOpenItem)
                m_callbacks.onOpenItem(info);
        };
        actions.customize = [this, info = entry.videoInfo] {
            if (m_callbacks.onCustomizeItem)
                m_callbacks.onCustomizeItem(info);
        };
        actions.download = [this, entry] { QCoro::connect(downloadEntries({entry}), this, [] {}); };
        // deleteItem() takes the link by value, so its coroutine does not depend on this lambda
        // staying alive after the row is gone.
        actions.askDelete = [this, url = entry.videoInfo.url] { return deleteItem(url); };
        auto* row = new ClipboardHistoryRow(entry, std::move(actions), m_rowsHost);
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        row->show();
        m_rows.insert(entry.videoInfo.url, row);
        ++index;
    }
    // Remembered for the comparison in render(); if this were left out, each later render would
    // build the rows again.
    m_rowsShown = visible;
}

// Hands the entries to the host and then either keeps them in the history or has them removed,
// depending on the setting. Entries with a blank link are left out, and if none remain nothing
// happens.
QCoro::Task<> ExtractionHistoryDrawer::downloadEntries(QList<CacheEntry> entries)
{
    QList<VideoInfo> infos;
    for (const CacheEntry& entry : entries)
        if (!entry.videoInfo.url.trimmed().isEmpty())
            infos << entry.videoInfo;
    if (infos.isEmpty())
        co_return;
    // Deselected before any waiting, so the bulk bar reacts to the click immediately and does not
    // offer the same selection a second time.
    for (const VideoInfo& info : infos)
        m_selection.remove(info.url);
    render();
    QPointer<ExtractionHistoryDrawer> self(this);
    // All that is needed after the first wait is copied into locals here. The drawer may be closed
    // while the marks are stored, and the hand-off still takes place without touching a member.
    QPointer<ExtractionHistoryNotifier> history(m_sources.history);
    const std::function<void(const QList<VideoInfo>&)> handOff = m_callbacks.onDownloadItems;
    const bool keep = m_sources.keepAfterDownload && m_sources.keepAfterDownload->state();
    if (keep) {
        // Every mark is stored before the host sees the entries, so that they are still listed
        // once their downloads exist.
        for (const VideoInfo& info : infos) {
            // If the notifier disappears part way, the remaining marks are skipped, but the host
            // still receives all the entries.
            if (!history)
                break;
            QCoro::Task<> mark = history->keepItemAfterDownload(info.url);
            co_await mark;
        }
        if (handOff)
            handOff(infos);
        co_return;
    }
    // Without keeping, the host gets the entries first and the links leave the history afterwards.
    if (handOff)
        handOff(infos);
    QStringList urls;
    for (const VideoInfo& info : infos)
        urls << info.url;
    // Tied to the notifier instead of the drawer, so closing the drawer does not cut the removals
    // short.
    if (history)
        QCoro::connect(removeOneAfterAnother(history, urls), history.data(), [] {});
}

// Removes the links in one request with one answer for all of them. Unlike a download, this leaves
// the selection alone until the removal is stored, so after a failure the same entries are still
// ticked for another try.
QCoro::Task<> ExtractionHistoryDrawer::deleteEntries(QList<CacheEntry> entries)
{
    QStringList urls;
    for (const CacheEntry& entry : entries)
        if (!entry.videoInfo.url.trimmed().isEmpty())
            urls << entry.videoInfo.url;
    if (urls.isEmpty() || !m_sources.history)
        co_return;
    QPointer<ExtractionHistoryDrawer> self(this);
    QCoro::Task<bool> remove = m_sources.history->removeItems(urls);
    const bool stored = co_await remove;
    // After the wait the drawer may no longer exist, and neither the message nor the selection can
    // be reached without it.
    if (!self)
        co_return;
    if (!stored) {
        showPersistenceError();
        co_return;
    }
    for (const QString& url : urls)
        m_selection.remove(url);
    render();
}

// Serves the swipe: the row waits for the result and slides back on false. Success is reported
// only once the removal has been stored.
QCoro::Task<bool> ExtractionHistoryDrawer::deleteItem(QString url)
{
    if (!m_sources.history)
        co_return false;
    QPointer<ExtractionHistoryDrawer> self(this);
    QCoro::Task<bool> remove = m_sources.history->removeItem(url);
    const bool stored = co_await remove;
    // With the drawer gone the true outcome is still returned, but nothing is shown or updated.
    if (!self)
        co_return stored;
    if (!stored) {
        showPersistenceError();
        co_return false;
    }
    m_selection.remove(url);
    render();
    co_return true;
}

QCoro::Task<> ExtractionHistoryDrawer::showClearDialog()
{
    // Every tab's entries, not only the visible ones.
    QStringList urls;
    for (const CacheEntry& entry : std::as_const(m_pending))
        if (!entry.videoInfo.url.trimmed().isEmpty())
            urls << entry.videoInfo.url;
    // The dialog is a child of the drawer and also deletes itself on closing, so it can disappear
    // in two ways; it is therefore awaited below through a QPointer.
    auto* dialog = new ClearHistoryDialog(QPointer<ExtractionHistoryNotifier>(m_sources.history), urls,
                                          QPointer<QWidget>(this), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns immediately, so the event loop keeps running and the list can change behind
    // the dialog.
    dialog->open();
    DialogFinished finished{QPointer<QDialog>(dialog)};
    co_await finished;
}

void ExtractionHistoryDrawer::showPersistenceError()
{
    AppSnackBar::error(this, l10n(QStringLiteral("extractionHistory.saveFailed")));
}

void ExtractionHistoryDrawer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The focus is set one turn of the event loop later, when the show event has been dealt with.
    // By then the drawer may be hidden again, hence the second look at the button.
    QPointer<QPushButton> close(m_close);
    QTimer::singleShot(0, this, [close] {
        if (close && close->isVisible())
            close->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace tarvo
