#pragma once

#include <QTcpServer>

namespace tarvo::test {

// A port on 127.0.0.1 that was free a moment ago: nobody listens on it, so a connection is refused.
quint16 closedLocalPort();

// A plain-HTTP server on 127.0.0.1 that answers anything with 400 and closes: spoken to with https,
// it is a TLS handshake that fails.
class PlainHttpAnswerer : public QTcpServer {
public:
    PlainHttpAnswerer();
};

} // namespace tarvo::test
