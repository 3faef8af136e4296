/*
 * Decides whether an address is worth a web view, reduces addresses to what a log may carry,
 * reports lifecycle events and builds the media agent's page scripts. An event goes to the
 * application log first and then, when one has been set, to the single process-wide breadcrumb
 * sink. Event data is passed on as given, so callers must sanitize addresses before they put them
 * in. The script loader keeps no state: it reads its assets afresh on each call and wraps them in
 * a host test that runs in the page.
 */
#include "core/services/web_view_host.h"

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace tarvo {

namespace {

WebViewBreadcrumbSink& breadcrumbSink()
{
    static WebViewBreadcrumbSink sink;
    return sink;
}

// Keys come out sorted, since the map is ordered: ok = true and host = x read as "{host: x, ok:
// true}".
QString variantMapText(const QVariantMap& data)
{
    QStringList parts;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        parts << it.key() + QStringLiteral(": ") + it.value().toString();
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

QString jsonText(const QJsonValue& value)
{
    // The array lends a bare value a document to be written in, and its two brackets are then cut
    // off: the text ab goes through ["ab"] and comes out as "ab", quotes included.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

bool shouldCreateAppWebView(const QString& url)
{
    const QString trimmed = url.trimmed();
    return !trimmed.isEmpty() && trimmed != u"about:blank";
}

QString sanitizeWebViewNavigationUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return QStringLiteral("<invalid-url>");
    const QString scheme = parsed.scheme().toLower();
    if (scheme == u"about")
        return QStringLiteral("about:") + parsed.path();
    // An address without a host, such as a data: one, may carry its content in the path, so
    // nothing but the scheme is kept.
    if (parsed.host().isEmpty())
        return scheme + QStringLiteral(":<redacted>");
    QString text = scheme + QStringLiteral("://") + parsed.host();
    if (parsed.port() != -1)
        text += u':' + QString::number(parsed.port());
    return text + u'/';
}

void setWebViewBreadcrumbSink(WebViewBreadcrumbSink sink) { breadcrumbSink() = std::move(sink); }

void emitWebViewEvent(const QString& event, const QVariantMap& data)
{
    const QString name = QStringLiteral("webview.") + event;
    appLogger().info(data.isEmpty() ? name + u' ' : name + u' ' + variantMapText(data));
    // Calling an empty std::function throws, so events sent before a sink is set stop at the log.
    if (breadcrumbSink())
        breadcrumbSink()(name, data);
}

QStringList loadBrowserMediaAgentScripts(const QString& bridgeToken, const QJsonObject& adapterFlags,
                                         const std::optional<QJsonObject>& selectionHint, const QString& assetFolder)
{
    static const char* const assets[] = {
        "chromium-fork/component_extension/generic_network_probe.js", "browser/widget/in_app_webkit_network_bridge.js",
        "browser/widget/hls_manifest.js",                             "browser/widget/media_contract.js",
        "browser/widget/platform_probe.js",                           "browser/widget/in_app_webkit_bridge.js",
        "chromium-fork/component_extension/image_widget.js",          "browser/widget/media_widget.js",
    };
    QStringList texts;
    for (const char* asset : assets) {
        QFile file(QDir(assetFolder).filePath(QLatin1String(asset)));
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("Media agent asset unavailable: %1").arg(QLatin1String(asset)));
        // The token arrives with its JSON quotes and escapes, so it replaces the placeholder as a
        // complete JavaScript string literal.
        texts << QString::fromUtf8(file.readAll()).replace(QStringLiteral("__PELKIN_BRIDGE_TOKEN__"), jsonText(bridgeToken));
    }
    // Both JSON texts go into one arg() call, so a "%2" inside the first is not taken for the
    // second's place.
    const QString prelude =
        QStringLiteral("(function () {\n"
                       "  try {\n"
                       "    Object.defineProperty(window, '__pelkinMediaAdapterPolicy', {value: Object.freeze(%1), writable: false, configurable: false});\n"
                       "  } catch (e) {}\n"
                       "  globalThis.__pelkinDownloadDefaults = Object.freeze(%2);\n"
                       "})();")
            .arg(QString::fromUtf8(QJsonDocument(adapterFlags).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(QJsonDocument(selectionHint.value_or(QJsonObject())).toJson(QJsonDocument::Compact)));
    // The order of the tests matters: the account hosts are refused first, and a YouTube address
    // is accepted before the "login" test could refuse it.
    const QString guard = QStringLiteral(
        "(function () { var h = (location.hostname || '').toLowerCase();"
        " if (h === 'accounts.google.com' || h === 'myaccount.google.com') return false;"
        " if (h === 'youtube.com' || h.endsWith('.youtube.com')) return true;"
        " return String(location.href).toLowerCase().indexOf('login') < 0; })()");
    QStringList scripts;
    // The line break before the closing brace keeps an asset that ends in a line comment from
    // swallowing it.
    for (qsizetype i = 0; i < texts.size(); ++i)
        scripts << QStringLiteral("if (") + guard + QStringLiteral(") {\n") + (i == 0 ? prelude + u'\n' : QString()) + texts[i] +
                       QStringLiteral("\n}");
    return scripts;
}

} // namespace tarvo
