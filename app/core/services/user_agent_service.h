#pragma once

#include "core/providers/provider_container.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace tarvo {

// A random pick among 13 fixed desktop browser user agents.
class UserAgentService {
public:
    UserAgentService() : m_random(QRandomGenerator::securelySeeded()) {}
    explicit UserAgentService(quint32 seed) : m_random(seed) {}

    QString getRandomUserAgent();
    static const QStringList& userAgents();

private:
    QRandomGenerator m_random;
};

inline const Provider<UserAgentService> userAgentServiceProvider{
    [](ProviderRef&) { return std::make_shared<UserAgentService>(); }, "userAgentServiceProvider"};

} // namespace tarvo
