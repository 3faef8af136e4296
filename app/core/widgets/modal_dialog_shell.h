#pragma once

#include <QObject>
#include <QRect>

class QApplication;
class QDialog;
class QWidget;

namespace tarvo {

// Every modal dialog over one of the program's windows opens inside that window's area, drawn with
// a border of its own and over the window dimmed behind it. The program's windows draw their own
// caption and have no system frame, and without a window manager a dialog taller than the window
// would open above its top edge with nothing to tell it from the screen behind.
class ModalDialogShell : public QObject {
    Q_OBJECT
public:
    // Watches the application's dialogs from now on; a second call does nothing.
    static void install(QApplication& app);

    // Where a dialog goes over a window whose area on the screen is `host`: where it is when that
    // lies inside the window, else in its middle, shrunk to the window's area less a margin where
    // it is larger.
    static QRect placement(const QRect& host, const QRect& dialog);

    // The dimmed backdrop shown behind the dialog, while it shows; null otherwise.
    static QWidget* backdropOf(const QDialog* dialog);

    static constexpr int kMargin = 16;

    // Shows a dialog over its window that a press outside it closes, with the same border and
    // dimmed backdrop. The window system's modality would swallow that press before any widget
    // saw it, so the dialog is held by a barrier of its own instead: the presses, keys and wheel
    // turns meant for the window under it are taken away, and a press there or Escape rejects the
    // dialog. A dialog without a parent window opens as a modal one.
    static void openClosedByPressOutside(QDialog* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ModalDialogShell(QObject* parent);
    void dress(QDialog* dialog);
};

} // namespace tarvo
