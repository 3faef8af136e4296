#include "startup/mandatory_update_gate.h"

#include "bridge/native_bridge_failure.h"
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/update/auto_update_providers.h"
#include "core/widgets/update_dialog.h"
#include "shell/native_caption_surface_observer.h"

#include <QGridLayout>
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
    auto* layout = new QGridLayout(m_barrier);
    m_host = new QWidget(m_barrier);
    m_host->setObjectName(QStringLiteral("update-recovery-host"));
    auto* hostLayout = new QGridLayout(m_host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host, 0, 0, Qt::AlignCenter);
    m_barrier->hide();
    connect(&container.read(appUpdateProvider), &AppUpdateOfferHolder::offerChanged, this, &MandatoryUpdateGate::sync);
    sync();
}

void MandatoryUpdateGate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_child->setGeometry(rect());
    m_barrier->setGeometry(rect());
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
            UpdateDialogOffer values = UpdateDialogOffer::from(*offer, Localization::instance().language());
            values.isMandatory = true;
            m_dialog = new UpdateDialog(m_container.read(autoUpdateProvider), std::move(values), m_host);
            // Embedded in the gate's own host rather than a window of its own, so it stands on
            // the barrier inside the main window.
            m_dialog->setWindowFlags(Qt::Widget);
            m_dialog->setObjectName(QStringLiteral("update-dialog"));
            m_dialog->setAutoFillBackground(true);
            QPalette palette = m_dialog->palette();
            palette.setColor(QPalette::Window, AppColors::qcolor(AppTheme::installed().roles.surface1));
            m_dialog->setPalette(palette);
            static_cast<QGridLayout*>(m_host->layout())->addWidget(m_dialog, 0, 0);
            m_dialog->show();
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
