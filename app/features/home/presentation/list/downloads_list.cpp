#include "features/home/presentation/list/downloads_list.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/desktop_appearance.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/fade_slide.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_execution_row.h"
#include "features/home/presentation/list/download_grid_card.h"
#include "features/home/presentation/list/download_group_card.h"
#include "features/home/presentation/list/download_list_executions.h"
#include "features/home/presentation/list/download_list_grouping.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_provisional_row.h"
#include "features/home/presentation/list/download_row_action_overlay.h"
#include "features/home/presentation/list/download_row_mirroring.h"
#include "features/home/presentation/list/download_thumbnail_store.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QStyleHints>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// The user's text size against the 14-pixel body text the rows are drawn for.
double downloadsListAmbientTextScale()
{
    const QFont font = QApplication::font();
    const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return size > 0 ? size / 14.0 : 1.0;
}

Brightness brightnessOf(const QPalette& palette)
{
    return palette.color(QPalette::Base).lightness() < 128 ? Brightness::dark : Brightness::light;
}

// Keys reach the list while it has focus, before the view would move its own current row.
class KeyFilter : public QObject {
public:
    explicit KeyFilter(DownloadsList* list) : QObject(list), m_list(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->isAutoRepeat())
                return false;
            return m_list->handleKey(key->key(), key->modifiers());
        }
        if (event->type() == QEvent::MouseButtonPress)
            m_list->view()->setFocus(Qt::MouseFocusReason);
        return QObject::eventFilter(watched, event);
    }

private:
    DownloadsList* m_list;
};

// The rows' view, which can keep a little air above its first row and below its last.
class InsetListView : public QListView {
public:
    using QListView::QListView;
    void setInset(int top, int bottom)
    {
        setViewportMargins(0, top, 0, bottom);
        // The air takes the rows' own ground.
        setBackgroundRole(viewport()->backgroundRole());
        setAutoFillBackground(viewport()->autoFillBackground());
    }
};

// The rows' ground. Inside an outer panel it is a card: a 1-pixel border round the list.
class DownloadListPanel : public QWidget {
public:
    using QWidget::QWidget;
    void setOutlined(bool outlined)
    {
        if (outlined == m_outlined)
            return;
        m_outlined = outlined;
        // The border keeps its pixel: the rows stand inside it.
        layout()->setContentsMargins(outlined ? QMargins(1, 1, 1, 1) : QMargins());
        clipBody();
        update();
    }
    bool outlined() const { return m_outlined; }
    // The rows' view and its scrollbar, cut to the list's rounded corners.
    void setClipped(QWidget* body)
    {
        m_body = body;
        body->installEventFilter(this);
        clipBody();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_body && event->type() == QEvent::Resize)
            clipBody();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!m_outlined)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor::fromRgba(installedRole(&AppSemanticColors::border)), 1));
        p.setBrush(Qt::NoBrush);
        const double radius = DownloadListStyle::listCornerRadius();
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    // Each row rounds its own corners, but a row scrolled half out of sight, the view's ground and
    // the scrollbar would still stand square in the list's corners, and inside the card they would
    // cover its rounded border. A mask, unlike a painted cover, leaves scrolling and hover to the
    // view and needs no knowledge of the ground behind the card.
    void clipBody()
    {
        if (!m_body)
            return;
        // Inside the card the rows meet the border's inner edge, one pixel in.
        const double radius = DownloadListStyle::listCornerRadius() - (m_outlined ? 1.0 : 0.0);
        const QRect area = m_body->rect();
        if (radius <= 0 || area.isEmpty()) {
            m_body->clearMask();
            return;
        }
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(area), radius, radius);
        m_body->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    }

    bool m_outlined = false;
    QPointer<QWidget> m_body;
};

// What the list says when it has no rows: a picture, what to do, and the browser to find media in.
// Below a height of 320 it is the compact form: narrower, and its message one line shorter.
class DownloadEmptyStateView : public QWidget {
public:
    explicit DownloadEmptyStateView(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("downloads-empty-state"));
        m_icon = new QLabel(this);
        m_icon->setObjectName(QStringLiteral("downloads-empty-icon"));
        m_icon->setAlignment(Qt::AlignCenter);
        m_title = new QLabel(l10n(QStringLiteral("downloads.emptyTitle")), this);
        m_title->setObjectName(QStringLiteral("downloads-empty-title"));
        m_title->setAlignment(Qt::AlignCenter);
        m_title->setWordWrap(true);
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        m_subtitle = new ElidedLabel(l10n(QStringLiteral("downloads.emptySubtitle")), 3, this);
        m_subtitle->setObjectName(QStringLiteral("downloads-empty-subtitle"));
        m_subtitle->setAlignment(Qt::AlignCenter);
        m_browser = new QPushButton(l10n(QStringLiteral("downloads.emptyOpenBrowserAction")), this);
        m_browser->setObjectName(QStringLiteral("downloads-empty-open-browser"));
        m_browser->hide();
        connect(m_browser, &QPushButton::clicked, this, [this] {
            if (m_openBrowser)
                m_openBrowser();
        });
        // The block keeps its own width: a wrapped label asks for little when centred, and its
        // height is measured at the width it is given so that no line is cut.
        m_block = new QWidget(this);
        auto* block = new QVBoxLayout(m_block);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(8);
        m_icon->setParent(m_block);
        m_title->setParent(m_block);
        m_subtitle->setParent(m_block);
        m_browser->setParent(m_block);
        block->addWidget(m_icon);
        block->addWidget(m_title);
        block->addWidget(m_subtitle);
        block->addSpacing(4);
        block->addWidget(m_browser, 0, Qt::AlignHCenter);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        row->addWidget(m_block, 100);
        row->addStretch(1);
        m_column = new QVBoxLayout(this);
        m_column->addStretch(26);
        m_column->addLayout(row);
        m_column->addStretch(74);
        applyForm();
    }

    void setOpenBrowser(std::function<void()> open)
    {
        m_openBrowser = std::move(open);
        m_browser->setVisible(bool(m_openBrowser));
    }
    bool compact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if ((height() < 320) != m_compact)
            applyForm();
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            paintIcon();
    }

private:
    void applyForm()
    {
        m_compact = height() > 0 && height() < 320;
        m_block->setMaximumWidth(m_compact ? 440 : 520);
        m_subtitle->setMaxLines(m_compact ? 2 : 3);
        // Compact: centred; otherwise a little above the middle.
        m_column->setStretch(0, m_compact ? 1 : 26);
        m_column->setStretch(2, m_compact ? 1 : 74);
        paintIcon();
    }
    void paintIcon()
    {
        const int size = m_compact ? 40 : 56;
        QColor tint = palette().color(QPalette::WindowText);
        tint.setAlphaF(0.6);
        m_icon->setPixmap(AppIcon::icon(QStringLiteral("download_for_offline"), tint, size).pixmap(size, size));
        m_browser->setIcon(AppIcon::icon(QStringLiteral("public"), m_browser->palette().color(QPalette::ButtonText), 18));
    }

    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    QPushButton* m_browser = nullptr;
    QWidget* m_block = nullptr;
    QVBoxLayout* m_column = nullptr;
    std::function<void()> m_openBrowser;
    bool m_compact = false;
};

} // namespace

// ---- delegate

double DownloadRowMotion::drawn(const QString& key, double target, int durationMs)
{
    target = std::isfinite(target) ? std::clamp(target, 0.0, 1.0) : 0.0;
    const auto found = m_rows.find(key);
    if (found == m_rows.end()) {
        if (m_rows.size() >= 4000)
            m_rows.clear();
        m_rows.insert(key, Motion{target, target, {}});
        return target;
    }
    Motion& motion = *found;
    if (motion.target == target)
        return motion.value;
    motion.target = target;
    const int ms = AppTransitions::durationMs(durationMs);
    if (motion.animation)
        motion.animation->stop();
    if (ms <= 0) {
        motion.value = target;
        return target;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(motion.value);
    animation->setEndValue(target);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, key, animation](const QVariant& v) {
        const auto row = m_rows.find(key);
        if (row == m_rows.end() || row->animation != animation)
            return;
        row->value = v.toDouble();
        Q_EMIT frame();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, key, animation] {
        if (const auto row = m_rows.find(key); row != m_rows.end() && row->animation == animation)
            row->value = row->target;
        Q_EMIT frame();
    });
    motion.animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return motion.value;
}

bool DownloadRowMotion::moving() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Motion& m) { return m.animation; });
}

DownloadRowDelegate::DownloadRowDelegate(DownloadsListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_thumbnails(new DownloadThumbnailStore(this)),
      m_motion(new DownloadRowMotion(this))
{
    connect(m_thumbnails, &DownloadThumbnailStore::ready, this, &DownloadRowDelegate::thumbnailReady);
    connect(m_motion, &DownloadRowMotion::frame, this, &DownloadRowDelegate::thumbnailReady);
}

DownloadRowState DownloadRowDelegate::stateFor(const QStyleOptionViewItem& option, int row) const
{
    DownloadRowState state;
    state.brightness = brightnessOf(option.palette);
    state.compact = m_compact;
    state.direction = option.direction;
    state.selectionMode = m_model->selectionMode();
    state.hovered = option.state.testFlag(QStyle::State_MouseOver);
    state.lastRow = row == m_model->rowCount() - 1;
    state.executionActions = m_executionActions;
    state.executionRetry = m_executionRetry;
    state.spinAngle = m_spinAngle;
    state.shimmerPhase = m_shimmerPhase;
    state.textScale = downloadsListAmbientTextScale();
    state.gridTextScale = downloadGridTextScale(QApplication::font());
    const DownloadListItem& item = m_model->itemAt(row);
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
        state.signingIn = m_model->isExecutionSigningIn(execution->session->id);
    if (const auto* single = std::get_if<SingleItem>(&item)) {
        state.selected = m_model->selectedIds().contains(single->download().id);
        if (m_selectionTurning)
            if (const auto turning = m_selectionTurning->constFind(single->download().id); turning != m_selectionTurning->constEnd())
                state.selectionMarked = *turning ? m_selectionTurn : 1.0 - m_selectionTurn;
        if (m_recovery)
            if (const auto attempt = m_recovery->value().constFind(single->download().id); attempt != m_recovery->value().constEnd())
                state.recoveryAttempt = *attempt;
        state.fileMissing = m_model->isFileMissing(single->download().id);
        state.studioAction = m_studioOffer && !state.fileMissing && single->download().status == DownloadStatus::completed
                             && m_studioOffer(single->download());
    } else if (const std::optional<GroupedItem> group = groupOfListItem(item)) {
        state.fileMissing = std::any_of(group->downloads.begin(), group->downloads.end(),
                                        [this](const DownloadEntity& d) { return m_model->isFileMissing(d.id); });
    }
    state.focused = m_model->isFocusedRow(row);
    if (const auto* single = std::get_if<SingleItem>(&item); single && m_railTurning)
        if (const auto turning = m_railTurning->constFind(single->download().id); turning != m_railTurning->constEnd())
            state.railColour = HoverBlend::mix(turning->first, turning->second, m_railTurn);
    if (state.focused && m_focusRing < 1.0)
        state.focusRing = m_focusRing;
    if (!m_gridCell && m_playRow && m_playShown > 0 && m_model->keyAt(row) == *m_playRow)
        state.playMark = m_playShown;
    else if (!m_gridCell && m_playRow)
        state.playMark = 0.0;
    if (const std::optional<QString> address = downloadListItemThumbnail(item)) {
        const DownloadListRowGeometry geometry{state.compact, state.brand};
        const QSize box = m_gridCell ? QSize(option.rect.width(), option.rect.width() * 9 / 16)
                                     : QSize(geometry.thumbnailWidth(), geometry.thumbnailHeight());
        const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        state.thumbnail = m_thumbnails->image(*address, box, dpr);
        // A local picture gone from the disk, or a still that did not load, gives way to the
        // remote thumbnail address of the download, group or execution.
        if (state.thumbnail.isNull() && m_thumbnails->failed(*address))
            if (const std::optional<QString> remote = downloadListItemThumbnailFallback(item); remote && *remote != *address)
                state.thumbnail = m_thumbnails->image(*remote, box, dpr);
    }
    if (const std::optional<QString> icon = downloadListItemSiteIcon(item, isGrid()))
        state.sourceIcon = m_thumbnails->siteIcon(*icon, option.widget ? option.widget->devicePixelRatioF() : 1.0);
    if (!m_gridCell) {
        const DownloadListRowGeometry geometry{state.compact, state.brand};
        const QSize box(geometry.thumbnailWidth() - 8, geometry.thumbnailHeight() - 5);
        const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        for (const auto& [address, fallback] : downloadListItemBackThumbnails(item)) {
            QImage picture = address.isEmpty() ? QImage() : m_thumbnails->image(address, box, dpr);
            if (picture.isNull() && !fallback.isEmpty() && fallback != address && (address.isEmpty() || m_thumbnails->failed(address)))
                picture = m_thumbnails->image(fallback, box, dpr);
            state.backThumbnails.append(picture);
        }
    }
    return state;
}

DownloadRowLayout DownloadRowDelegate::layoutFor(const QRectF& rect, const DownloadListItem& item,
                                                const DownloadRowState& state) const
{
    const DownloadRowLayout layout =
        m_gridCell ? DownloadGridCardPainter::layout(rect, item, state) : DownloadRowPainter::layout(rect, item, state);
    return state.direction == Qt::RightToLeft ? mirroredRowLayout(layout, rect) : layout;
}

void DownloadRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    DownloadRowState state = stateFor(option, index.row());
    {
        const DownloadListItem& shown = m_model->liveItem(index.row());
        const QString identity = downloadListItemIdentity(shown);
        if (m_gridCell) {
            // A download's tile changes its border in 200 ms, a group's in 300; the more button and
            // a download's selection box fade in 150.
            const int border = std::holds_alternative<SingleItem>(shown) ? 200 : 300;
            state.hoverLevel = m_motion->drawn(QStringLiteral("hover:") + identity, state.hovered ? 1 : 0, border);
            state.focusLevel = m_motion->drawn(QStringLiteral("focus:") + identity, state.focused ? 1 : 0, border);
            state.moreLevel = m_motion->drawn(QStringLiteral("more:") + identity, state.hovered ? 1 : 0, 150);
            if (const auto* single = std::get_if<SingleItem>(&shown)) {
                state.selectionLevel = m_motion->drawn(QStringLiteral("select:") + identity,
                                                       state.hovered || state.selected || state.focused ? 1 : 0, 150);
                state.cancelledLevel = m_motion->drawn(QStringLiteral("cancelled:") + identity,
                                                       single->download().status == DownloadStatus::cancelled ? 1 : 0, 200);
            }
        } else {
            state.focusLevel = m_motion->drawn(QStringLiteral("focus:") + identity, state.focused ? 1 : 0, 200);
            std::optional<double> target;
            if (const auto* single = std::get_if<SingleItem>(&shown))
                target = determinateDownloadProgress(single->download());
            else if (const std::optional<GroupedItem> group = groupOfListItem(shown); group && !(group->session && group->session->isActive))
                target = aggregateDeterminateDownloadProgress(group->downloads);
            if (target)
                state.shownProgress = m_motion->drawn(identity, *target);
        }
    }
    if (!m_gridCell && state.hovered && m_pointer) {
        const DownloadRowLayout hovered = layoutFor(option.rect, m_model->itemAt(index.row()), state);
        state.thumbnailHovered = hovered.thumbnail.contains(*m_pointer);
        state.hoveredPart = DownloadRowPainter::hitTest(hovered, *m_pointer);
    }
    const MirroredRowPainting mirrored(*painter, option.rect, state.direction == Qt::RightToLeft);
    if (m_gridCell)
        DownloadGridCardPainter::paint(*painter, option.rect, m_model->liveItem(index.row()), state);
    else
        DownloadRowPainter::paint(*painter, option.rect, m_model->liveItem(index.row()), state);
    // The table brand draws its rows as one table: each row framed left, right and below, the
    // first one also above, whatever kind of row it is.
    if (!m_gridCell && DownloadListStyle::usesTableFrame(state.brand)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(DownloadListStyle::tableFrameBorder(state.brightness), 1));
        const QRect r = option.rect;
        painter->drawLine(r.left(), r.top(), r.left(), r.bottom());
        painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        if (index.row() == 0)
            painter->drawLine(r.left(), r.top(), r.right(), r.top());
        painter->restore();
    }
}

QSize DownloadRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    if (m_gridCell)
        return *m_gridCell;
    DownloadRowState state;
    state.compact = m_compact;
    return QSize(400, DownloadRowPainter::rowHeight(state));
}

bool DownloadRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
        Q_EMIT contextMenuRequested(index.row(), mouse->globalPosition().toPoint());
        return true;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The view hands a click over without the hover it paints: the row under the pointer is hit as
    // it is drawn, with the parts that show only under the pointer (a tile's more button).
    QStyleOptionViewItem under = option;
    if (option.rect.contains(mouse->position().toPoint()))
        under.state |= QStyle::State_MouseOver;
    const DownloadRowLayout layout = layoutFor(under.rect, m_model->itemAt(index.row()), stateFor(under, index.row()));
    const DownloadRowPart part = DownloadRowPainter::hitTest(layout, mouse->position());
    if (part == DownloadRowPart::none)
        return false;
    QPointF global = mouse->globalPosition();
    if (part == DownloadRowPart::more && layout.more.isValid()) {
        // The menu hangs from its button, not from where the pointer happened to press it: a
        // tile's from the button's bottom centre, a row's from its bottom start corner.
        const QRectF& button = layout.more;
        const QPointF anchor = m_gridCell ? QPointF(button.center().x(), button.bottom())
                               : under.direction == Qt::RightToLeft ? button.bottomRight()
                                                                   : button.bottomLeft();
        global = anchor + (mouse->globalPosition() - mouse->position());
    }
    Q_EMIT partClicked(index.row(), part, global.toPoint());
    return true;
}

QString DownloadRowDelegate::partLabel(const DownloadListItem& item, const DownloadRowLayout& layout,
                                       DownloadRowPart part) const
{
    const auto* single = std::get_if<SingleItem>(&item);
    switch (part) {
    case DownloadRowPart::primaryAction:
        if (single)
            return DownloadRowPainter::primaryActionLabel(layout.primary, single->download());
        if (std::holds_alternative<PlaylistExecutionListItem>(item))
            return l10n(layout.primary == DownloadPrimaryAction::startNow ? QStringLiteral("qualityDialog.chooseDownloadOptions")
                                                                          : QStringLiteral("common.retry"));
        if (provisionalRowContentOf(item))
            return l10n(m_gridCell ? QStringLiteral("downloads.cancel") : QStringLiteral("common.cancel"));
        return groupedPrimaryActionLabel(layout.groupPrimary);
    case DownloadRowPart::openTarget: return l10n(QStringLiteral("playlistExecution.open"));
    case DownloadRowPart::stopAndSave: return l10n(QStringLiteral("contextMenu.stopAndSave"));
    case DownloadRowPart::studio: return l10n(QStringLiteral("navigation.converter"));
    case DownloadRowPart::openFolder: return l10n(QStringLiteral("contextMenu.showInFolder"));
    case DownloadRowPart::more: return l10n(QStringLiteral("common.more"));
    case DownloadRowPart::selection: {
        // Which download the box selects: a tile names it by its shown title, a row by its title
        // or else its file name.
        QString label = l10n(QStringLiteral("home.selectDownload"));
        if (single) {
            const DownloadEntity& d = single->download();
            label += QStringLiteral(": ") + (m_gridCell ? downloadRowDisplayTitle(d) : d.title.value_or(d.filenameWithoutExtension()));
        }
        return label;
    }
    case DownloadRowPart::thumbnail:
        if (single && layout.openThumbnail.isValid()) {
            const QString& file = single->download().filename;
            return l10n(FileUtils::isImageFile(file)   ? QStringLiteral("downloads.viewAll")
                        : FileUtils::isAudioFile(file) ? QStringLiteral("downloads.playAudioTooltip")
                                                       : QStringLiteral("downloads.playVideoTooltip"));
        }
        return DownloadRowPainter::titleOf(item);
    default: return DownloadRowPainter::titleOf(item);
    }
}

bool DownloadRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (!event || !view || !index.isValid() || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const DownloadListItem item = m_model->liveItem(index.row());
    const DownloadRowLayout layout = layoutFor(option.rect, item, stateFor(option, index.row()));
    const DownloadRowPart part = DownloadRowPainter::hitTest(layout, event->pos());
    QString tip = partLabel(item, layout, part);
    if (part == DownloadRowPart::row && layout.completedMark.contains(event->pos()))
        tip = l10n(QStringLiteral("downloadStatus.completed"));
    // A single item's detail column explains itself: a failure by its hint.
    if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item);
        execution && !m_gridCell && part == DownloadRowPart::row && layout.statusLane.contains(event->pos())) {
        if (const QString detail = sourceExecutionDetailTooltip(*execution->session, execution->summary); !detail.isEmpty())
            tip = detail;
    }
    // Qt renders markup in tooltips and a title is the site's text: always hand it over as a
    // paragraph of plain text (an escaped text without markup would show its entities).
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), view);
    return true;
}

// ---- list

DownloadsList::DownloadsList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("downloads-list"));
    auto* column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_refresh = new QPushButton(l10n(QStringLiteral("downloads.refresh")), this);
    m_refresh->setObjectName(QStringLiteral("download_history_results_updated"));
    m_refresh->setIcon(AppIcon::icon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText), 18));
    m_refresh->hide();
    column->addWidget(m_refresh, 0, Qt::AlignHCenter);

    // The panel's host keeps the outer insets round it when the list is a card of its own.
    m_panelHost = new QWidget(this);
    m_panelHost->setObjectName(QStringLiteral("downloads-list-panel-host"));
    auto* host = new QVBoxLayout(m_panelHost);
    host->setContentsMargins(0, 0, 0, 0);
    auto* panel = new DownloadListPanel(m_panelHost);
    panel->setObjectName(QStringLiteral("downloads-list-panel"));
    host->addWidget(panel);
    m_panel = panel;
    auto* inside = new QVBoxLayout(panel);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(panel);
    body->setObjectName(QStringLiteral("downloads_list_clip"));
    inside->addWidget(body);
    panel->setClipped(body);
    m_stack = new QStackedLayout(body);
    m_model = new DownloadsListModel(this);
    m_view = new InsetListView(body);
    m_view->setObjectName(QStringLiteral("list_view_scrollable"));
    m_view->setAccessibleName(l10n(QStringLiteral("downloads.title")));
    m_view->setModel(m_model);
    m_delegate = new DownloadRowDelegate(m_model, this);
    m_view->setItemDelegate(m_delegate);
    connect(m_delegate, &DownloadRowDelegate::thumbnailReady, m_view->viewport(), qOverload<>(&QWidget::update));
    // Uniform rows: the view never asks 10,000 rows for their size.
    m_view->setUniformItemSizes(true);
    m_view->setLayoutMode(QListView::SinglePass);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setMouseTracking(true);
    m_view->viewport()->setAttribute(Qt::WA_Hover, true);
    m_view->setFrameShape(QFrame::NoFrame);
    // A little air above the first row and below the last; the table brand's frame meets the edges.
    if (!DownloadListStyle::usesTableFrame())
        static_cast<InsetListView*>(m_view)->setInset(4, 8);
    m_view->installEventFilter(new KeyFilter(this));
    m_view->viewport()->installEventFilter(new KeyFilter(this));
    m_view->viewport()->installEventFilter(this);
    m_stack->addWidget(m_view);

    // A list lower than its empty message scrolls the message instead of cutting it.
    auto* emptyScroll = new QScrollArea(body);
    emptyScroll->setObjectName(QStringLiteral("downloads-empty-scroll"));
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    emptyScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    emptyScroll->viewport()->setAutoFillBackground(false);
    m_emptyMessage = new DownloadEmptyStateView(emptyScroll);
    m_emptyMessage->setAutoFillBackground(false);
    emptyScroll->setWidget(m_emptyMessage);
    m_empty = emptyScroll;
    m_stack->addWidget(m_empty);
    column->addWidget(m_panelHost, 1);

    // A ring without a known end turns and a picture still to come shimmers: one step a frame,
    // only while such a row is shown.
    m_spin = new QTimer(this);
    m_spin->setInterval(33);
    m_motionClock.start();
    m_delegate->setShimmerPhase(DesktopAppearance::instance().animationsDisabled() ? std::nullopt
                                                                                   : std::optional<double>(0.0));
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle - 12 + 360) % 360;
        m_delegate->setSpinAngle(m_spinAngle);
        // The shimmer widgets' period.
        constexpr qint64 shimmerPeriodMs = 1500;
        m_delegate->setShimmerPhase(double(m_motionClock.elapsed() % shimmerPeriodMs) / shimmerPeriodMs);
        m_view->viewport()->update();
    });
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, [this] {
        if (DesktopAppearance::instance().animationsDisabled())
            m_delegate->setShimmerPhase(std::nullopt);
        followSpinningRows();
        m_view->viewport()->update();
    });
    m_scrollEase = new QVariantAnimation(this);
    m_scrollEase->setDuration(200);
    m_scrollEase->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollEase, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        QScrollBar* bar = m_view->verticalScrollBar();
        bar->setValue(std::clamp(value.toInt(), bar->minimum(), bar->maximum()));
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::sliderPressed, m_scrollEase, &QVariantAnimation::stop);
    m_selectionEase = new QVariantAnimation(this);
    m_selectionEase->setDuration(kSelectionCheckboxChangeMs);
    m_selectionEase->setStartValue(0.0);
    m_selectionEase->setEndValue(1.0);
    connect(m_selectionEase, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_delegate->setSelectionTurn(&m_selectionTurning, value.toDouble());
        for (auto id = m_selectionTurning.keyBegin(); id != m_selectionTurning.keyEnd(); ++id)
            if (const int row = m_model->rowOfKey(DownloadListRowKey{*id, QString()}); row >= 0)
                m_view->viewport()->update(m_view->visualRect(m_model->index(row)));
    });
    connect(m_selectionEase, &QAbstractAnimation::finished, this, [this] {
        m_selectionTurning.clear();
        m_delegate->setSelectionTurn(nullptr, 1.0);
    });
    connect(m_model, &DownloadsListModel::selectionChanged, this, &DownloadsList::turnSelectionMarks);
    m_playFade = new QVariantAnimation(this);
    connect(m_playFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_playShown = value.toDouble();
        m_delegate->setPlayMark(m_playRow, m_playShown);
        repaintRowOfKey(m_playRow);
    });
    m_railEase = new QVariantAnimation(this);
    m_railEase->setDuration(200);
    m_railEase->setStartValue(0.0);
    m_railEase->setEndValue(1.0);
    connect(m_railEase, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_delegate->setRailTurn(&m_railTurning, value.toDouble());
        for (auto id = m_railTurning.keyBegin(); id != m_railTurning.keyEnd(); ++id)
            repaintRowOfKey(DownloadListRowKey{*id, QString()});
    });
    connect(m_railEase, &QAbstractAnimation::finished, this, [this] {
        m_railTurning.clear();
        m_delegate->setRailTurn(nullptr, 1.0);
    });
    // A larger text size grows the tiles' title box, so the cells follow the application font
    // (widgets under the application's style sheet are not told of it themselves).
    qApp->installEventFilter(this);
    m_focusFade = new QVariantAnimation(this);
    m_focusFade->setDuration(200);
    m_focusFade->setStartValue(0.0);
    m_focusFade->setEndValue(1.0);
    connect(m_focusFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_delegate->setFocusRing(value.toDouble());
        if (const std::optional<QString>& focused = m_model->focusedIdentity())
            repaintRowOfKey(DownloadListRowKey::fromIdentity(*focused));
    });
    connect(m_model, &DownloadsListModel::focusedIdentityChanged, this, [this](const std::optional<QString>& identity) {
        m_focusFade->stop();
        m_delegate->setFocusRing(1.0);
        if (identity && !DesktopAppearance::instance().animationsDisabled())
            m_focusFade->start();
    });
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(m_longPress, &QTimer::timeout, this, [this] {
        if (m_longPressRow < 0 || m_longPressRow >= m_model->rowCount() ||
            !std::holds_alternative<SingleItem>(m_model->itemAt(m_longPressRow)))
            return;
        m_longPressed = true;
        activatePart(m_longPressRow, DownloadRowPart::selection, m_view->viewport()->mapToGlobal(m_pressPoint));
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] { QCoro::connect(refreshPreservingAnchor(), this, [] {}); });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        checkPaging();
        followSpinningRows();
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkPaging(); });
    connect(m_delegate, &DownloadRowDelegate::partClicked, this, &DownloadsList::activatePart);

    // The focused row's buttons follow its place, its content and the keyboard focus.
    m_rowActions = new DownloadRowActionOverlay(this);
    connect(m_rowActions, &DownloadRowActionOverlay::partActivated, this, &DownloadsList::activatePart);
    auto refreshActions = [this] { m_rowActions->refresh(); };
    connect(m_model, &DownloadsListModel::focusedIdentityChanged, this, refreshActions);
    connect(m_model, &DownloadsListModel::selectionChanged, this, refreshActions);
    connect(m_model, &QAbstractItemModel::modelReset, this, refreshActions);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, refreshActions);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, refreshActions);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, refreshActions);
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        // Progress ticks repaint many rows: only the focused one moves the buttons.
        const std::optional<QString>& focused = m_model->focusedIdentity();
        const int row = focused ? m_model->rowOfIdentity(*focused) : -1;
        if (row >= from.row() && row <= to.row())
            m_rowActions->refresh();
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, refreshActions);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, refreshActions);
    m_view->installEventFilter(this);
    body->installEventFilter(this);
    m_refresh->installEventFilter(this);
    connect(m_delegate, &DownloadRowDelegate::contextMenuRequested, this, [this](int row, QPoint global) {
        // In selection mode a row has no menu; a grid tile keeps its menu.
        if (row >= 0 && row < m_model->rowCount() && (!m_model->selectionMode() || m_delegate->isGrid()))
            Q_EMIT rowContextMenuRequested(m_model->liveItem(row), global);
    });
    connect(m_view, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_delegate->isGrid() && index.isValid() && index.row() < m_model->rowCount() && !m_model->selectionMode())
            Q_EMIT tileDoubleClicked(m_model->liveItem(index.row()));
    });
    showRows(false);
}

DownloadsList::~DownloadsList() = default;

void DownloadsList::activatePart(int row, DownloadRowPart part, const QPoint& global)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const DownloadListItem item = m_model->liveItem(row);
    // Work without a download takes no tap and no selection; its one control is cancel.
    if (provisionalRowContentOf(item) && !(m_delegate->isGrid() && std::holds_alternative<PlaylistSessionItem>(item))) {
        if (part == DownloadRowPart::primaryAction)
            Q_EMIT rowPartClicked(item, part, global);
        return;
    }
    if (part == DownloadRowPart::selection || (part != DownloadRowPart::none && m_model->selectionMode())) {
        if (const auto* single = std::get_if<SingleItem>(&item)) {
            QSet<qint64> next = m_model->selectedIds();
            if (!next.remove(single->download().id))
                next.insert(single->download().id);
            m_model->setSelectedIds(next);
        }
        return;
    }
    Q_EMIT rowPartClicked(item, part, global);
}

void DownloadsList::setCallbacks(Callbacks callbacks)
{
    m_callbacks = std::move(callbacks);
    m_delegate->setExecutionHandlers(bool(m_callbacks.executionAction), bool(m_callbacks.retryExecution));
    static_cast<DownloadEmptyStateView*>(m_emptyMessage)->setOpenBrowser(m_callbacks.openBrowser);
    m_view->viewport()->update();
}

void DownloadsList::setAlternateView(QWidget* view)
{
    m_alternate = view;
    m_stack->addWidget(view);
    showRows(m_model->rowCount() > 0);
}

void DownloadsList::showAlternateView(bool show)
{
    m_showAlternate = show && m_alternate;
    showRows(m_model->rowCount() > 0);
}

void DownloadsList::setHeader(QWidget* header)
{
    header->setParent(this);
    m_column->insertWidget(0, header);
}

void DownloadsList::setTopBar(QWidget* bar)
{
    bar->setParent(this);
    m_column->insertWidget(0, bar);
}

DownloadList DownloadsList::shownAmong(const DownloadList& records) const
{
    DownloadList shown;
    for (auto at = records.begin(); at != records.end(); ++at)
        if (m_model->showsDownload(at->id))
            shown.append(at.record());
    return shown;
}

void DownloadsList::setProgressRegistry(DownloadProgressSource* registry) { m_model->setProgressRegistry(registry); }

void DownloadsList::setFileMissingIds(const QSet<qint64>& ids) { m_model->setFileMissingIds(ids); }

void DownloadsList::setViewMode(const QString& mode)
{
    const QString effective =
        mode == QLatin1String("grid") || mode == QLatin1String("compact") ? mode : QStringLiteral("list");
    if (effective == m_viewMode)
        return;
    m_viewMode = effective;
    const bool grid = effective == QLatin1String("grid");
    m_delegate->setCompact(effective == QLatin1String("compact") && DownloadListStyle::usesTableFrame());
    m_view->setObjectName(grid ? QStringLiteral("downloads_grid_view") : QStringLiteral("list_view_scrollable"));
    if (grid) {
        m_view->setViewMode(QListView::IconMode);
        m_view->setMovement(QListView::Static);
        m_view->setFlow(QListView::LeftToRight);
        m_view->setWrapping(true);
        m_view->setResizeMode(QListView::Adjust);
        m_view->setSpacing(0);
        layoutGrid();
    } else {
        m_delegate->setGridCell(std::nullopt);
        m_view->setViewMode(QListView::ListMode);
        m_view->setFlow(QListView::TopToBottom);
        m_view->setWrapping(false);
        m_view->setGridSize(QSize());
        m_view->doItemsLayout();
    }
    showRows(m_model->rowCount() > 0);
    m_view->viewport()->update();
    m_rowActions->refresh();
}

void DownloadsList::layoutGrid()
{
    if (m_viewMode != QLatin1String("grid"))
        return;
    const int width = m_view->viewport()->width();
    const DownloadGridMetrics metrics = DownloadGridMetrics::forWidth(width, downloadGridTextScale(QApplication::font()));
    // The grid cell is the tile plus the 12 between tiles; the 8 of inner inset at each side is
    // what is left of the width.
    const QSize grid(std::max(1, (width - 4) / metrics.columns), metrics.cell.height() + 12);
    const QSize tile(grid.width() - 12, metrics.cell.height());
    if (m_delegate->isGrid() && m_view->gridSize() == grid)
        return;
    m_delegate->setGridCell(tile);
    m_view->setGridSize(grid);
    m_view->doItemsLayout();
    m_rowActions->refresh();
}

bool DownloadsList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationFontChange) {
        layoutGrid();
        m_view->viewport()->update();
        return false;
    }
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        layoutGrid();
        followSpinningRows();
    }
    if (watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (m_longPress->isActive() && (at - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
                m_longPress->stop();
            // Only the row under the pointer can change what its picture shows.
            m_delegate->setPointer(QPointF(at));
            followPlayMark(at);
            const QModelIndex under = m_view->indexAt(at);
            if (under.isValid())
                m_view->viewport()->update(m_view->visualRect(under));
            // A row or tile answers a click anywhere on it; work still being analysed only on its
            // own cancel button.
            const bool clickable = under.isValid() && under.row() < m_model->rowCount() &&
                                   !std::holds_alternative<ExtractionProvisionalItem>(m_model->itemAt(under.row()));
            m_view->viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
            break;
        }
        case QEvent::Wheel:
            // The user's own scrolling wins over an ease still under way.
            m_scrollEase->stop();
            break;
        case QEvent::Leave:
            m_delegate->setPointer(std::nullopt);
            followPlayMark(QPoint(-1, -1));
            m_view->viewport()->update();
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            m_longPressed = false;
            m_longPress->stop();
            const QModelIndex pressed = m_view->indexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && pressed.isValid() && !m_delegate->isGrid() &&
                std::holds_alternative<SingleItem>(m_model->itemAt(pressed.row()))) {
                m_longPressRow = pressed.row();
                m_pressPoint = mouse->position().toPoint();
                m_longPress->start();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_longPress->stop();
            if (m_longPressed && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_longPressed = false;
                return true;
            }
            break;
        default: break;
        }
    }
    // The refresh mark takes the button's text colour, also after a theme change.
    if (watched == m_refresh && event->type() == QEvent::PaletteChange)
        m_refresh->setIcon(AppIcon::icon(QStringLiteral("refresh"), m_refresh->palette().color(QPalette::ButtonText), 18));
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        if (m_rowActions && (watched == m_view || watched == m_view->viewport() || watched == m_view->parentWidget()))
            m_rowActions->refresh();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void DownloadsList::setDownloads(const DownloadList& downloads)
{
    if (downloads == m_downloads)
        return;
    m_downloads = downloads;
    if (!m_items)
        rebuild();
}

void DownloadsList::setItems(const std::optional<QList<DownloadListItem>>& items)
{
    if (items == m_items)
        return;
    m_items = items;
    rebuild();
}

void DownloadsList::setPendingExecutionRows(const QList<DownloadListItem>& rows)
{
    if (rows == m_pendingExecutionRows)
        return;
    m_pendingExecutionRows = rows;
    if (m_items)
        rebuild();
}

void DownloadsList::setLiveGrouping(const std::optional<PlaylistSession>& session, bool groupSourcePlaylists)
{
    if (session == m_session && groupSourcePlaylists == m_groupSourcePlaylists)
        return;
    m_session = session;
    m_groupSourcePlaylists = groupSourcePlaylists;
    if (!m_items)
        rebuild();
}

void DownloadsList::setExecutionQuery(bool include, LiveExecutionQuery query)
{
    if (include == m_includeExecutions && query == m_executionQuery)
        return;
    m_includeExecutions = include;
    m_executionQuery = std::move(query);
    if (!m_items)
        rebuild();
}

void DownloadsList::setLiveExecutions(LiveListExecutions executions)
{
    if (executions == m_executions)
        return;
    m_executions = std::move(executions);
    if (!m_items && m_includeExecutions)
        rebuild();
}

void DownloadsList::setRecoveryRegistry(DownloadRecoveryAttempts* recovery)
{
    m_delegate->setRecovery(recovery);
    if (recovery)
        connect(recovery, &ValueHolderBase::changed, m_view->viewport(), qOverload<>(&QWidget::update));
    m_view->viewport()->update();
}

void DownloadsList::setUserPlaylistMemberships(const QList<UserPlaylistMembership>& memberships)
{
    if (memberships == m_memberships)
        return;
    m_memberships = memberships;
    if (!m_items)
        rebuild();
}

void DownloadsList::setPendingDeletionIds(const QSet<qint64>& ids)
{
    if (ids == m_pendingDeletions)
        return;
    m_pendingDeletions = ids;
    rebuild();
}

void DownloadsList::setExtractionState(const std::optional<ExtractionState>& state)
{
    if (state == m_extraction)
        return;
    m_extraction = state;
    rebuild();
}

void DownloadsList::setActiveSession(const std::optional<PlaylistSession>& session)
{
    if (session == m_activeSession)
        return;
    m_activeSession = session;
    rebuild();
}

void DownloadsList::setHasPendingResults(bool pending)
{
    m_hasPendingResults = pending;
    m_refresh->setVisible(pending && m_callbacks.applyPendingResults && m_model->rowCount() > 0);
}

void DownloadsList::setIncludeProvisionalWork(bool include)
{
    if (include == m_includeProvisionalWork)
        return;
    m_includeProvisionalWork = include;
    rebuild();
}

void DownloadsList::rebuild()
{
    QList<DownloadListItem> rows;
    // The downloads the rows show: the queue's own shared records in live mode, never copies.
    DownloadList shown;
    if (m_items) {
        rows = m_pendingExecutionRows;
        // A history row that holds a download being deleted disappears until the page reloads.
        for (const DownloadListItem& item : *m_items) {
            const QList<DownloadEntity> downloads = downloadListItemDownloads(item);
            const bool deleting = std::any_of(downloads.begin(), downloads.end(),
                                              [this](const DownloadEntity& d) { return m_pendingDeletions.contains(d.id); });
            if (!deleting) {
                rows.append(item);
                for (const DownloadEntity& d : downloads)
                    shown.append(d);
            }
        }
    } else {
        if (m_pendingDeletions.isEmpty()) {
            shown = m_downloads;
        } else {
            shown.reserve(m_downloads.size());
            for (auto at = m_downloads.begin(); at != m_downloads.end(); ++at)
                if (!m_pendingDeletions.contains(at->id))
                    shown.append(at.record());
        }
        if (m_includeExecutions && !m_executions.sessions.isEmpty()) {
            LiveExecutionRows executions =
                buildLiveExecutionRows(shown, m_downloads, m_executions, m_pendingDeletions, m_executionQuery);
            rows = buildDownloadListItems(executions.visible, m_session ? m_session : m_activeSession, m_groupSourcePlaylists,
                                          m_memberships);
            rows.append(executions.rows);
        } else {
            rows = buildDownloadListItems(shown, m_session ? m_session : m_activeSession, m_groupSourcePlaylists,
                                          m_memberships);
        }
        // Every row stands where its first download stands in the list's order, a running
        // session's too, whatever order the grouping emitted them in.
        orderRowsByVisibleDownloads(rows, shown);
    }
    if (m_includeProvisionalWork && m_activeSession && m_activeSession->isActive && !m_groupSourcePlaylists &&
        std::none_of(shown.begin(), shown.end(),
                     [this](const DownloadEntity& d) { return d.playlistId == m_activeSession->groupId; })) {
        rows.prepend(PlaylistSessionItem{*m_activeSession, {}});
    }
    if (m_includeProvisionalWork && m_extraction && m_extraction->isBusy() && m_extraction->url && !m_extraction->url->isEmpty() &&
        !m_extraction->hasMaterializedDownload(shown)) {
        ExtractionProvisionalItem provisional;
        provisional.url = *m_extraction->url;
        provisional.title = m_extraction->provisionalTitle;
        provisional.thumbnail = m_extraction->provisionalThumbnail;
        provisional.uploader = m_extraction->provisionalUploader;
        provisional.phase = m_extraction->isAwaitingHandoff ? ExtractionProvisionalPhase::handoff
                            : m_extraction->isExtracting    ? ExtractionProvisionalPhase::extracting
                                                            : ExtractionProvisionalPhase::resolving;
        rows.prepend(provisional);
    }
    const int previousCount = m_model->rowCount();
    // Shared with the model: it costs nothing unless the rows change.
    const QList<DownloadListRowKey> previous = m_model->keys();
    m_model->setItems(rows);
    showRows(!rows.isEmpty());
    followSpinningRows();
    followRails();
    reconcileFocus(previous);
    setHasPendingResults(m_hasPendingResults);
    // Paging counts what the parent gave, the page's rows or the downloads, not the rows shown: a
    // row hidden while its download is deleted asks for no page again.
    const int given = int(m_items ? m_items->size() : m_downloads.size());
    if (given != m_pagingInputCount) {
        m_pagingInputCount = given;
        // A page too short to fill the viewport asks for the next one at once.
        m_loadMoreCount = -1;
        QTimer::singleShot(0, this, [this] { checkPaging(); });
    } else if (rows.size() != previousCount) {
        QTimer::singleShot(0, this, [this] { checkPaging(); });
    }
}

std::pair<int, int> DownloadsList::shownRowRange() const
{
    const int count = m_model->rowCount();
    if (count == 0)
        return {0, -1};
    const QRect area = m_view->viewport()->rect();
    const QModelIndex top = m_view->indexAt(area.topLeft() + QPoint(1, 1));
    const int first = top.isValid() ? top.row() : 0;
    // A grid's last line may end short of the corner; a viewport not laid out yet shows a screenful.
    const QModelIndex bottom = m_view->indexAt(m_delegate->isGrid() ? area.bottomRight() - QPoint(1, 1)
                                                                     : area.bottomLeft() + QPoint(1, -1));
    const int last = bottom.isValid() ? bottom.row() : std::min(count - 1, first + 64);
    return {first, std::max(first, last)};
}

void DownloadsList::followSpinningRows()
{
    // What moves: work still being analysed or prepared, a ring without a known end, a picture
    // still to come. Rows scrolled away and a desktop that asks for no animations keep it still.
    bool spinning = false;
    if (!DesktopAppearance::instance().animationsDisabled()) {
        const auto [first, last] = shownRowRange();
        for (int row = first; row <= last && row < m_model->rowCount() && !spinning; ++row) {
            const DownloadListItem& item = m_model->itemAt(row);
            if (provisionalRowContentOf(item)) {
                spinning = true;
            } else if (const auto* group = std::get_if<GroupedItem>(&item); group && tiktokStatusChipSpins(*group)) {
                spinning = true;
            } else if (const auto* single = std::get_if<SingleItem>(&item)) {
                if (downloadThumbnailShimmers(single->download()))
                    spinning = true;
                else if (single->download().status == DownloadStatus::downloading) {
                    // Bytes may be ahead of the record: the live copy knows the total.
                    const DownloadListItem live = m_model->liveItem(row);
                    if (const auto* current = std::get_if<SingleItem>(&live))
                        spinning = downloadRingSpins(current->download());
                }
            }
        }
    }
    if (spinning && !m_spin->isActive())
        m_spin->start();
    else if (!spinning)
        m_spin->stop();
}

void DownloadsList::setShowEmptyState(bool show)
{
    if (show == m_showEmptyState)
        return;
    m_showEmptyState = show;
    showRows(m_model->rowCount() > 0);
}

void DownloadsList::setUseOuterPanel(bool use)
{
    if (use == m_useOuterPanel)
        return;
    m_useOuterPanel = use;
    showRows(m_model->rowCount() > 0);
}

void DownloadsList::showRows(bool any)
{
    m_stack->setCurrentWidget(m_showAlternate ? m_alternate : any ? static_cast<QWidget*>(m_view) : m_empty);
    // A host that says its emptiness itself gets nothing at all from an empty list.
    m_emptyMessage->setVisible(m_showEmptyState);
    // The card and its insets frame the rows, not the empty message; tiles stand on their own
    // within the same insets, without the card's border.
    const bool panel = m_useOuterPanel && any && !m_showAlternate;
    static_cast<DownloadListPanel*>(m_panel)->setOutlined(panel && m_viewMode != QLatin1String("grid"));
    m_panelHost->layout()->setContentsMargins(panel ? QMargins(32, 4, 32, 24) : QMargins());
    if (!any && m_model->focusedIdentity()) {
        QPointer<DownloadsList> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_model->setFocusedIdentity(std::nullopt);
        });
    }
}

void DownloadsList::reconcileFocus(const QList<DownloadListRowKey>& previous)
{
    const std::optional<QString> focused = m_model->focusedIdentity();
    if (!focused || previous.isEmpty() || previous == m_model->keys())
        return;
    const int row = m_model->rowOfIdentity(*focused);
    QPointer<DownloadsList> self(this);
    QTimer::singleShot(0, this, [self, focused, row] {
        if (!self || self->m_model->focusedIdentity() != focused)
            return;
        if (row < 0 || row >= self->m_model->rowCount())
            self->m_model->setFocusedIdentity(std::nullopt);
        else
            self->focusRow(row);
    });
}

void DownloadsList::focusRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_model->setFocusedIdentity(m_model->identityAt(row));
    // Every row has a place in the view, so there is nothing to reveal first: scroll to it.
    scrollRowIntoView(row);
}

void DownloadsList::followRails()
{
    if (m_delegate->isGrid() || m_model->rowCount() == 0) {
        m_railShown.clear();
        return;
    }
    const Brightness b = brightnessOf(m_view->palette());
    const bool selecting = m_model->selectionMode();
    const double progress = m_railEase->state() == QAbstractAnimation::Running ? m_railEase->currentValue().toDouble() : 1.0;
    QHash<qint64, QColor> shown;
    QHash<qint64, std::pair<QColor, QColor>> turning;
    const auto [first, last] = shownRowRange();
    for (int row = first; row <= last && row < m_model->rowCount(); ++row) {
        const auto* single = std::get_if<SingleItem>(&m_model->itemAt(row));
        if (!single)
            continue;
        const qint64 id = single->download().id;
        const std::optional<QColor> rail = downloadStateRailColour(single->download(), b, selecting);
        if (!rail)
            continue;
        shown.insert(id, *rail);
        // A rail already on its way goes on from where it is.
        QColor from = m_railShown.value(id);
        if (const auto going = m_railTurning.constFind(id); going != m_railTurning.constEnd()) {
            if (going->second == *rail) {
                turning.insert(id, *going);
                continue;
            }
            from = HoverBlend::mix(going->first, going->second, progress);
        }
        if (from.isValid() && from != *rail)
            turning.insert(id, {from, *rail});
    }
    m_railShown = shown;
    // Only a new change starts the ease again; the ones under way are taken up where they are.
    bool fresh = false;
    for (auto at = turning.constBegin(); at != turning.constEnd() && !fresh; ++at) {
        const auto going = m_railTurning.constFind(at.key());
        fresh = going == m_railTurning.constEnd() || *going != *at;
    }
    if (!fresh) {
        if (turning.size() != m_railTurning.size())
            m_railTurning = turning;
        return;
    }
    for (auto at = turning.begin(); at != turning.end(); ++at)
        if (const auto going = m_railTurning.constFind(at.key()); going != m_railTurning.constEnd() && *going == *at)
            at->first = HoverBlend::mix(going->first, going->second, progress);
    m_railEase->stop();
    m_railTurning = turning;
    if (m_railTurning.isEmpty() || DesktopAppearance::instance().animationsDisabled()) {
        m_railTurning.clear();
        m_delegate->setRailTurn(nullptr, 1.0);
        return;
    }
    m_delegate->setRailTurn(&m_railTurning, 0.0);
    m_railEase->start();
}

void DownloadsList::repaintRowOfKey(const std::optional<DownloadListRowKey>& key)
{
    if (!key)
        return;
    if (const int row = m_model->rowOfKey(*key); row >= 0 && row < m_model->rowCount())
        m_view->viewport()->update(m_view->visualRect(m_model->index(row)));
}

void DownloadsList::followPlayMark(const QPoint& at)
{
    // Only a picture that opens its media answers the pointer, and none in selection mode.
    std::optional<DownloadListRowKey> over;
    if (const QModelIndex under = m_view->indexAt(at);
        under.isValid() && !m_delegate->isGrid() && !m_model->selectionMode() && under.row() < m_model->rowCount()) {
        QStyleOptionViewItem option;
        option.rect = m_view->visualRect(under);
        option.palette = m_view->palette();
        option.direction = m_view->layoutDirection();
        option.widget = m_view;
        option.state |= QStyle::State_MouseOver;
        const DownloadRowLayout layout =
            m_delegate->layoutFor(option.rect, m_model->itemAt(under.row()), m_delegate->stateFor(option, under.row()));
        if (layout.openThumbnail.isValid() && layout.openThumbnail.contains(at))
            over = m_model->keyAt(under.row());
    }
    if (over && over != m_playRow) {
        // Another picture: the one left goes at once, the new one fades in from nothing.
        repaintRowOfKey(m_playRow);
        m_playFade->stop();
        m_playRow = over;
        m_playShown = 0.0;
    }
    const double target = over ? 1.0 : 0.0;
    if (DesktopAppearance::instance().animationsDisabled()) {
        m_playFade->stop();
        if (m_playShown != target) {
            m_playShown = target;
            m_delegate->setPlayMark(m_playRow, m_playShown);
            repaintRowOfKey(m_playRow);
        }
        return;
    }
    m_delegate->setPlayMark(m_playRow, m_playShown);
    constexpr int playMarkFadeMs = 150;
    turnFade(m_playFade, m_playShown, target, playMarkFadeMs);
}

void DownloadsList::turnSelectionMarks(const QSet<qint64>& selection)
{
    const QSet<qint64> changed = (selection - m_shownSelection) + (m_shownSelection - selection);
    m_shownSelection = selection;
    // A change still under way ends where it was headed; the new one starts from the old look.
    m_selectionEase->stop();
    m_selectionTurning.clear();
    m_delegate->setSelectionTurn(nullptr, 1.0);
    if (changed.isEmpty() || DesktopAppearance::instance().animationsDisabled())
        return;
    for (qint64 id : changed)
        m_selectionTurning.insert(id, selection.contains(id));
    m_delegate->setSelectionTurn(&m_selectionTurning, 0.0);
    m_selectionEase->start();
}

void DownloadsList::scrollRowIntoView(int row)
{
    QScrollBar* bar = m_view->verticalScrollBar();
    const QRect rect = m_view->visualRect(m_model->index(row));
    const int height = m_view->viewport()->height();
    const int from = bar->value();
    int target = from;
    if (rect.top() < 0)
        target = from + rect.top();
    else if (rect.bottom() + 1 > height)
        target = from + std::min(rect.bottom() + 1 - height, rect.top());
    target = std::clamp(target, bar->minimum(), bar->maximum());
    m_scrollEase->stop();
    if (target == from)
        return;
    if (DesktopAppearance::instance().animationsDisabled()) {
        bar->setValue(target);
        return;
    }
    m_scrollEase->setStartValue(from);
    m_scrollEase->setEndValue(target);
    m_scrollEase->start();
}

void DownloadsList::clearNavigation()
{
    m_model->setSelectedIds({});
    m_model->setFocusedIdentity(std::nullopt);
}

bool DownloadsList::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int n = m_model->rowCount();
    const std::optional<QString> focused = m_model->focusedIdentity();
    const int f = focused ? m_model->rowOfIdentity(*focused) : -1;
    switch (key) {
    case Qt::Key_Escape:
        if (!m_model->selectedIds().isEmpty())
            m_model->setSelectedIds({});
        else
            m_model->setFocusedIdentity(std::nullopt);
        return true;
    case Qt::Key_Down:
    case Qt::Key_J:
        if (n > 0)
            focusRow(f < 0 ? 0 : std::clamp(f + 1, 0, n - 1));
        return true;
    case Qt::Key_Up:
    case Qt::Key_K:
        if (n > 0)
            focusRow(f < 0 ? 0 : std::clamp(f - 1, 0, n - 1));
        return true;
    default: break;
    }
    if (f < 0)
        return false;
    const DownloadListItem item = m_model->liveItem(f);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter) {
        if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item); execution && m_callbacks.openExecution) {
            m_callbacks.openExecution(execution->session);
            return true;
        }
        if (const std::optional<QString> playlist = downloadListItemPlaylistKey(item); playlist && m_callbacks.openPlaylist) {
            m_callbacks.openPlaylist(*playlist);
            return true;
        }
    }
    const QList<DownloadEntity> downloads = downloadListItemDownloads(item);
    if (downloads.isEmpty())
        return false;
    if (key == Qt::Key_Space) {
        const auto* single = std::get_if<SingleItem>(&item);
        if (!single)
            return false;
        QSet<qint64> next = m_model->selectedIds();
        if (!next.remove(single->download().id))
            next.insert(single->download().id);
        m_model->setSelectedIds(next);
        return true;
    }
    if (enter) {
        if (m_callbacks.openDownload)
            m_callbacks.openDownload(downloads.first());
        return true;
    }
    return false;
}

void DownloadsList::checkPaging()
{
    QScrollBar* bar = m_view->verticalScrollBar();
    const bool atTop = bar->value() <= 8;
    if (!m_atTop || *m_atTop != atTop) {
        m_atTop = atTop;
        if (m_callbacks.atTopChanged)
            m_callbacks.atTopChanged(atTop);
    }
    if (!m_callbacks.loadMore || m_model->rowCount() == 0)
        return;
    const int remaining = std::max(0, bar->maximum() - bar->value());
    if (remaining > 720)
        return;
    const int count = m_pagingInputCount;
    if (count != m_loadMoreCount) {
        m_loadMoreCount = count;
        m_callbacks.loadMore();
    }
}

QCoro::Task<> DownloadsList::refreshPreservingAnchor()
{
    if (!m_callbacks.applyPendingResults)
        co_return;
    // The rows hold still while the anchor is measured.
    m_scrollEase->stop();
    // The anchor: the first row at or below the viewport's top.
    std::optional<QString> anchor;
    int anchorY = 0;
    const QModelIndex top = m_view->indexAt(QPoint(1, 0));
    if (top.isValid()) {
        int row = top.row();
        if (m_view->visualRect(top).top() < -1 && row + 1 < m_model->rowCount())
            ++row;
        anchor = m_model->identityAt(row);
        anchorY = m_view->visualRect(m_model->index(row)).top();
    }
    QPointer<DownloadsList> self(this);
    QCoro::Task<> apply = m_callbacks.applyPendingResults();
    co_await apply;
    if (!self || !anchor)
        co_return;
    const int row = m_model->rowOfIdentity(*anchor);
    if (row < 0)
        co_return;
    const int shift = m_view->visualRect(m_model->index(row)).top() - anchorY;
    if (shift != 0) {
        QScrollBar* bar = m_view->verticalScrollBar();
        bar->setValue(std::clamp(bar->value() + shift, 0, bar->maximum()));
    }
}

} // namespace tarvo
