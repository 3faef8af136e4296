/*
 * Controls one web view on an engine profile that it borrows. Calls from the program come in
 * through the AppWebViewController overrides, while the handle methods take in the page's own
 * events. Calls from page script arrive at ScriptBridge, whose post slot pairs with the onPost
 * callback. Creation and visibility are kept as state, so the inline getters answer from fields
 * without asking the engine.
 */
#pragma once

#include "core/services/app_web_view_controller.h"

#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QTimer>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace tarvo::engine {

class HostedPage;

// The page's one way to the program: post(channel, JSON array of the arguments).
class ScriptBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::function<void(const QString& channel, const QString& arguments)> onPost;

public Q_SLOTS:
    // Has to stay a slot: a web channel lets page script call an object's slots and invokable
    // methods, not its plain members.
    void post(const QString& channel, const QString& arguments);
};

class EngineWebViewController : public AppWebViewController {
public:
    EngineWebViewController(QWebEngineProfile* profile, AppWebViewOptions options, WebViewNavigationCallbacks callbacks,
                            QString assetFolder, QObject* parent);
    ~EngineWebViewController() override;

    void loadUrl(const QString& url) override;
    void reload() override;
    void stopLoading() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    std::optional<QString> currentUrl() const override;
    std::optional<QString> title() const override;
    void runJavaScript(const QString& source) override;
    void runJavaScriptReturningResult(const QString& source, std::function<void(QVariant)> done) override;
    void runIsolatedJavaScriptReturningResult(const QString& source, std::function<void(QVariant)> done) override;
    void addJavaScriptChannel(const QString& name, std::function<void(std::optional<QString>)> handler) override;
    void pause() override;
    void resume() override;
    QWidget* buildWidget(QWidget* parent) override;
    bool isNativeViewCreationPending() const override { return !m_created; }
    // Reports the applied state, not the wanted one, so a new controller counts as not paused.
    bool isPaused() const override { return !m_appliedVisible; }
    AppWebViewMode mode() const override { return m_options.mode; }
    std::optional<QString> mediaBridgeToken() const override { return m_bridgeToken; }
    // Has three answers: empty means no result is recorded, which is not the same as false.
    std::optional<bool> mediaScriptsInstalled() const override { return m_scriptsInstalled; }

    // The creation steps, once the page's renderer runs.
    void handleCreated();
    void handleLoadStart(const QString& url);
    void handleLoadStop(const QString& url, bool finished = true);
    void handleLoadError(bool mainFrame);
    void handleNewWindow(const QString& url);

private:
    // Scripts in different worlds share the page's DOM but not its JavaScript variables.
    void runReturningResultIn(quint32 world, const QString& source, std::function<void(QVariant)> done);
    void prepareMediaScripts(const QString& assetFolder);
    void installChannelScript(const QString& name);
    void syncVisibility();
    void deliverBridgeMessage(const QString& channel, const QString& arguments);

    // Borrowed: the environment that passes it in deletes it in its own destructor, so the
    // controller and its page must be gone by then.
    QWebEngineProfile* m_profile;
    AppWebViewOptions m_options;
    WebViewNavigationCallbacks m_callbacks;
    QString m_currentUrl;
    std::optional<QString> m_mountedUrl;
    std::optional<QString> m_bridgeToken;
    std::optional<bool> m_scriptsInstalled;
    QStringList m_userScripts;
    // Holds one handler per channel name.
    QMap<QString, std::function<void(std::optional<QString>)>> m_channels;
    bool m_created = false;
    bool m_desiredVisible = true;
    bool m_appliedVisible = true;
    // Widgets can be deleted by their parents; a QPointer then turns null, so test it before use.
    QPointer<QWidget> m_host;
    QPointer<QWebEngineView> m_view;
    HostedPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    ScriptBridge* m_bridge = nullptr;
    QTimer m_hangTimer;
    std::optional<QString> m_hangUrl;
};

} // namespace tarvo::engine
