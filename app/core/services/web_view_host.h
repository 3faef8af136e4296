#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo {

// False for an empty address and for "about:blank": nothing to show.
bool shouldCreateAppWebView(const QString& url);
// An address as logs and breadcrumbs carry it: scheme, host and port only ("<invalid-url>" when
// it does not parse; "scheme:<redacted>" without a host).
QString sanitizeWebViewNavigationUrl(const QString& url);

// Where web-view lifecycle events go besides the log; start-up points it at the error reporter.
using WebViewBreadcrumbSink = std::function<void(const QString& message, const QVariantMap& data)>;
void setWebViewBreadcrumbSink(WebViewBreadcrumbSink sink);
// Logs "webview.<event> <data>" at info level and hands it to the breadcrumb sink.
void emitWebViewEvent(const QString& event, const QVariantMap& data = {});

// The media agent's page scripts in their order, each inside the host guard, the policy prelude
// before the first; throws when an asset cannot be read.
QStringList loadBrowserMediaAgentScripts(const QString& bridgeToken, const QJsonObject& adapterFlags,
                                         const std::optional<QJsonObject>& selectionHint, const QString& assetFolder);

} // namespace tarvo
