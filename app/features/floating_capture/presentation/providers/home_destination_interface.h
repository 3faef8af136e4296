#pragma once

#include "core/navigation/following_admission.h"
#include "core/network/proxy_configuration.h"
#include "core/navigation/website_download_deep_link.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/floating_capture/domain/entities/capture_side_effect.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace tarvo {

// What the shell asks of the home destination: the page kept mounted under every other
// destination, and the end of the website deep-link hand-off. It lives below the shell so that the
// home screen, a feature's screen, can implement it; it sits in the capture feature's face, whose
// routing hands the popup's downloads to it.
class HomeDestination : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // What a home built again in another theme or language takes over from the one it replaces:
    // the link being typed, where its cursor stood and whether the field had the focus, and where
    // the user stood in the downloads below it (kept by name by the home itself).
    struct CarryOver {
        QString link;
        int cursor = 0;
        bool linkFocused = false;
        QVariantMap places;
    };
    virtual CarryOver carryOver() const { return {}; }
    virtual void takeOver(const CarryOver& kept) { Q_UNUSED(kept); }
    // Whether work of this home is under way that would be lost with it (a start, a batch, a
    // followed item being admitted); startRoadStateChanged() is emitted whenever that may change.
    virtual bool hasWorkUnderWay() const { return !isStartRoadFree(); }
    virtual QCoro::Task<> handleWebsiteDownloadDeepLink(WebsiteDownloadDeepLinkRequest request) = 0;
    // A download the floating capture popup asked for, through the given proxy route; completes
    // once it is settled and the popup has been told. False when no download was admitted.
    virtual QCoro::Task<bool> handleCaptureDownloadRequest(CaptureDownloadRequest request, ProxyRouteSnapshot route)
    {
        Q_UNUSED(request);
        Q_UNUSED(route);
        co_return false;
    }
    // The popup's "open in the app": the link goes into the link field, nothing starts.
    virtual void handleCaptureOpenInApp(const QString& url) { Q_UNUSED(url); }
    // Whether a link handed over now would be started rather than turned away as busy (an
    // analysis or a batch under way); startRoadStateChanged() is emitted whenever that may change.
    virtual bool isStartRoadFree() const { return true; }
    // Clears the download list's selection and leaves any sub-view of the list.
    virtual void resetDownloadManagerNavigation() = 0;
    virtual void focusUrl() = 0;
    // Puts the link into the link field and starts it (a dropped link or a one-link text file).
    virtual QCoro::Task<> setUrlAndStart(QString url) = 0;
    // Opens the batch import with the given text (a dropped text file with several links).
    virtual QCoro::Task<> showBatchImport(QString initialText) = 0;
    // Opens the download list's search and puts the focus in it.
    virtual void focusSearch() {}
    // Reads a link from the clipboard into the link field and starts it.
    virtual QCoro::Task<> pasteUrlAndStart() { co_return; }

    // The shell's extraction history drawer: whether it is open, and the shell's toggle and close.
    virtual void setHistoryDrawerHost(bool isOpen, std::function<void()> toggle, std::function<void()> close)
    {
        Q_UNUSED(isOpen);
        Q_UNUSED(toggle);
        Q_UNUSED(close);
    }
    // An entry of the drawer, downloaded (with the options first when forceOptions is set).
    virtual QCoro::Task<> downloadClipboardHistoryItem(VideoInfo info, bool forceOptions = false)
    {
        Q_UNUSED(info);
        Q_UNUSED(forceOptions);
        co_return;
    }
    // Several entries of the drawer: one goes as a single entry, more as a batch.
    virtual QCoro::Task<> downloadClipboardHistoryItems(QList<VideoInfo> items)
    {
        Q_UNUSED(items);
        co_return;
    }

    // A followed item's download: the new download's id, or none when nothing was admitted. The
    // automatic road uses the source's stored preset and folder and never asks anything.
    virtual QCoro::Task<std::optional<qint64>> admitFollowingDownload(QString url)
    {
        Q_UNUSED(url);
        co_return std::nullopt;
    }
    virtual QCoro::Task<std::optional<qint64>> admitFollowingDownloadAutomatically(FollowingAdmissionRequest request)
    {
        Q_UNUSED(request);
        co_return std::nullopt;
    }

Q_SIGNALS:
    void startRoadStateChanged();
};

} // namespace tarvo
