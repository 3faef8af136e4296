#pragma once

#include "features/source_analysis/domain/entities/youtube_search_result.h"

#include "core/widgets/modal_dialog_shell.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace tarvo {

class WebView;
class WebViewEnvironmentService;
class WebViewFactory;
struct WebViewOptions;

// A look at a result before downloading it: its watch page in an embedded web view on the shared
// profile (or, with no web view on this machine, a button that opens it in the browser), its title
// and channel, and Open in browser, Close and Download. A click outside it closes it.
class VideoPreviewDialog : public DismissibleDialog {
    Q_OBJECT
public:
    // The shared web-view environment's factory once it is ready; none when no web view can run.
    using WebViews = std::function<QCoro::Task<WebViewFactory*>()>;

    struct Inputs {
        YouTubeSearchResult video;
        std::function<void()> onDownload;
        // Empty: no web view, the browser button only.
        WebViews webViews;
    };

    enum class PlayerState { waiting, webView, fallback };

    explicit VideoPreviewDialog(Inputs inputs, QWidget* parent = nullptr);

    // Shows the dialog modally over the context; it deletes itself once closed.
    static VideoPreviewDialog* open(QWidget* context, Inputs inputs);

    // The YouTube video id the result stands for, from its id or else its address.
    static std::optional<QString> videoId(const YouTubeSearchResult& video);
    // The watch page of that id, else the result's own address.
    static QString previewUrl(const YouTubeSearchResult& video);
    // The factory of the environments' shared profile once it is ready; none when it cannot start.
    static WebViews sharedWebViews(WebViewEnvironmentService& environments);
    // The player's view: a desktop browser's user agent, and media that starts by itself.
    static WebViewOptions webViewOptions();

    PlayerState playerState() const { return m_state; }
    bool isPageLoading() const { return m_pageLoading; }
    WebView* webView() const { return m_view; }

Q_SIGNALS:
    void playerStateChanged();
    void pageLoadingChanged(bool loading);

private:
    QCoro::Task<> startPlayer();
    void showWebView(WebViewFactory& factory);
    void showFallback();
    void setPageLoading(bool loading);
    void openInBrowser() const;

    Inputs m_inputs;
    PlayerState m_state = PlayerState::waiting;
    bool m_pageLoading = true;
    QWidget* m_player = nullptr;
    QStackedLayout* m_playerStack = nullptr;
    QWidget* m_spinner = nullptr;
    WebView* m_view = nullptr;
};

// Shimmering placeholder rows while results load: a column exactly as tall as its rows (inside a
// list that scrolls already), or a list of its own that never scrolls.
class YouTubeSearchSkeleton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 90;
    static constexpr int kRowSpacing = 12;

    YouTubeSearchSkeleton(int itemCount, bool inlineRows, QWidget* parent = nullptr);
    int itemCount() const { return m_count; }

private:
    int m_count;
};

} // namespace tarvo
