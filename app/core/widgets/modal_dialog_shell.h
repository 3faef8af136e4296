#pragma once

#include <QDialog>
#include <QMargins>
#include <QObject>
#include <QRect>

#include <optional>

class QApplication;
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
    // lies inside the window, else in its middle, shrunk to the window's area less the margins where
    // it is larger.
    static QRect placement(const QRect& host, const QRect& dialog,
                           const QMargins& margins = QMargins(kInsetX, kInsetY, kInsetX, kInsetY));

    // The least room a dialog keeps from its window's edges, when it wants other than the insets.
    static void setWindowMargins(QDialog* dialog, const QMargins& margins);
    static QMargins windowMargins(const QDialog* dialog);

    // A dialog drawn as a card: its corners rounded to `radius` (the window is cut to them, so no
    // square corner shows on a desktop that does not blend windows), outlined in the theme's outline
    // colour at `outlineAlpha`, over a shadow of black at `shadowAlpha` spread `shadowBlur` around it
    // and moved `shadowOffset` down. Without one a dialog keeps the plain square frame.
    struct CardLook {
        int radius = 0;
        int outlineAlpha = 255;
        int shadowAlpha = 0;
        int shadowBlur = 0;
        int shadowOffset = 0;
    };
    static void setCardLook(QDialog* dialog, const CardLook& look);
    static std::optional<CardLook> cardLook(const QDialog* dialog);

    // The dimmed backdrop shown behind the dialog, while it shows; null otherwise.
    static QWidget* backdropOf(const QDialog* dialog);

    // The room a dialog keeps from its window's sides and from its top and bottom.
    static constexpr int kInsetX = 40;
    static constexpr int kInsetY = 24;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ModalDialogShell(QObject* parent);
    void dress(QDialog* dialog);
};

// A modal dialog that a click outside it closes, as Cancel does. Qt drops every press on a window
// that a modal dialog blocks before anything can see it, so over a shown window this dialog gives up
// the toolkit's modality: its backdrop takes every press on the window behind and closes it, and
// hands the keyboard back to it when that window is brought forward. exec() and open() keep their
// meaning: each waits or answers as for any dialog, and nothing behind can be used meanwhile.
class DismissibleDialog : public QDialog {
    Q_OBJECT
public:
    explicit DismissibleDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // True while the dialog shows over its window, blocking it through the backdrop.
    bool blocksItsWindow() const { return m_blocking; }

    void setVisible(bool visible) override;

private:
    bool m_blocking = false;
    Qt::WindowModality m_askedModality = Qt::NonModal;
};

} // namespace tarvo
