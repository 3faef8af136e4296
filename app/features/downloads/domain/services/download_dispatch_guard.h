#pragma once

#include <QCoroTask>

#include <functional>

namespace tarvo {

// The network gate a download passes before it is dispatched: with downloads allowed on Wi-Fi
// only, it asks whether the connection is Wi-Fi now; otherwise it lets everything through without
// asking the network at all.
class DownloadDispatchGuard {
public:
    using Condition = std::function<bool()>;
    using WifiCheck = std::function<QCoro::Task<bool>()>;

    // wifiOnly is read afresh at every call, so a settings change applies to the next dispatch.
    DownloadDispatchGuard(Condition wifiOnly, WifiCheck isWifi);

    // False: the download waits until the connection is Wi-Fi.
    QCoro::Task<bool> allowsDispatch() const;

private:
    Condition m_wifiOnly;
    WifiCheck m_isWifi;
};

} // namespace tarvo
