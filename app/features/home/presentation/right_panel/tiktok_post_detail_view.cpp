/*
 * Shows the downloads of one TikTok post as a page with a header, a list and a footer, and keeps
 * one selection in step between the list, the batch bar and the select-all button. The free
 * functions derive the texts, the folder target, the link and the selection state from the
 * downloads alone, without touching the widget. setPost and setSelection store new input and then
 * call rebuild, which redraws the header and footer from m_downloads and m_selection. User actions
 * leave through the callbacks or through selectionChanged, whereas a selection set from outside is
 * not announced back. The selection may hold ids from outside the post, and they have to survive
 * each change made here.
 */
#include "features/home/presentation/right_panel/tiktok_post_detail_view.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "core/theme/app_typography.h"
#include "features/downloads/domain/entities/tiktok_post_output.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {


QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

} // namespace

// Counts the downloads per status and lists the statuses in a fixed order. A single status is set
// against the total, so three completed downloads give the label and "3/3"; with two completed and
// one failed, each label is followed by its own count, failed first. An empty list gives an empty
// string, which summaryText relies on to leave the part out.
QString tikTokPostStatusSummary(const QList<DownloadEntity>& downloads)
{
    // This is both the display order and the filter: a status not listed here would still count in
    // the total but never be named, so a new status has to be added here too.
    static const QList<DownloadStatus> order{DownloadStatus::downloading, DownloadStatus::postProcessing, DownloadStatus::merging,
                                             DownloadStatus::remuxing,    DownloadStatus::converting,     DownloadStatus::queued,
                                             DownloadStatus::pending,     DownloadStatus::waitingForNetwork, DownloadStatus::paused,
                                             DownloadStatus::failed,      DownloadStatus::cancelled,      DownloadStatus::completed};
    QMap<DownloadStatus, int> counts;
    for (const DownloadEntity& d : downloads)
        ++counts[d.status];
    QList<DownloadStatus> present;
    for (DownloadStatus s : order)
        if (counts.value(s) > 0)
            present << s;
    auto label = [](DownloadStatus s) { return l10n(displayLabelKey(s)); };
    if (present.size() == 1)
        return QStringLiteral("%1 %2/%3").arg(label(present.first())).arg(counts.value(present.first())).arg(downloads.size());
    QStringList parts;
    for (DownloadStatus s : present)
        parts << QStringLiteral("%1 %2").arg(label(s)).arg(counts.value(s));
    return parts.join(QStringLiteral(" / "));
}

// Groups by upper-case extension in order of first appearance: "a.jpg", "b.JPG" and "c.mp3" give
// "2 JPG + 1 MP3". The map sorts its keys, so the separate list of types is what keeps the order
// of the post.
QString tikTokPostFormatSummary(const QList<DownloadEntity>& ordered)
{
    QStringList types;
    QMap<QString, int> counts;
    for (const DownloadEntity& d : ordered) {
        const qsizetype dot = d.filename.lastIndexOf(QLatin1Char('.'));
        QString type = dot < 0 ? QString() : d.filename.mid(dot + 1).trimmed().toUpper();
        // Covers both a name without a dot and one that ends in a dot.
        if (type.isEmpty())
            type = QStringLiteral("FILE");
        // Has to be tested before the count goes up, or no type would ever be seen as new.
        if (!counts.contains(type))
            types << type;
        ++counts[type];
    }
    QStringList parts;
    for (const QString& t : types)
        parts << QStringLiteral("%1 %2").arg(counts.value(t)).arg(t);
    return parts.join(QStringLiteral(" + "));
}

// Falls back step by step: the post's own title when it isn't blank, a fixed text when there are
// no downloads, then the first download's title, and last its file name without the extension. The
// empty check must come before first(), which needs an element.
QString tikTokPostTitle(const std::optional<QString>& postTitle, const QList<DownloadEntity>& ordered)
{
    if (postTitle && !postTitle->trimmed().isEmpty())
        return postTitle->trimmed();
    if (ordered.isEmpty())
        return QStringLiteral("TikTok post");
    const DownloadEntity& first = ordered.first();
    return first.title && !first.title->isEmpty() ? *first.title : first.filenameWithoutExtension();
}

std::optional<QString> tikTokPostAuthor(const QList<DownloadEntity>& ordered)
{
    for (const DownloadEntity& d : ordered)
        if (d.uploader && !d.uploader->trimmed().isEmpty())
            return d.uploader->trimmed();
    return std::nullopt;
}

// The first completed download in post order stands for the whole post's folder. Without one, the
// folder button and the menu entry are both disabled.
std::optional<DownloadEntity> tikTokPostFolderTarget(const QList<DownloadEntity>& ordered)
{
    for (const DownloadEntity& d : ordered)
        if (d.status == DownloadStatus::completed)
            return d;
    return std::nullopt;
}

// Takes the first link found going download by download, with the collection link ahead of the
// browser link within each. A browser link on the first download therefore wins over a collection
// link on the second. An empty result disables the copy entry.
QString tikTokPostSourceUrl(const QList<DownloadEntity>& ordered)
{
    for (const DownloadEntity& d : ordered) {
        const QString collection = d.sourceCollectionUrl.value_or(QString()).trimmed();
        if (!collection.isEmpty())
            return collection;
        const QString browser = d.browserUrl().trimmed();
        if (!browser.isEmpty())
            return browser;
    }
    return QString();
}

// Looks only at the post's own ids, so a selection made up of other ids counts as none.
TikTokPostSelection tikTokPostSelection(const QList<DownloadEntity>& downloads, const QSet<qint64>& selection)
{
    int selected = 0;
    for (const DownloadEntity& d : downloads)
        selected += selection.contains(d.id) ? 1 : 0;
    // Without the empty check, a post with no downloads would compare 0 with 0 and count as fully
    // selected.
    if (!downloads.isEmpty() && selected == downloads.size())
        return TikTokPostSelection::all;
    return selected > 0 ? TikTokPostSelection::some : TikTokPostSelection::none;
}

// Clears the post's ids only when all of them are selected, and otherwise completes them. For a
// post with ids 1 and 2, the selection {2, 9} becomes {1, 2, 9}, and a second call leaves {9}.
QSet<qint64> toggleTikTokPostSelection(const QList<DownloadEntity>& downloads, const QSet<qint64>& selection)
{
    QSet<qint64> next = selection;
    const bool all = tikTokPostSelection(downloads, selection) == TikTokPostSelection::all;
    for (const DownloadEntity& d : downloads) {
        if (all)
            next.remove(d.id);
        else
            next.insert(d.id);
    }
    return next;
}

TikTokPostDetailView::TikTokPostDetailView(QString groupKey, std::optional<QString> postTitle, QList<DownloadEntity> members,
                                           Callbacks callbacks, std::optional<QString> backLabel, QWidget* parent)
    : QWidget(parent), m_groupKey(std::move(groupKey)), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("tiktok_post_detail_") + m_groupKey);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* crumbs = new QHBoxLayout();
    crumbs->setContentsMargins(12, 6, 12, 6);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("tiktok_post_detail_back"));
    m_back->setText(backLabel.value_or(l10n(QStringLiteral("home.downloads.historyTab"))));
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onBack)
            m_callbacks.onBack();
    });
    crumbs->addWidget(m_back);
    m_chevron = new QLabel(this);
    pointChevron();
    crumbs->addWidget(m_chevron);
    // The post's name on one line, cut with an ellipsis where the row ends.
    m_crumb = new OneLineLabel(QString(), this);
    m_crumb->setObjectName(QStringLiteral("tiktok_post_detail_crumb"));
    // With an ignored width hint, a long title can't force the panel wider; the label takes the
    // room the row has and cuts its text to fit.
    m_crumb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    crumbs->addWidget(m_crumb, 1);
    column->addLayout(crumbs);
    column->addWidget(divider(this));

    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 8, 12, 8);
    auto* tile = new QLabel(this);
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: black; border-radius: 6px;"));
    tile->setPixmap(AppIcon::icon(QStringLiteral("tiktok"), Qt::white, 28).pixmap(28, 28));
    header->addWidget(tile);
    auto* texts = new QVBoxLayout();
    m_title = new OneLineLabel(QString(), this);
    m_title->setObjectName(QStringLiteral("tiktok_post_detail_title"));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont titleFont = AppTypography::textTheme().titleMedium.font(m_title->font());
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    texts->addWidget(m_title);
    // Up to two lines, the second cut with an ellipsis.
    m_summary = new ElidedLabel(QString(), 2, this);
    m_summary->setObjectName(QStringLiteral("tiktok_post_detail_summary"));
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_summary);
    header->addLayout(texts, 1);
    m_folder = new QToolButton(this);
    m_folder->setObjectName(QStringLiteral("tiktok_post_detail_folder"));
    m_folder->setText(l10n(QStringLiteral("notification.openFolder")));
    m_folder->setIcon(AppIcon::icon(QStringLiteral("folder_open"), palette().color(QPalette::WindowText), 18));
    m_folder->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_folder, &QToolButton::clicked, this, [this] { runMenuAction(QStringLiteral("openFolder")); });
    header->addWidget(m_folder);
    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("tiktok_post_detail_more"));
    m_more->setToolTip(l10n(QStringLiteral("common.more")));
    m_more->setIcon(AppIcon::icon(QStringLiteral("more_vert"), palette().color(QPalette::WindowText), 18));
    connect(m_more, &QToolButton::clicked, this, [this] {
        // The entries are built when the menu opens.
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("tiktok_post_detail_menu"));
        // The menu is a child of this view, so without this a closed menu would stay alive until
        // the view goes, one more for each click.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Each entry 48 high, its icon before its text.
        menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px 0 12px; } QMenu::icon { padding-left: 12px; }"));
        const QColor glyph = palette().color(QPalette::WindowText);
        for (const auto& [id, enabled] : menuEntries()) {
            const bool copy = id == QLatin1String("copyUrl");
            const bool folder = id == QLatin1String("openFolder");
            const QString key = copy     ? QStringLiteral("downloads.copyUrl")
                                : folder ? QStringLiteral("notification.openFolder")
                                         : QStringLiteral("downloads.retryFailed");
            const QString icon = copy ? QStringLiteral("link") : folder ? QStringLiteral("folder_open") : QStringLiteral("refresh");
            QAction* entry = menu->addAction(AppIcon::icon(icon, glyph, 20), l10n(key));
            entry->setObjectName(id);
            entry->setEnabled(enabled);
            // The pair comes from a temporary list that is gone before the user picks an entry, so
            // the handler keeps its own copy of the id.
            const QString chosen = id;
            connect(entry, &QAction::triggered, this, [this, chosen] { runMenuAction(chosen); });
        }
        // popup returns at once, so the post can change while the menu is open. That is why
        // runMenuAction looks up its targets afresh.
        menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    header->addWidget(m_more);
    column->addLayout(header);
    column->addWidget(divider(this));

    m_list = new DownloadsList(this);
    m_list->setObjectName(QStringLiteral("tiktok_post_detail_list"));
    m_list->setScopesPlayback(true);
    column->addWidget(m_list, 1);
    column->addWidget(divider(this));

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("tiktok_post_detail_footer"));
    footer->setMinimumHeight(60);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 8, 12, 8);
    m_count = new QLabel(footer);
    m_count->setTextFormat(Qt::PlainText);
    footerRow->addWidget(m_count);
    // This stretch has factor 0, so it gives way to the bar's factor 1 while the bar shows, and
    // otherwise pushes the select-all button to the far end.
    footerRow->addStretch(0);
    // While one of the post's downloads is selected, the batch actions take the free space.
    m_batch = m_callbacks.makeBatchBar ? m_callbacks.makeBatchBar(footer) : nullptr;
    // The factory is optional and may return null. The gap exists only together with the bar, so
    // code that uses m_batchGap must check m_batch first.
    if (m_batch) {
        m_batch->setObjectName(QStringLiteral("tiktok_post_batch_actions"));
        footerRow->addWidget(m_batch, 1);
        // The layout owns the spacer; the pointer is kept so that rebuild can change its width.
        m_batchGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        footerRow->addItem(m_batchGap);
        connect(m_batch, &BatchOperationsBar::selectionChanged, this, [this](const QSet<qint64>& ids) {
            // Ends the round trip: rebuild hands m_selection back to the bar, and if the bar
            // reports that same set again, nothing more happens.
            if (ids == m_selection)
                return;
            m_selection = ids;
            rebuild();
            Q_EMIT selectionChanged(m_selection);
        });
    }
    m_selectAll = new QToolButton(footer);
    m_selectAll->setObjectName(QStringLiteral("tiktok_post_select_all"));
    m_selectAll->setText(l10n(QStringLiteral("batchOps.selectAll")));
    m_selectAll->setAccessibleName(l10n(QStringLiteral("batchOps.selectAll")));
    m_selectAll->setCheckable(true);
    m_selectAll->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Uses clicked and not toggled, because rebuild calls setChecked, which would emit toggled and
    // run this handler again.
    connect(m_selectAll, &QToolButton::clicked, this, [this] {
        // setSelection emits nothing by itself, so a click has to announce the new selection here.
        setSelection(toggleTikTokPostSelection(m_downloads, m_selection));
        Q_EMIT selectionChanged(m_selection);
    });
    footerRow->addWidget(m_selectAll);
    column->addWidget(footer);

    connect(m_list->model(), &DownloadsListModel::selectionChanged, this, [this](const QSet<qint64>& ids) {
        // The list's own selection holds only the post's ids; the others stay as they were.
        QSet<qint64> next = m_selection;
        // Takes out the post's ids before adding those the list reports, so that deselected rows
        // drop out. With post ids 1 and 2, a selection of {1, 9} and a report of {2}, the result
        // is {2, 9}.
        for (const DownloadEntity& d : std::as_const(m_downloads))
            next.remove(d.id);
        next.unite(ids);
        if (next != m_selection) {
            m_selection = next;
            rebuild();
            Q_EMIT selectionChanged(m_selection);
        }
    });
    // Has to stay last, since it runs rebuild, which uses the labels, buttons, list and batch bar
    // created above.
    setPost(std::move(postTitle), std::move(members));
}

// A lone arrow glyph keeps its shape whatever the label's direction: it is chosen for the reading
// way, from the way back to the post.
void TikTokPostDetailView::pointChevron()
{
    m_chevron->setText(layoutDirection() == Qt::RightToLeft ? QStringLiteral("‹") : QStringLiteral("›"));
}

// Covers a change of reading direction after construction; the first arrow is set in the
// constructor.
void TikTokPostDetailView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        pointChevron();
    QWidget::changeEvent(event);
}

// Replaces the post's content and may be called repeatedly. It doesn't clear m_selection itself,
// so the id of a download that has left the post is from then on treated like any other outside
// id.
void TikTokPostDetailView::setPost(std::optional<QString> postTitle, QList<DownloadEntity> members)
{
    m_postTitle = std::move(postTitle);
    // The order set here matters beyond the list: the title, author, folder target and link each
    // come from the first download that fits.
    m_downloads = orderTikTokPostDownloads(members);
    m_list->setItems(std::nullopt);
    m_list->setLiveGrouping(std::nullopt, false);
    m_list->setDownloads(m_downloads);
    rebuild();
    scheduleThumbnailBackfill();
}

// For a selection that comes from outside: it redraws but does not emit selectionChanged, so an
// owner that passes its selection in gets no echo.
void TikTokPostDetailView::setSelection(const QSet<qint64>& selection)
{
    m_selection = selection;
    rebuild();
}

QString TikTokPostDetailView::titleText() const { return tikTokPostTitle(m_postTitle, m_downloads); }

// Joins author, formats and statuses, skipping what is empty, as in "anna / 2 JPG + 1 MP3 /
// Completed 3/3". Several statuses use the same separator among themselves.
QString TikTokPostDetailView::summaryText() const
{
    QStringList parts;
    if (const std::optional<QString> author = tikTokPostAuthor(m_downloads))
        parts << *author;
    const QString formats = tikTokPostFormatSummary(m_downloads);
    if (!formats.isEmpty())
        parts << formats;
    const QString statuses = tikTokPostStatusSummary(m_downloads);
    if (!statuses.isEmpty())
        parts << statuses;
    return parts.join(QStringLiteral(" / "));
}

// Each pair is an action id and whether it is enabled. Copy and open folder are listed even when
// they can't run, while retry appears only if a download has failed. The ids must match those
// runMenuAction compares with.
QList<std::pair<QString, bool>> TikTokPostDetailView::menuEntries() const
{
    QList<std::pair<QString, bool>> entries{{QStringLiteral("copyUrl"), !tikTokPostSourceUrl(m_downloads).isEmpty()},
                                            {QStringLiteral("openFolder"), tikTokPostFolderTarget(m_downloads).has_value()}};
    const bool anyFailed = std::any_of(m_downloads.cbegin(), m_downloads.cend(),
                                       [](const DownloadEntity& d) { return d.status == DownloadStatus::failed; });
    if (anyFailed)
        entries << std::pair<QString, bool>{QStringLiteral("retryFailed"), true};
    return entries;
}

// Serves both the menu entries and the header's folder button. An unknown id, a missing callback
// or a missing target does nothing.
void TikTokPostDetailView::runMenuAction(const QString& id)
{
    if (id == QLatin1String("copyUrl")) {
        const QString url = tikTokPostSourceUrl(m_downloads);
        if (url.isEmpty() || !m_callbacks.copyUrl)
            return;
        QPointer<TikTokPostDetailView> self(this);
        // The copy finishes later, possibly after the view is gone, so the handler checks the
        // guarded pointer before it uses the view as the place for the message.
        QCoro::connect(m_callbacks.copyUrl(url), this, [self](bool copied) {
            if (!self)
                return;
            if (copied)
                AppSnackBar::success(self, l10n(QStringLiteral("downloads.urlCopied")));
            else
                AppSnackBar::error(self, l10n(QStringLiteral("downloads.failedToCopyUrl"), {{QStringLiteral("error"), l10n(QStringLiteral("trdmUi.dynamic.clipboardUnavailable"))}}));
        });
    } else if (id == QLatin1String("openFolder")) {
        if (const std::optional<DownloadEntity> target = tikTokPostFolderTarget(m_downloads); target && m_callbacks.openFolder)
            m_callbacks.openFolder(*target);
    } else if (id == QLatin1String("retryFailed") && m_callbacks.retry) {
        // Reads the statuses at the moment of the click, so a download that has stopped being
        // failed since the menu opened is not retried.
        for (const DownloadEntity& d : std::as_const(m_downloads))
            if (d.status == DownloadStatus::failed)
                m_callbacks.retry(d.id);
    }
}

// Call this after any change to m_downloads or m_selection. It emits no selectionChanged of its
// own, which leaves each caller to decide whether the change is announced.
void TikTokPostDetailView::rebuild()
{
    const QString title = titleText();
    m_crumb->setFullText(title);
    m_title->setFullText(title);
    m_summary->setFullText(summaryText());
    m_folder->setEnabled(tikTokPostFolderTarget(m_downloads).has_value());
    m_count->setText(AppLocalizations::tiktokFilesFromSelection(m_downloads.size()));
    const TikTokPostSelection state = tikTokPostSelection(m_downloads, m_selection);
    // Overrides the check mark the button flipped by itself on the click. A partial selection
    // counts as unchecked, and only the icon tells it from none.
    m_selectAll->setChecked(state == TikTokPostSelection::all);
    m_selectAll->setIcon(AppIcon::icon(state == TikTokPostSelection::all    ? QStringLiteral("check_box")
                                       : state == TikTokPostSelection::some ? QStringLiteral("indeterminate_check_box")
                                                                            : QStringLiteral("check_box_outline_blank"),
                                       palette().color(QPalette::WindowText), 18));
    // The list knows just the post's rows, so it gets the part of the selection that belongs to
    // them. Comparing it with the full selection would find a difference whenever an outside id is
    // selected.
    QSet<qint64> own;
    for (const DownloadEntity& d : std::as_const(m_downloads))
        if (m_selection.contains(d.id))
            own.insert(d.id);
    if (m_list->model()->selectedIds() != own) {
        const QSignalBlocker quiet(m_list->model());
        m_list->model()->setSelectedIds(own);
    }
    if (m_batch) {
        // Limited to the post: the selection's other ids pass through untouched.
        m_batch->setState(DownloadList(m_downloads), m_selection,
                          m_callbacks.fileMissingIds ? m_callbacks.fileMissingIds() : QSet<qint64>{});
        // Read after setState, so that a change of the bar's visibility made there counts.
        // isHidden tells whether the bar itself is hidden, while isVisible would also be false as
        // long as the window isn't shown, as during construction.
        m_batchGap->changeSize(m_batch->isHidden() ? 0 : 8, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        // A layout doesn't notice a changed spacer by itself; without this the old gap would stay
        // until something else triggers a new layout.
        if (QLayout* row = m_selectAll->parentWidget()->layout())
            row->invalidate();
    }
}

// Waits for the event loop, so the callback never runs inside the constructor or in the middle of
// setPost. The downloads are read when the timer fires, so after two quick calls to setPost both
// runs see the newer post.
void TikTokPostDetailView::scheduleThumbnailBackfill()
{
    QPointer<TikTokPostDetailView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_callbacks.ensureThumbnails)
            return;
        QList<DownloadEntity> photos;
        for (const DownloadEntity& d : self->m_downloads) {
            // Only downloads recognised as a photo of a post and still without a local thumbnail
            // path are asked for; a path of blanks counts as none.
            const std::optional<TikTokPostOutput> output = TikTokPostOutput::fromDownload(d);
            if (output && output->photoIndex && d.localThumbnailPath.value_or(QString()).trimmed().isEmpty())
                photos << d;
        }
        if (!photos.isEmpty())
            self->m_callbacks.ensureThumbnails(photos);
    });
}

} // namespace tarvo
