/*
 * Turns link texts into calls of the callbacks given at construction. A text from the runner's
 * channel or the launch arguments is parsed leniently, must carry the handler's scheme and is then
 * routed by its host. The dispatcher splits a download link further: one with an "id" key goes to
 * the legacy handler, any other passes the duplicate guard before the website handler gets it.
 * Channel links arrive only after initialize(), whereas launch arguments are handled without it.
 */
#include "core/navigation/uri_scheme_handler.h"

#include "core/logging/app_logger.h"

namespace tarvo {

std::optional<QUrl> parseLenientUri(const QString& text)
{
    QUrl uri(text, QUrl::TolerantMode);
    if (!uri.isValid() || uri.scheme().isEmpty())
        return std::nullopt;
    return uri;
}

DownloadDeepLinkDispatcher::DownloadDeepLinkDispatcher(DeepLinkCallback legacyHandler, WebsiteHandler websiteHandler,
                                                       TimeSource clock)
    : m_legacyHandler(std::move(legacyHandler)), m_websiteHandler(std::move(websiteHandler)), m_guard(std::move(clock))
{
}

QCoro::Task<> DownloadDeepLinkDispatcher::dispatch(QUrl uri)
{
    // The presence of the key decides, even when its value is empty. Such a link ends here also
    // when no legacy handler is set, so it does not reach the website handler.
    if (queryHasKey(uri, QStringLiteral("id"))) {
        if (m_legacyHandler) {
            QCoro::Task<> legacy = m_legacyHandler(uri);
            co_await legacy;
        }
        co_return;
    }
    WebsiteDownloadDeepLinkRequest request = WebsiteDownloadDeepLinkRequest::fromUri(uri);
    // The guard remembers the fingerprint before the handler runs, so a repeat within its window
    // is dropped even while the first run is going on or after it has failed.
    if (!m_guard.accept(request.fingerprint))
        co_return;
    if (m_websiteHandler) {
        QCoro::Task<> website = m_websiteHandler(std::move(request));
        co_await website;
    }
}

UriSchemeHandler::UriSchemeHandler(QString channelName, QString scheme, DeepLinkCallback downloadCallback,
                                   DeepLinkCallback browserUpdateCallback)
    : m_scheme(std::move(scheme)), m_downloadCallback(std::move(downloadCallback)),
      m_browserUpdateCallback(std::move(browserUpdateCallback)), m_channel(std::move(channelName))
{
}

UriSchemeHandler::~UriSchemeHandler()
{
    *m_alive = false;
    if (m_initialized)
        m_channel.setMethodCallHandler({});
}

QCoro::Task<> UriSchemeHandler::initialize()
{
    if (m_initialized)
        co_return;
    // Set before the first suspension, so a second call made during the readiness signal returns
    // at once instead of installing the handler again.
    m_initialized = true;
    std::weak_ptr<bool> alive = m_alive;
    m_channel.setMethodCallHandler([this, alive](const QString& method, const QVariant& arguments) -> QCoro::Task<QVariant> {
        if (method != QLatin1String("handleUri") || arguments.typeId() != QMetaType::QString)
            co_return QVariant();
        // The weak pointer expires with m_alive, the handler's own member, so a late call returns
        // here before `this` is used.
        if (alive.expired())
            co_return QVariant();
        QCoro::Task<bool> handled = handleUri(parseLenientUri(arguments.toString()));
        co_await handled;
        co_return QVariant();
    });
    try {
        // Sent only once the handler is installed, so that a link arriving in response finds a
        // receiver.
        QCoro::Task<QVariant> signal = m_channel.invokeMethod(QStringLiteral("uriHandlerReady"));
        co_await signal;
    } catch (const MissingPluginException&) {
        // No runner listens (tests, a start without the runner's plug-ins): nothing to tell.
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("URI handler readiness signal failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> UriSchemeHandler::handleUri(std::optional<QUrl> uri)
{
    if (!uri)
        co_return false;
    if (uri->scheme().toLower() != m_scheme.toLower())
        co_return false;
    const QString host = uri->host().toLower();
    // A callback's exception is logged and the link still counts as handled, as does one with an
    // unknown host. False means no URI, a foreign scheme or a "browser-update" link without a
    // callback.
    try {
        if (host == QLatin1String("download")) {
            QCoro::Task<> call = m_downloadCallback(*uri);
            co_await call;
        } else if (host == QLatin1String("browser-update")) {
            if (!m_browserUpdateCallback)
                co_return false;
            QCoro::Task<> call = m_browserUpdateCallback(*uri);
            co_await call;
        }
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Download deep link failed"), QString::fromUtf8(e.what()));
    }
    co_return true;
}

QCoro::Task<bool> UriSchemeHandler::handleLaunchArguments(QStringList arguments)
{
    const QString prefix = m_scheme.toLower() + QStringLiteral("://");
    for (const QString& argument : arguments) {
        // The comparison ignores case, but the argument is parsed as given, so the case of its
        // query values survives. The first match ends the search.
        if (argument.toLower().startsWith(prefix)) {
            QCoro::Task<bool> handled = handleUri(parseLenientUri(argument));
            co_return co_await handled;
        }
    }
    co_return false;
}

} // namespace tarvo
