#include "core/widgets/modal_dialog_shell.h"

#include "core/theme/app_theme.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShortcut>

#include <algorithm>

namespace tarvo {

namespace {

QColor themeColor(QRgb rgb, int alpha)
{
    QColor c = QColor::fromRgb(rgb);
    c.setAlpha(alpha);
    return c;
}

// What the shell lays over a window or a dialog: it lets the pointer and the focus through to what
// lies under it. It paints from the installed theme, and a theme switch reaches it as a palette and
// a style change, on which QWidget repaints by itself: that repaint is all a part needs.
class ShellPart : public QWidget {
public:
    ShellPart(QWidget* parent, const QString& name) : QWidget(parent)
    {
        setObjectName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
};

// The window behind an open dialog: dimmed, with a soft shadow around the dialog's place so that
// its edge stands out on either theme.
class DialogBackdrop : public ShellPart {
public:
    static constexpr int kShadow = 14;

    DialogBackdrop(QDialog* dialog, QWidget* host, bool dismissible)
        : ShellPart(host, QStringLiteral("modal_backdrop")), m_dialog(dialog), m_dismissible(dismissible)
    {
        // Without the toolkit's modality the backdrop is what keeps the pointer off the window.
        if (dismissible) {
            setAttribute(Qt::WA_TransparentForMouseEvents, false);
            // Keys, shortcuts and what a native child of the window would take past the backdrop
            // are kept from the window as the toolkit's modality would keep them.
            qApp->installEventFilter(this);
        }
        setGeometry(host->rect());
        host->installEventFilter(this);
        dialog->installEventFilter(this);
        connect(dialog, &QObject::destroyed, this, &QObject::deleteLater);
        show();
        raise();
    }
    QDialog* dialog() const { return m_dialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_dismissible && keptFromTheWindow(watched, event))
            return true;
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        } else if (watched == parent() && event->type() == QEvent::WindowActivate && m_dismissible && m_dialog) {
            // The window behind was brought forward: its keys would reach what the dialog covers.
            QPointer<QDialog> dialog = m_dialog;
            QMetaObject::invokeMethod(
                this,
                [dialog] {
                    // A modal dialog opened over it (a question it asks) stays on top: raising this
                    // one would hide it where nothing can reach it.
                    const QWidget* modal = QApplication::activeModalWidget();
                    if (dialog && dialog->isVisible() && (!modal || modal == dialog)) {
                        dialog->raise();
                        dialog->activateWindow();
                    }
                },
                Qt::QueuedConnection);
        } else if (watched == m_dialog) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                update();
                break;
            case QEvent::Hide:
                hide();
                deleteLater();
                break;
            default:
                break;
            }
        }
        return false;
    }
    // Every pointer event on the window stops here; a click, press and release both on the
    // backdrop, closes the dialog. Closing on the press would hand the release to whatever lies
    // under the pointer once the backdrop has gone.
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        m_pressed = event->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (click && m_dialog)
            m_dialog->reject();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
    void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = AppTheme::installed();
        QPainter p(this);
        // The barrier: black at half opacity, in every theme.
        p.fillRect(rect(), QColor(0, 0, 0, 128));
        if (!m_dialog)
            return;
        const QRect place(mapFromGlobal(m_dialog->geometry().topLeft()), m_dialog->geometry().size());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (const auto card = ModalDialogShell::cardLook(m_dialog); card && card->shadowBlur > 0) {
            // Rings that grow as they fade, adding up to the asked strength under the card's edge.
            const int rings = std::max(1, card->shadowBlur / 2);
            const int ringAlpha = std::clamp(card->shadowAlpha / rings + 1, 1, 255);
            for (int step = card->shadowBlur; step > 0; step -= 2) {
                QPainterPath ring;
                ring.addRoundedRect(QRectF(place).adjusted(-step, -step + card->shadowOffset, step, step + card->shadowOffset),
                                    card->radius + step, card->radius + step);
                p.fillPath(ring, QColor(0, 0, 0, ringAlpha));
            }
            return;
        }
        for (int step = kShadow; step > 0; step -= 2) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(place).adjusted(-step, -step + 4, step, step + 4), step, step);
            p.fillPath(ring, themeColor(theme.scheme.shadow, 10));
        }
    }

private:
    // True for input meant for the window behind the dialog that the backdrop itself does not see.
    bool keptFromTheWindow(QObject* watched, QEvent* event)
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        if (!m_dialog || !m_dialog->isVisible() || watched == this)
            return false;
        QWidget* target = qobject_cast<QWidget*>(watched);
        if (!target) {
            // An application-wide shortcut of the window would still fire without this.
            if (auto* shortcut = qobject_cast<QShortcut*>(watched))
                target = qobject_cast<QWidget*>(shortcut->parent());
        }
        if (!target || target->window() != parentWidget()->window() || isAncestorOf(target))
            return false;
        // A click on a native child of the window, which the backdrop cannot cover, is a click
        // outside as well; Escape there closes the dialog as Cancel does.
        if (event->type() == QEvent::MouseButtonPress)
            m_pressedElsewhere = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool clicked = event->type() == QEvent::MouseButtonRelease && m_pressedElsewhere
                             && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        if (event->type() == QEvent::MouseButtonRelease)
            m_pressedElsewhere = false;
        if (clicked || (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape))
            m_dialog->reject();
        return true;
    }

    QPointer<QDialog> m_dialog;
    bool m_dismissible = false;
    bool m_pressed = false;
    bool m_pressedElsewhere = false;
};

// The look a dialog is drawn with: the card it asks for, else the theme's dialog corners with the
// plain outline (in high contrast, the strong border colour).
std::optional<ModalDialogShell::CardLook> shownCardLook(const QDialog* dialog)
{
    if (auto own = ModalDialogShell::cardLook(dialog))
        return own;
    const AppThemeData theme = AppTheme::installed();
    if (theme.dialogRadius <= 0)
        return std::nullopt;
    return ModalDialogShell::CardLook{int(std::lround(theme.dialogRadius))};
}

// The dialog's own border, drawn over its edge: the one thing that outlines it where no window
// manager frames it.
class DialogFrame : public ShellPart {
public:
    explicit DialogFrame(QDialog* dialog) : ShellPart(dialog, QStringLiteral("modal_dialog_frame"))
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(dialog->rect());
        dialog->installEventFilter(this);
        // Made while the dialog shows, so not shown with it.
        show();
        cutCorners();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            setGeometry(parentWidget()->rect());
            raise();
            cutCorners();
        }
        return false;
    }
    void cutCorners()
    {
        auto* dialog = static_cast<QDialog*>(parentWidget());
        const auto card = shownCardLook(dialog);
        if (!card || card->radius <= 0) {
            // Only a cut of its own is taken back (a theme without rounded dialogs came in).
            if (m_cut)
                dialog->clearMask();
            m_cut = false;
            return;
        }
        QPainterPath shape;
        shape.addRoundedRect(QRectF(dialog->rect()), card->radius, card->radius);
        dialog->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        m_cut = true;
    }
    bool m_cut = false;
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = AppTheme::installed();
        QPainter p(this);
        if (const auto card = shownCardLook(static_cast<QDialog*>(parentWidget())); card && card->radius > 0) {
            p.setRenderHint(QPainter::Antialiasing);
            QColor hairline = QColor::fromRgb(theme.highContrast ? theme.roles.borderStrong : theme.scheme.outline);
            hairline.setAlpha(theme.highContrast ? 255 : card->outlineAlpha);
            p.setPen(QPen(hairline, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), card->radius, card->radius);
            return;
        }
        p.setPen(QPen(QColor::fromRgb(theme.scheme.outline), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

bool blocksThroughBackdrop(const QDialog* dialog)
{
    const auto* dismissible = qobject_cast<const DismissibleDialog*>(dialog);
    return dismissible && dismissible->blocksItsWindow();
}

bool isShellDialog(const QDialog* dialog)
{
    if (!dialog->isWindow() || !dialog->parentWidget() || !(dialog->isModal() || blocksThroughBackdrop(dialog)))
        return false;
    const Qt::WindowType type = dialog->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

} // namespace

ModalDialogShell::ModalDialogShell(QObject* parent) : QObject(parent) {}

void ModalDialogShell::install(QApplication& app)
{
    if (app.findChild<ModalDialogShell*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new ModalDialogShell(&app));
}

QRect ModalDialogShell::placement(const QRect& host, const QRect& dialog, const QMargins& margins)
{
    QRect area = host.marginsRemoved(margins);
    if (area.width() <= 0 || area.height() <= 0)
        area = host;
    const QSize size(std::min(dialog.width(), area.width()), std::min(dialog.height(), area.height()));
    if (size == dialog.size() && host.contains(dialog))
        return dialog;
    QRect placed(QPoint(), size);
    placed.moveCenter(area.center());
    return placed;
}

void ModalDialogShell::setWindowMargins(QDialog* dialog, const QMargins& margins)
{
    dialog->setProperty("tarvoWindowMargins", QVariant::fromValue(margins));
}

QMargins ModalDialogShell::windowMargins(const QDialog* dialog)
{
    const QVariant wanted = dialog->property("tarvoWindowMargins");
    return wanted.canConvert<QMargins>() ? wanted.value<QMargins>() : QMargins(kInsetX, kInsetY, kInsetX, kInsetY);
}

void ModalDialogShell::setCardLook(QDialog* dialog, const CardLook& look)
{
    dialog->setProperty("tarvoCardRadius", look.radius);
    dialog->setProperty("tarvoCardOutlineAlpha", look.outlineAlpha);
    dialog->setProperty("tarvoCardShadowAlpha", look.shadowAlpha);
    dialog->setProperty("tarvoCardShadowBlur", look.shadowBlur);
    dialog->setProperty("tarvoCardShadowOffset", look.shadowOffset);
}

std::optional<ModalDialogShell::CardLook> ModalDialogShell::cardLook(const QDialog* dialog)
{
    if (!dialog || !dialog->property("tarvoCardRadius").isValid())
        return std::nullopt;
    return CardLook{dialog->property("tarvoCardRadius").toInt(), dialog->property("tarvoCardOutlineAlpha").toInt(),
                    dialog->property("tarvoCardShadowAlpha").toInt(), dialog->property("tarvoCardShadowBlur").toInt(),
                    dialog->property("tarvoCardShadowOffset").toInt()};
}

QWidget* ModalDialogShell::backdropOf(const QDialog* dialog)
{
    if (!dialog || !dialog->parentWidget())
        return nullptr;
    // The helpers have no meta-object of their own: found by name, then told apart by type.
    for (QWidget* child : dialog->parentWidget()->window()->findChildren<QWidget*>(QStringLiteral("modal_backdrop"),
                                                                                    Qt::FindDirectChildrenOnly)) {
        auto* backdrop = dynamic_cast<DialogBackdrop*>(child);
        if (backdrop && backdrop->dialog() == dialog && !backdrop->isHidden())
            return backdrop;
    }
    return nullptr;
}

bool ModalDialogShell::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && isShellDialog(dialog))
            dress(dialog);
    }
    return false;
}

void ModalDialogShell::dress(QDialog* dialog)
{
    QWidget* host = dialog->parentWidget()->window();
    if (!host || host == dialog || !host->isVisible())
        return;
    const QRect area = host->geometry();
    const QRect wanted = dialog->geometry();
    const QRect placed = placement(area, wanted, windowMargins(dialog));
    if (placed != wanted) {
        // A least size larger than the window gives way to the window.
        dialog->setMinimumSize(std::min(dialog->minimumWidth(), placed.width()),
                               std::min(dialog->minimumHeight(), placed.height()));
        dialog->setGeometry(placed);
    }
    if (!dialog->findChild<QWidget*>(QStringLiteral("modal_dialog_frame"), Qt::FindDirectChildrenOnly))
        new DialogFrame(dialog);
    if (!backdropOf(dialog))
        new DialogBackdrop(dialog, host, blocksThroughBackdrop(dialog));
}

DismissibleDialog::DismissibleDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void DismissibleDialog::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
        // exec(), open() and setModal() all ask through this attribute; asked for nothing, the
        // dialog shows as a plain window.
        m_blocking = testAttribute(Qt::WA_ShowModal) && host && host != this && host->isVisible();
        if (m_blocking) {
            // Without the shell nothing would block the window behind.
            ModalDialogShell::install(*qApp);
            m_askedModality = windowModality();
            setWindowModality(Qt::NonModal);
        }
        QDialog::setVisible(true);
        // The toolkit brings a modal window forward by itself, and this one blocks as much: where no
        // window manager does it either, typing would still reach the window behind.
        if (m_blocking && isVisible()) {
            raise();
            activateWindow();
        }
        return;
    }
    QDialog::setVisible(visible);
    // Shown again later, the dialog is modal as it was asked to be.
    if (!visible && m_blocking) {
        m_blocking = false;
        setWindowModality(m_askedModality);
    }
}

} // namespace tarvo
