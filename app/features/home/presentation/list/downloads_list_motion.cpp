/*
 * Drives the list's small animations by feeding timed values to the row delegate and asking the
 * viewport to repaint. The constructor builds one timer and five value animations; later calls
 * only start, stop or redirect them. followSpinningRows and followRails examine the shown rows and
 * have to be called again when rows, their states or the scroll position change, since no model
 * signal is connected to them here. Selection and rail turns in progress live in maps keyed by
 * download id, and their rows are looked up at each step, so a row may move meanwhile. With
 * animations disabled, changes apply at once.
 */
#include "features/home/presentation/list/downloads_list_motion.h"

#include "core/theme/app_typography.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/fade_slide.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_group_card.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_provisional_row.h"
#include "features/home/presentation/list/download_row_delegate.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QEasingCurve>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace tarvo {

DownloadsListMotion::DownloadsListMotion(DownloadsListModel* model, QListView* view, DownloadRowDelegate* delegate,
                                         QObject* parent)
    : QObject(parent), m_model(model), m_view(view), m_delegate(delegate)
{
    buildSpin();
    buildScrollEase();
    buildSelectionEase();
    buildPlayFade();
    buildRailEase();
    buildFocusFade();
}

void DownloadsListMotion::buildSpin()
{
    // A ring without a known end turns and a picture still to come shimmers: one step a frame,
    // only while such a row is shown.
    m_spin = new QTimer(this);
    // 33 ms is about 30 steps a second; at 12 degrees a step a full turn takes 30 steps, close to
    // one second.
    m_spin->setInterval(33);
    m_motionClock.start();
    m_delegate->setShimmerPhase(DesktopAppearance::instance().animationsDisabled() ? std::nullopt
                                                                                   : std::optional<double>(0.0));
    connect(m_spin, &QTimer::timeout, this, [this] {
        // Adding 360 before the modulo keeps the angle from going negative: 0 becomes 348.
        m_spinAngle = (m_spinAngle - 12 + 360) % 360;
        m_delegate->setSpinAngle(m_spinAngle);
        // The shimmer widgets' period.
        constexpr qint64 shimmerPeriodMs = 1500;
        // The phase comes from the clock, not from counting ticks, so late ticks do not slow it:
        // 3750 ms leaves 750, a phase of 0.5.
        m_delegate->setShimmerPhase(double(m_motionClock.elapsed() % shimmerPeriodMs) / shimmerPeriodMs);
        m_view->viewport()->update();
    });
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, [this] {
        // The phase has to be cleared here, because followSpinningRows then stops the timer and no
        // further tick would replace the last one.
        if (DesktopAppearance::instance().animationsDisabled())
            m_delegate->setShimmerPhase(std::nullopt);
        followSpinningRows();
        m_view->viewport()->update();
    });
}

void DownloadsListMotion::buildScrollEase()
{
    m_scrollEase = new QVariantAnimation(this);
    m_scrollEase->setDuration(200);
    m_scrollEase->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollEase, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        QScrollBar* bar = m_view->verticalScrollBar();
        // The range can shrink while the ease runs, so each step is clamped to the bar's limits of
        // that moment.
        bar->setValue(std::clamp(value.toInt(), bar->minimum(), bar->maximum()));
    });
    // A user who grabs the slider takes over; otherwise the next step would pull it back.
    connect(m_view->verticalScrollBar(), &QScrollBar::sliderPressed, m_scrollEase, &QVariantAnimation::stop);
}

void DownloadsListMotion::buildSelectionEase()
{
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
    // finished comes only when the ease reaches its end, not on an early stop, so
    // turnSelectionMarks does the same reset itself.
    connect(m_selectionEase, &QAbstractAnimation::finished, this, [this] {
        m_selectionTurning.clear();
        m_delegate->setSelectionTurn(nullptr, 1.0);
    });
    connect(m_model, &DownloadsListModel::selectionChanged, this, &DownloadsListMotion::turnSelectionMarks);
}

// No start, end or duration is set here: followPlayMark passes them to turnFade for each fade,
// since a fade can begin at any level.
void DownloadsListMotion::buildPlayFade()
{
    m_playFade = new QVariantAnimation(this);
    connect(m_playFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_playShown = value.toDouble();
        m_delegate->setPlayMark(m_playRow, m_playShown);
        repaintRowOfKey(m_playRow);
    });
}

void DownloadsListMotion::buildRailEase()
{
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
}

void DownloadsListMotion::buildFocusFade()
{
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
        // The ring goes back to full strength first, so a fade cut short cannot leave it faint
        // when animations are off or focus is cleared.
        m_focusFade->stop();
        m_delegate->setFocusRing(1.0);
        if (identity && !DesktopAppearance::instance().animationsDisabled())
            m_focusFade->start();
    });
}

std::pair<int, int> DownloadsListMotion::shownRowRange() const
{
    const int count = m_model->rowCount();
    // A last row below the first makes the callers' loops run zero times.
    if (count == 0)
        return {0, -1};
    const QRect area = m_view->viewport()->rect();
    const QModelIndex top = m_view->indexAt(area.topLeft() + QPoint(1, 1));
    const int first = top.isValid() ? top.row() : 0;
    // A grid's last line may end short of the corner; a viewport not laid out yet shows a screenful.
    const QModelIndex bottom = m_view->indexAt(m_delegate->isGrid() ? area.bottomRight() - QPoint(1, 1)
                                                                     : area.bottomLeft() + QPoint(1, -1));
    // If the lower corner hits no row, the end is estimated: with 200 rows and first at 0 it is
    // row 64, with 10 rows it is row 9.
    const int last = bottom.isValid() ? bottom.row() : std::min(count - 1, first + 64);
    return {first, std::max(first, last)};
}

void DownloadsListMotion::followSpinningRows()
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
    // Starting an active QTimer would restart its interval, and frequent calls could then keep
    // putting off the next step.
    if (spinning && !m_spin->isActive())
        m_spin->start();
    else if (!spinning)
        m_spin->stop();
}

// Compares the colour of each shown rail with the one last recorded in m_railShown and eases those
// that differ. A row with no recorded colour gets its rail at once.
void DownloadsListMotion::followRails()
{
    if (m_delegate->isGrid() || m_model->rowCount() == 0) {
        // With the colours forgotten, rails shown later appear directly instead of turning from an
        // old state.
        m_railShown.clear();
        return;
    }
    const Brightness b = downloadRowBrightness(m_view->palette());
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
        // A rail halfway from A to B whose state now asks for C turns from the blend at 0.5 to C.
        // If it still heads for B its pair is kept unchanged, so that the check for fresh changes
        // below does not count it.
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
    // Replaced whole, so a row scrolled out of range is forgotten and comes back without a turn.
    m_railShown = shown;
    // Only a new change starts the ease again; the ones under way are taken up where they are.
    bool fresh = false;
    for (auto at = turning.constBegin(); at != turning.constEnd() && !fresh; ++at) {
        const auto going = m_railTurning.constFind(at.key());
        fresh = going == m_railTurning.constEnd() || *going != *at;
    }
    // With nothing fresh, turning holds only pairs already in m_railTurning, so a different size
    // just means that some have dropped out; the ease keeps running for the rest.
    if (!fresh) {
        if (turning.size() != m_railTurning.size())
            m_railTurning = turning;
        return;
    }
    // The ease restarts at 0 for all rails, so a pair carried over must begin at its present
    // colour: at 0.6, A to B becomes the 0.6 blend to B. Without this it would jump back to A.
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

// Takes a key rather than a row number because rows can shift between two steps of a fade. A
// missing key, or one no longer in the list, repaints nothing.
void DownloadsListMotion::repaintRowOfKey(const std::optional<DownloadListRowKey>& key)
{
    if (!key)
        return;
    if (const int row = m_model->rowOfKey(*key); row >= 0 && row < m_model->rowCount())
        m_view->viewport()->update(m_view->visualRect(m_model->index(row)));
}

void DownloadsListMotion::followPlayMark(const QPoint& at)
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
    // Leaving a picture gives no key but keeps m_playRow, so the mark can fade out on the row
    // where it was.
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
    // Passing the current m_playShown lets a fade reversed midway go on from its present level.
    turnFade(m_playFade, m_playShown, target, playMarkFadeMs);
}

void DownloadsListMotion::turnSelectionMarks(const QSet<qint64>& selection)
{
    // Ids in only one of the two sets have changed: from {1, 2} to {2, 3} these are 1, turning
    // off, and 3, turning on.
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

// Scrolls just far enough to show the row, and not at all if it is already in full view.
// visualRect is relative to the viewport, so adding it to the bar's value relies on the bar
// counting pixels.
void DownloadsListMotion::scrollRowIntoView(int row)
{
    QScrollBar* bar = m_view->verticalScrollBar();
    const QRect rect = m_view->visualRect(m_model->index(row));
    const int height = m_view->viewport()->height();
    const int from = bar->value();
    int target = from;
    // In a viewport 400 high, a row from 380 to 459 needs a scroll of 60. For a row taller than
    // the viewport, from 50 to 549, min picks 50 over 150 so that its top stays in sight.
    if (rect.top() < 0)
        target = from + rect.top();
    else if (rect.bottom() + 1 > height)
        target = from + std::min(rect.bottom() + 1 - height, rect.top());
    target = std::clamp(target, bar->minimum(), bar->maximum());
    // Stopped before the early return, or an earlier ease would carry on and could move the row
    // out of sight again.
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

} // namespace tarvo
