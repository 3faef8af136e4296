#include "core/widgets/modal_dialog_shell.h"

#include "core/theme/app_theme.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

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

    DialogBackdrop(QDialog* dialog, QWidget* host) : ShellPart(host, QStringLiteral("modal_backdrop")), m_dialog(dialog)
    {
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
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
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
        for (int step = kShadow; step > 0; step -= 2) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(place).adjusted(-step, -step + 4, step, step + 4), step, step);
            p.fillPath(ring, themeColor(theme.scheme.shadow, 10));
        }
    }

private:
    QPointer<QDialog> m_dialog;
};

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
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = AppTheme::installed();
        QPainter p(this);
        p.setPen(QPen(QColor::fromRgb(theme.scheme.outline), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

constexpr const char* kHeldByBarrier = "heldByOutsideBarrier";

// The barrier of a dialog that a press outside closes: input meant for the window under the
// dialog goes nowhere, as it would under a modal dialog, except that a press or Escape closes it.
// The press that closes it is kept from the window up to its release, so that it does not also
// reach what lies under the dialog.
class OutsidePressBarrier : public QObject {
public:
    explicit OutsidePressBarrier(QDialog* dialog) : QObject(dialog), m_dialog(dialog), m_host(dialog->parentWidget()->window())
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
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
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || !m_host || target->window() != m_host)
            return false;
        const bool shown = m_dialog && m_dialog->isVisible();
        if (!shown && !m_closingPress)
            return false;
        if (m_closingPress) {
            if (event->type() == QEvent::MouseButtonRelease)
                m_closingPress = false;
            return true;
        }
        const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (event->type() == QEvent::MouseButtonPress || escape) {
            m_closingPress = event->type() == QEvent::MouseButtonPress;
            m_dialog->reject();
        }
        return true;
    }

private:
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_host;
    bool m_closingPress = false;
};

bool isShellDialog(const QDialog* dialog)
{
    if (!dialog->isWindow() || !(dialog->isModal() || dialog->property(kHeldByBarrier).toBool()) || !dialog->parentWidget())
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

void ModalDialogShell::openClosedByPressOutside(QDialog* dialog)
{
    QWidget* host = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!host || host == dialog) {
        dialog->open();
        return;
    }
    dialog->setModal(false);
    // One barrier for a dialog however often it is shown.
    if (!dialog->property(kHeldByBarrier).toBool())
        new OutsidePressBarrier(dialog);
    dialog->setProperty(kHeldByBarrier, true);
    dialog->show();
    // Without the window system's modality nothing hands the dialog the keyboard: it takes it.
    dialog->activateWindow();
    dialog->raise();
}

QRect ModalDialogShell::placement(const QRect& host, const QRect& dialog)
{
    QRect area = host.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (area.width() <= 0 || area.height() <= 0)
        area = host;
    const QSize size(std::min(dialog.width(), area.width()), std::min(dialog.height(), area.height()));
    if (size == dialog.size() && host.contains(dialog))
        return dialog;
    QRect placed(QPoint(), size);
    placed.moveCenter(area.center());
    return placed;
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
    const QRect placed = placement(area, wanted);
    if (placed != wanted) {
        // A least size larger than the window gives way to the window.
        dialog->setMinimumSize(std::min(dialog->minimumWidth(), placed.width()),
                               std::min(dialog->minimumHeight(), placed.height()));
        dialog->setGeometry(placed);
    }
    if (!dialog->findChild<QWidget*>(QStringLiteral("modal_dialog_frame"), Qt::FindDirectChildrenOnly))
        new DialogFrame(dialog);
    if (!backdropOf(dialog))
        new DialogBackdrop(dialog, host);
}

} // namespace tarvo
