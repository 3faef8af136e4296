#include "shell/shell_status_banners.h"

#include "core/binaries/binary_providers.h"
#include "core/logging/app_logger.h"
#include "core/network/network_monitor_service.h"
#include "core/providers/provider_container.h"
#include "core/widgets/app_global_banner.h"
#include "shell/shell_banners.h"

#include <QTimer>
#include <QWidget>

namespace tarvo {

namespace {

// Follows the missing-tools value: it goes when that value is made anew (a refresh of the tools).
const Provider<QObject> missingToolsWatchProvider{[](ProviderRef& ref) {
                                                      ref.read(missingBinariesProvider);
                                                      return std::make_shared<QObject>();
                                                  },
                                                  "missingToolsWatchProvider"};

} // namespace

ShellStatusBanners::ShellStatusBanners(ProviderContainer& container, QWidget* host, std::function<void(int height)> placed)
    : m_container(container), m_host(host), m_placed(std::move(placed))
{
    // Missing tools and a lost connection are told along the bottom edge, over everything but the
    // drop overlay.
    m_banners = new AppGlobalStatusBannerStack(m_host);
    m_banners->setObjectName(QStringLiteral("global-status-banners"));
    QCoro::Task<> tools = readMissingTools();
    Q_UNUSED(tools);
    {
        std::shared_ptr<NetworkMonitorService> network = m_container.readShared(networkMonitorServiceProvider);
        connect(network.get(), &NetworkMonitorService::onlineChanged, this, [this](bool online) {
            m_online = online;
            refresh();
        });
        QPointer<ShellStatusBanners> guard(this);
        QCoro::connect(network->isOnline(true), this, [guard](bool online) {
            // A change heard meanwhile is newer than this first answer.
            if (guard && !guard->m_online) {
                guard->m_online = online;
                guard->refresh();
            }
        });
    }
}

void ShellStatusBanners::rebuild()
{
    // The banners keep their rows while their ids stay: new rows carry the new texts and colours.
    delete m_banners;
    m_banners = new AppGlobalStatusBannerStack(m_host);
    m_banners->setObjectName(QStringLiteral("global-status-banners"));
    refresh();
}

QCoro::Task<> ShellStatusBanners::readMissingTools()
{
    QPointer<ShellStatusBanners> self(this);
    std::optional<QList<BinaryType>> missing;
    try {
        QObject& watch = m_container.read(missingToolsWatchProvider);
        connect(&watch, &QObject::destroyed, this, [self] {
            if (self)
                QTimer::singleShot(0, self, [self] {
                    if (self) {
                        QCoro::Task<> again = self->readMissingTools();
                        Q_UNUSED(again);
                    }
                });
        });
        QCoro::Task<QList<BinaryType>> reading = m_container.read(missingBinariesProvider).get();
        missing = co_await reading;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Could not read the missing tools"), QString::fromUtf8(e.what()));
    }
    if (!self || !missing)
        co_return;
    m_missingTools = std::move(missing);
    refresh();
}

void ShellStatusBanners::refresh()
{
    m_banners->setBanners(shell_layout::globalBanners(m_missingTools, m_online));
    place();
}

void ShellStatusBanners::place()
{
    if (!m_banners)
        return;
    // A long message wraps in a narrow window: the stack takes the height its lines need at this width.
    const int width = m_host->width();
    const int h = m_banners->isHidden()              ? 0
                  : m_banners->hasHeightForWidth() ? m_banners->heightForWidth(width)
                                                   : m_banners->sizeHint().height();
    m_banners->setGeometry(0, m_host->height() - h, width, h);
    m_banners->raise();
    m_placed(h);
}

} // namespace tarvo
