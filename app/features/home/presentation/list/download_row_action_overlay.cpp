#include "features/home/presentation/list/download_row_action_overlay.h"

#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/fade_slide.h"
#include "features/home/presentation/list/download_group_card.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_row_delegate.h"
#include "features/home/presentation/list/downloads_list_keys.h"
#include "features/home/presentation/list/downloads_list_model.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QVariantAnimation>

#include <algorithm>

namespace tarvo {

namespace {

constexpr const char* kGroupTintProperty = "groupActionTint";

const char* kPartProperty = "downloadRowPart";

// Draws nothing but its keyboard focus: the painted row below is the control the user sees.
class RowActionButton : public QPushButton {
public:
    RowActionButton(DownloadRowPart part, QWidget* parent) : QPushButton(parent)
    {
        setProperty(kPartProperty, int(part));
        // Reached by Tab; a pointer click lands here too and does what the painted part does,
        // without pulling the keyboard out of the list.
        setFocusPolicy(Qt::TabFocus);
        // Enter presses it as Space does.
        setAutoDefault(true);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // The picture's play mark and the selection box's frame fade in and out with the focus.
        m_focusFade = new QVariantAnimation(this);
        connect(m_focusFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_focusShown = value.toDouble();
            update();
        });
        hide();
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QPushButton::focusInEvent(event);
        followFocus();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QPushButton::focusOutEvent(event);
        followFocus();
    }
    // The focused row's picture lies under this button: the pointer over it shows the play mark
    // as over any other row's picture.
    void enterEvent(QEnterEvent* event) override
    {
        QPushButton::enterEvent(event);
        m_pointerOver = true;
        followFocus();
    }
    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        m_pointerOver = false;
        followFocus();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Up and Down move between rows, as in the list (a button would take them to move
        // between buttons); Left and Right still walk the row's buttons.
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            event->ignore();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        const DownloadRowPart part = DownloadRowActionOverlay::partOf(this);
        const bool fades = part == DownloadRowPart::thumbnail || part == DownloadRowPart::selection || part == DownloadRowPart::openTarget;
        if (fades ? m_focusShown <= 0 : !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Brightness b = palette().color(QPalette::Base).lightness() < 128 ? Brightness::dark : Brightness::light;
        const QColor focus = DownloadListStyle::focusColor(b);
        if (part == DownloadRowPart::openTarget) {
            // A grouped row's chevron: a thin line of the list's focus colour that comes in.
            p.setOpacity(m_focusShown);
            p.setPen(QPen(focus, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
            return;
        }
        if (property(kGroupTintProperty).toBool()) {
            p.setPen(Qt::NoPen);
            p.setBrush(downloadGroupActionTint(b, true));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
            return;
        }
        if (part == DownloadRowPart::selection) {
            // A 38 by 38 frame around the box.
            p.setOpacity(m_focusShown);
            p.setPen(QPen(focus, 1.5));
            p.setBrush(Qt::NoBrush);
            const QRectF frame(width() / 2.0 - 19, height() / 2.0 - 19, 38, 38);
            p.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
            return;
        }
        // A picture under the keyboard shows what Enter does, as it does under the pointer.
        if (part == DownloadRowPart::thumbnail) {
            p.setPen(QPen(focus, 2));
            p.setBrush(Qt::NoBrush);
            if (hasFocus())
                p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
            p.setOpacity(m_focusShown);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 61));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
            const QRectF circle(width() / 2.0 - 19, height() / 2.0 - 19, 38, 38);
            p.setBrush(QColor(0, 0, 0, 184));
            p.setPen(QPen(QColor(255, 255, 255, 199), 1.5));
            p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
            AppIcon::paint(p, circle.adjusted(8, 8, -8, -8), QStringLiteral("play_arrow"), Qt::white);
            return;
        }
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }

private:
    void followFocus()
    {
        const bool hoverShows = DownloadRowActionOverlay::partOf(this) == DownloadRowPart::thumbnail && m_pointerOver;
        const double target = hasFocus() || hoverShows ? 1.0 : 0.0;
        if (DesktopAppearance::instance().animationsDisabled()) {
            m_focusFade->stop();
            m_focusShown = target;
            update();
            return;
        }
        constexpr int focusFadeMs = 150;
        turnFade(m_focusFade, m_focusShown, target, focusFadeMs);
    }

    QVariantAnimation* m_focusFade = nullptr;
    double m_focusShown = 0.0;
    bool m_pointerOver = false;
};

// The painted controls, in the order they stand from left to right on a row of any kind.
constexpr DownloadRowPart kParts[] = {DownloadRowPart::thumbnail,   DownloadRowPart::selection,   DownloadRowPart::signIn, DownloadRowPart::primaryAction,
                                      DownloadRowPart::stopAndSave, DownloadRowPart::studio, DownloadRowPart::openFolder,
                                      DownloadRowPart::more,        DownloadRowPart::openTarget};

QRectF rectOf(const DownloadRowLayout& layout, DownloadRowPart part)
{
    switch (part) {
    case DownloadRowPart::selection: return layout.selection;
    case DownloadRowPart::signIn: return layout.signIn;
    case DownloadRowPart::primaryAction: return layout.primaryAction;
    case DownloadRowPart::stopAndSave: return layout.stopAndSave;
    case DownloadRowPart::studio: return layout.studio;
    case DownloadRowPart::openFolder: return layout.openFolder;
    case DownloadRowPart::more: return layout.more;
    case DownloadRowPart::openTarget: return layout.openTarget;
    case DownloadRowPart::thumbnail: return layout.openThumbnail;
    default: return {};
    }
}

// A single download's action buttons carry its id, so an automation step finds the button of the
// row it means; a group's and a link's buttons stand for no one download.
QString actionKeyOf(const DownloadListItem& item, DownloadRowPart part)
{
    const auto* single = std::get_if<SingleItem>(&item);
    if (!single)
        return {};
    QLatin1String prefix;
    switch (part) {
    case DownloadRowPart::more: prefix = QLatin1String("download_more_action_button_"); break;
    case DownloadRowPart::openFolder: prefix = QLatin1String("download_open_folder_action_button_"); break;
    case DownloadRowPart::stopAndSave: prefix = QLatin1String("download_stop_and_save_action_button_"); break;
    case DownloadRowPart::studio: prefix = QLatin1String("download_studio_action_button_"); break;
    default: return {};
    }
    return prefix + QString::number(single->download().id);
}

} // namespace

DownloadRowActionOverlay::DownloadRowActionOverlay(QWidget* host, DownloadsListModel* model, QListView* view,
                                                   DownloadRowDelegate* delegate, DownloadsListKeys* keys)
    : QWidget(host), m_host(host), m_model(model), m_view(view), m_delegate(delegate), m_keys(keys)
{
    setObjectName(QStringLiteral("download-row-actions"));
    setFocusPolicy(Qt::NoFocus);
    for (DownloadRowPart part : kParts) {
        auto* button = new RowActionButton(part, this);
        connect(button, &QPushButton::clicked, this, [this, button, part] {
            if (m_row < 0)
                return;
            // A more button's menu hangs from it as from a click on it: a tile's from its bottom
            // centre, a row's from its bottom start corner (the right one when reading leftwards).
            QPoint anchor(0, button->height());
            if (part == DownloadRowPart::more && m_delegate->isGrid())
                anchor.setX(button->width() / 2);
            else if (part == DownloadRowPart::more && button->layoutDirection() == Qt::RightToLeft)
                anchor.setX(button->width());
            Q_EMIT partActivated(m_row, part, button->mapToGlobal(anchor));
        });
        m_buttons.append(button);
    }
    hide();
}

DownloadRowPart DownloadRowActionOverlay::partOf(const QAbstractButton* button)
{
    const QVariant part = button ? button->property(kPartProperty) : QVariant();
    return part.isValid() ? DownloadRowPart(part.toInt()) : DownloadRowPart::none;
}

QList<QAbstractButton*> DownloadRowActionOverlay::shownButtons() const
{
    QList<QAbstractButton*> shown;
    if (isHidden())
        return shown;
    for (QAbstractButton* button : m_buttons)
        if (!button->isHidden())
            shown.append(button);
    std::stable_sort(shown.begin(), shown.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    return shown;
}

void DownloadRowActionOverlay::refresh()
{
    QListView* view = m_view;
    DownloadsListModel* model = m_model;
    const std::optional<QString>& focused = model->focusedIdentity();
    const int row = focused ? model->rowOfIdentity(*focused) : -1;
    QWidget* viewport = view->viewport();
    const QRect visibleArea(viewport->mapTo(m_host, QPoint(0, 0)), viewport->size());

    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    if (row >= 0)
        option.rect = view->visualRect(model->index(row));
    const QRect rowArea = option.rect.translated(visibleArea.topLeft()) & visibleArea;
    if (row < 0 || !view->isVisible() || rowArea.isEmpty()) {
        m_row = -1;
        // A hidden button that held the keyboard would hand it to whatever comes next.
        if (isAncestorOf(QApplication::focusWidget()))
            view->setFocus(Qt::OtherFocusReason);
        hide();
        return;
    }
    m_row = row;
    const DownloadListItem item = model->liveItem(row);
    const DownloadRowState state = m_delegate->stateFor(option, row);
    const DownloadRowLayout layout = m_delegate->layoutFor(QRectF(option.rect), item, state);

    setGeometry(rowArea);
    setAccessibleName(DownloadRowPainter::semanticsLabel(item));
    QRegion shownArea;
    QWidget* previous = view;
    QList<QAbstractButton*> order;
    for (QAbstractButton* button : std::as_const(m_buttons)) {
        const DownloadRowPart part = partOf(button);
        const QRect area = rectOf(layout, part).toAlignedRect().translated(visibleArea.topLeft());
        // Only a control the user sees whole gets its button: a half-scrolled row keeps the rest
        // for its menu and Enter.
        if (area.isEmpty() || !visibleArea.contains(area)) {
            if (button->hasFocus())
                view->setFocus(Qt::OtherFocusReason);
            button->hide();
            continue;
        }
        const QString label = m_delegate->partLabel(item, layout, part);
        button->setGeometry(area.translated(-rowArea.topLeft()));
        button->setAccessibleName(label);
        button->setObjectName(actionKeyOf(item, part));
        // Qt renders markup in tooltips; a label may carry a site's text.
        button->setToolTip(Qt::convertFromPlainText(label, Qt::WhiteSpaceNormal));
        const bool selection = part == DownloadRowPart::selection;
        button->setCheckable(selection);
        // A grouped row's folder and more buttons take their own colour's tint under the keyboard.
        const bool tinted = (part == DownloadRowPart::openFolder || part == DownloadRowPart::more) && groupOfListItem(item);
        button->setProperty(kGroupTintProperty, tinted);
        if (selection) {
            const auto* single = std::get_if<SingleItem>(&item);
            button->setChecked(single && model->selectedIds().contains(single->download().id));
        }
        button->show();
        shownArea += button->geometry();
        order.append(button);
    }
    std::stable_sort(order.begin(), order.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    for (QAbstractButton* button : std::as_const(order)) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    if (order.isEmpty()) {
        hide();
        return;
    }
    setMask(shownArea);
    show();
    raise();
}

void DownloadRowActionOverlay::keyPressEvent(QKeyEvent* event)
{
    // The row keys typed on a button act as in the list, and the keyboard goes back to the list.
    if (m_keys->handleKey(event->key(), event->modifiers())) {
        m_view->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvo
