#include "startup/mandatory_update_gate.h"

#include "bridge/native_bridge_failure.h"
#include "core/config/brand_config.h"
#include "core/desktop/desktop_service_providers.h"
#include "core/l10n/l10n.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/update/auto_update_providers.h"
#include "core/widgets/update_dialog.h"
#include "shell/native_caption_surface_observer.h"

#include <QEvent>
#include <QTimer>
#include <QPainter>

namespace tarvo {

namespace {

QPointer<MandatoryUpdateGate>& blockingGate()
{
    static QPointer<MandatoryUpdateGate> gate;
    return gate;
}

// Black at 64 %, over everything the window shows; presses land here and do nothing.
class UpdateBarrier : public QWidget {
public:
    explicit UpdateBarrier(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("mandatory-update-barrier"));
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, int(0.64 * 255 + 0.5)));
    }
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}
};

} // namespace

bool MandatoryUpdateGate::blocks(const std::optional<UpdateCheckResponse>& offer)
{
    return AppConstants::isAppVersionKnown() && offer && offer->updateAvailable && offer->isMandatory;
}

QString MandatoryUpdateGate::dialogKeyFor(const UpdateCheckResponse& offer)
{
    const QString checksum = offer.checksum ? offer.checksum->trimmed().toLower() : QStringLiteral("no-checksum");
    return QStringLiteral("mandatory-update-") + offer.latestVersion.value_or(QString()) + QStringLiteral("-") + checksum;
}

MandatoryUpdateGate::MandatoryUpdateGate(ProviderContainer& container, QWidget* child, bool shellSurfaceExposed,
                                         NativeCaptionSurfaceObserver* captionObserver, QWidget* parent)
    : QWidget(parent), m_container(container), m_child(child), m_shellSurfaceExposed(shellSurfaceExposed),
      m_captionObserver(captionObserver)
{
    setObjectName(QStringLiteral("mandatory-update-gate"));
    m_child->setParent(this);
    m_barrier = new UpdateBarrier(this);
    // The host covers the barrier and places the dialog itself: nested layouts kept the size the
    // dialog had before its style and its later states, so its buttons were cut off.
    m_host = new QWidget(m_barrier);
    m_host->setObjectName(QStringLiteral("update-recovery-host"));
    m_host->installEventFilter(this);
    m_barrier->hide();
    connect(&container.read(appUpdateProvider), &AppUpdateOfferHolder::offerChanged, this, &MandatoryUpdateGate::sync);
    sync();
}

void MandatoryUpdateGate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_child->setGeometry(rect());
    m_barrier->setGeometry(rect());
    m_host->setGeometry(m_barrier->rect());
}

bool MandatoryUpdateGate::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog's size hint changes with its content and with its style and font, which arrive
    // when it is first shown; it is placed again once such a change has been laid out.
    const QEvent::Type type = event->type();
    if ((watched == m_host && (type == QEvent::LayoutRequest || type == QEvent::Resize || type == QEvent::Show)) ||
        (watched == m_dialog && (type == QEvent::LayoutRequest || type == QEvent::FontChange ||
                                 type == QEvent::StyleChange || type == QEvent::Polish || type == QEvent::Show)))
        schedulePlacement();
    return QWidget::eventFilter(watched, event);
}

void MandatoryUpdateGate::schedulePlacement()
{
    if (m_placementPending)
        return;
    m_placementPending = true;
    QTimer::singleShot(0, this, [this] {
        m_placementPending = false;
        placeDialog();
    });
}

void MandatoryUpdateGate::placeDialog()
{
    if (!m_dialog)
        return;
    constexpr int margin = 24;
    const QSize room = (m_host->size() - QSize(2 * margin, 2 * margin)).expandedTo(QSize(0, 0));
    QSize size = m_dialog->sizeHint().expandedTo(m_dialog->minimumSizeHint()).boundedTo(room);
    size = size.expandedTo(m_dialog->minimumSize()).boundedTo(m_dialog->maximumSize());
    const QRect area = m_host->rect();
    m_dialog->setGeometry(QRect(QPoint(area.center().x() - size.width() / 2 + 1, area.center().y() - size.height() / 2 + 1), size));
}

void MandatoryUpdateGate::sync()
{
    const std::optional<UpdateCheckResponse>& offer = m_container.read(appUpdateProvider).offer();
    const bool blocking = blocks(offer);
    const QString key = blocking ? dialogKeyFor(*offer) : QString();
    if (key != m_dialogKey || !blocking) {
        // A new version or checksum starts a fresh dialog with a fresh automatic download start.
        if (m_dialog) {
            m_dialog->hide();
            m_dialog->deleteLater();
        }
        m_dialog = nullptr;
        m_dialogKey = key;
        if (blocking) {
            UpdateDialogOffer values = UpdateDialogOffer::from(*offer, currentLanguage());
            values.isMandatory = true;
            m_dialog = new UpdateDialog(m_container.read(autoUpdateProvider), std::move(values), m_host,
                                        &m_container.read(trayServiceProvider));
            // Embedded in the gate's own host rather than a window of its own, so it stands on
            // the barrier inside the main window.
            m_dialog->setWindowFlags(Qt::Widget);
            m_dialog->setObjectName(QStringLiteral("update-dialog"));
            m_dialog->setAutoFillBackground(true);
            QPalette palette = m_dialog->palette();
            palette.setColor(QPalette::Window, AppColors::qcolor(AppTheme::installed().roles.surface1));
            m_dialog->setPalette(palette);
            m_dialog->installEventFilter(this);
            m_dialog->show();
            placeDialog();
            schedulePlacement();
            if (m_blocking)
                m_dialog->focusDefault();
        }
    }
    if (m_captionObserver)
        m_captionObserver->setShellSurfaceExposed(!blocking && m_shellSurfaceExposed);
    if (blocking == m_blocking)
        return;
    m_blocking = blocking;
    if (blocking) {
        QWidget* focused = window()->focusWidget();
        m_contentFocus = focused && m_child->isAncestorOf(focused) ? focused : nullptr;
    }
    // Disabled content takes no focus, presses or shortcuts; the dialog keeps the keyboard.
    m_child->setEnabled(!blocking);
    m_barrier->setVisible(blocking);
    if (blocking) {
        m_barrier->raise();
        schedulePlacement();
        blockingGate() = this;
        if (m_dialog)
            m_dialog->focusDefault();
    } else {
        if (blockingGate() == this)
            blockingGate() = nullptr;
        if (m_contentFocus)
            m_contentFocus->setFocus(Qt::OtherFocusReason);
        else
            m_child->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT blockingChanged(blocking);
}

void MandatoryUpdateGate::setShellSurfaceExposed(bool exposed)
{
    m_shellSurfaceExposed = exposed;
    if (m_captionObserver)
        m_captionObserver->setShellSurfaceExposed(!m_blocking && m_shellSurfaceExposed);
}

MandatoryUpdateGate* buildMandatoryUpdateHost(ProviderContainer& container, QWidget* child,
                                              NativeCaptionSurfaceObserver* captionObserver, QWidget* parent)
{
    const bool bridgeFailed = container.read(nativeBridgeFailureProvider).has();
    return new MandatoryUpdateGate(container, child, !bridgeFailed, captionObserver, parent);
}

QWidget* updateRecoveryHost()
{
    MandatoryUpdateGate* gate = blockingGate();
    return gate && gate->isBlocking() ? gate->dialogHost() : nullptr;
}

} // namespace tarvo
