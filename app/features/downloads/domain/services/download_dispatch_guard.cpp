/*
 * Awaits the Wi-Fi check only when the Wi-Fi-only condition holds; both callables are called
 * untested, so both must be set.
 */
#include "features/downloads/domain/services/download_dispatch_guard.h"

namespace tarvo {

DownloadDispatchGuard::DownloadDispatchGuard(Condition wifiOnly, WifiCheck isWifi)
    : m_wifiOnly(std::move(wifiOnly)), m_isWifi(std::move(isWifi))
{
}

QCoro::Task<bool> DownloadDispatchGuard::allowsDispatch() const
{
    if (!m_wifiOnly())
        co_return true;
    QCoro::Task<bool> check = m_isWifi();
    co_return co_await check;
}

} // namespace tarvo
