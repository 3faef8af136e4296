#pragma once

#include "core/binaries/binary_type.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace tarvo {

class AppGlobalStatusBannerStack;
class ProviderContainer;

// The status banners along the bottom edge of the shell: missing tools (read again whenever the
// tools are refreshed) and a lost connection. The stack lies over the host's lower edge; the host
// is told the height it takes, so that its content ends above it.
class ShellStatusBanners : public QObject {
    Q_OBJECT
public:
    ShellStatusBanners(ProviderContainer& container, QWidget* host, std::function<void(int height)> placed);

    AppGlobalStatusBannerStack* stack() const { return m_banners; }
    // A new stack for a new language or theme: new rows carry the new texts and colours.
    void rebuild();
    // Lays the stack along the host's lower edge at the host's width.
    void place();

private:
    QCoro::Task<> readMissingTools();
    void refresh();

    ProviderContainer& m_container;
    QWidget* m_host;
    std::function<void(int height)> m_placed;
    QPointer<AppGlobalStatusBannerStack> m_banners;
    std::optional<QList<BinaryType>> m_missingTools;
    std::optional<bool> m_online;
};

} // namespace tarvo
