#pragma once
// The program's backend service pointed at a backend on this machine, as one fixed device with its
// credentials kept in memory only.
#include <QUrl>

#include <memory>

namespace tarvo {
class BackendService;
}

namespace tarvo::test {

std::shared_ptr<BackendService> backendServiceOn(const QUrl& baseUrl);

} // namespace tarvo::test
