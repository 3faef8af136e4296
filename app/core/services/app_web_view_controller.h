#pragma once

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace tarvo {

// How a hosted web view runs: a browser page, or a sign-in page without the script bridge, the
// media scripts and the network capture.
enum class AppWebViewMode { standard, authentication };

// A captured response of YouTube's video CDN.
struct WebViewMediaResponse {
    QString url;
    QMap<QString, QString> requestHeaders;
    QMap<QString, QString> responseHeaders;
    int status = 0;
    std::optional<QString> mimeType;
};

// What the owner of a hosted web view hears of it; every member may be left empty.
struct WebViewNavigationCallbacks {
    std::function<void(QString url)> onPageStarted;
    std::function<void(int percent)> onProgress;
    std::function<void(QString url)> onPageFinished;
    // The page's own title, each time it changes (a page may retitle itself long after it loaded).
    std::function<void(QString title)> onTitleChanged;
    std::function<void(QString description, bool isUnknown, bool isMainFrame, QString url)> onWebResourceError;
    std::function<void()> onNativeViewCreated;
    std::function<void(WebViewMediaResponse response)> onMediaResponse;
    // Before every navigation, sub-frames included: true lets it go on.
    std::function<bool(QString url, bool isMainFrame)> onNavigationRequest;
};

struct AppWebViewOptions {
    QString initialUrl;
    AppWebViewMode mode = AppWebViewMode::standard;
    // None: the engine's own.
    std::optional<QString> userAgent;
    // The media agent's switch and its adapter flags; the agent runs only in the standard mode.
    bool mediaAgentEnabled = true;
    QJsonObject mediaAdapterFlags;
    std::optional<QJsonObject> mediaSelectionHint;
};

// The one web-view controller of the program (browser tabs and the sign-in dialog). It forwards
// the engine's events to its owner's callbacks and lets the owner decide.
//
// Until its view exists, loadUrl only moves the address (loaded once when the view comes up),
// channels wait and visibility changes wait; the last desired visibility is the one applied.
class AppWebViewController : public QObject {
    Q_OBJECT
public:
    // Messages a page posts that are larger than this are dropped.
    static constexpr int kMaxBridgeMessageBytes = 512 * 1024;

    using QObject::QObject;

    virtual void loadUrl(const QString& url) = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // None until the view exists.
    virtual std::optional<QString> currentUrl() const = 0;
    virtual std::optional<QString> title() const = 0;
    virtual void runJavaScript(const QString& source) = 0;
    // done gets the value, the empty text when the page gave none or there is no view.
    virtual void runJavaScriptReturningResult(const QString& source, std::function<void(QVariant)> done) = 0;
    // The same in a script world of the program's own: it sees the page's document but not the
    // page's scripts, so a page can neither wrap what it calls nor forge its answer.
    virtual void runIsolatedJavaScriptReturningResult(const QString& source, std::function<void(QVariant)> done) = 0;
    // A named channel the page posts text to (window.<name>.postMessage(text)); the handler gets
    // the first argument, none when there was none. Throws StateError in the authentication mode.
    virtual void addJavaScriptChannel(const QString& name, std::function<void(std::optional<QString>)> handler) = 0;
    // Hidden and frozen, or shown and running again.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // The view, made on first call (it loads the address the controller stands for then).
    virtual QWidget* buildWidget(QWidget* parent) = 0;
    virtual bool isNativeViewCreationPending() const = 0;
    virtual bool isPaused() const = 0;
    virtual AppWebViewMode mode() const = 0;
    virtual std::optional<QString> mediaBridgeToken() const = 0;
    // None while the agent's scripts are being prepared.
    virtual std::optional<bool> mediaScriptsInstalled() const = 0;

Q_SIGNALS:
    void mediaScriptsSettled(bool installed);
};

} // namespace tarvo
