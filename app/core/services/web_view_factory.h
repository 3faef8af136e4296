#pragma once

#include "core/services/app_web_view_controller.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarvo {

// A web page on the shared web-view profile, as the features meet it: they build on these
// interfaces only and never link the web engine, which stays in its own library until the first
// web view asks for it.
class WebPage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void load(const QUrl& url) = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    // Runs the script in the page's main world; done gets its result once it has run.
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;

Q_SIGNALS:
    void loadFinished(bool ok);
    void urlChanged(const QUrl& url);
    void titleChanged(const QString& title);
};

// A widget that shows one page of the shared profile.
class WebView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual WebPage* page() const = 0;
};

// How one view's pages differ from the shared profile's; the defaults change nothing.
struct WebViewOptions {
    // Sent with the view's requests; none: the profile's own.
    std::optional<QString> userAgent;
    // Media starts without the user's gesture.
    bool mediaAutoplay = false;
    // A player inside the page (or one of its frames) may take the whole screen.
    bool fullScreenFromFrames = false;
    // A page's script may open a window without the user's click.
    bool scriptsOpenWindows = true;
};

// Makes the pages and views of the shared profile. Both belong to the parent they are given.
class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    // A page without a view (for work in the background).
    virtual WebPage* createPage(QObject* parent) = 0;
    WebView* createView(QWidget* parent) { return createView(parent, WebViewOptions()); }
    virtual WebView* createView(QWidget* parent, const WebViewOptions& options) = 0;
    // A hosted web view with its owner's callbacks; its view is made by buildWidget.
    virtual AppWebViewController* createController(AppWebViewOptions options, WebViewNavigationCallbacks callbacks,
                                                   QObject* parent) = 0;
};

} // namespace tarvo
