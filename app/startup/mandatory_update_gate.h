#pragma once

#include "core/network/backend_records.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tarvo {

class NativeCaptionSurfaceObserver;
class ProviderContainer;
class UpdateDialog;

// Blocks the whole program while the maker offers a mandatory update: the content loses focus and
// input under a dark barrier, and the required-offer dialog stands on top in a host of its own.
// Opens again by itself when the offer is withdrawn or no longer mandatory.
class MandatoryUpdateGate : public QWidget {
    Q_OBJECT
public:
    MandatoryUpdateGate(ProviderContainer& container, QWidget* child, bool shellSurfaceExposed,
                        NativeCaptionSurfaceObserver* captionObserver = nullptr, QWidget* parent = nullptr);

    // A known program version and an available, mandatory offer.
    static bool blocks(const std::optional<UpdateCheckResponse>& offer);
    // "mandatory-update-<latest>-<checksum>": a new version or checksum makes a fresh dialog.
    static QString dialogKeyFor(const UpdateCheckResponse& offer);

    bool isBlocking() const { return m_blocking; }
    // Whether the page inside is the shell, whose caption area is live while nothing blocks it.
    void setShellSurfaceExposed(bool exposed);
    QWidget* child() const { return m_child; }
    // The required-offer dialog; none while open.
    UpdateDialog* dialog() const { return m_dialog; }
    // Where dialogs that must stand above the barrier go while it blocks.
    QWidget* dialogHost() const { return m_host; }

Q_SIGNALS:
    void blockingChanged(bool blocking);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    // Centres the dialog at the size its content asks for, within the window.
    void placeDialog();
    void schedulePlacement();

    ProviderContainer& m_container;
    QWidget* m_child;
    bool m_shellSurfaceExposed;
    NativeCaptionSurfaceObserver* m_captionObserver;
    QWidget* m_barrier = nullptr;
    QWidget* m_host = nullptr;
    QPointer<UpdateDialog> m_dialog;
    // The content's focus when the gate closed; it gets it back when the gate opens.
    QPointer<QWidget> m_contentFocus;
    QString m_dialogKey;
    bool m_blocking = false;
    bool m_placementPending = false;
};

// The gate around the root view's content, told whether the native bridge failed at start-up.
MandatoryUpdateGate* buildMandatoryUpdateHost(ProviderContainer& container, QWidget* child,
                                              NativeCaptionSurfaceObserver* captionObserver, QWidget* parent);

// The host of the gate that blocks now, for dialogs that must appear above its barrier; none
// while no gate blocks.
QWidget* updateRecoveryHost();

} // namespace tarvo
