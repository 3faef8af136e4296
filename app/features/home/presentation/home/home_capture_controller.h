#pragma once

#include "core/network/proxy_configuration.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/floating_capture/domain/entities/capture_operation_tracker.h"
#include "features/floating_capture/domain/entities/capture_side_effect.h"
#include "features/floating_capture/domain/entities/popup_action_result.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class HomeRoadContext;

// What the capture road reaches of the floating capture; every member may be left empty (then
// the popup hears nothing and no link is offered again early).
struct HomeCaptureServices {
    // Hands a result to the popup.
    std::function<QCoro::Task<>(PopupActionResult)> sendToPopup;
    // Lets the capture offer a link again after its download did not come about.
    std::function<void(QString url)> releaseRetry;
    // Whether the download queue will retry a failed download by itself.
    std::function<bool(qint64)> pendingRecovery;
};

// The capture road of the home screen: a download the popup could not start by itself (the user
// must choose, or asked for more options) runs the link's own start road here, and the popup
// hears once how its click ended; the popup's "open in the app" puts the link into the field.
class HomeCaptureController : public QObject {
    Q_OBJECT
public:
    HomeCaptureController(HomeRoadContext& context, HomeCaptureServices services);
    ~HomeCaptureController() override;

    // True when a download was admitted; completes once the popup has been told otherwise, or
    // with false as soon as the screen closes.
    QCoro::Task<bool> handleCaptureDownloadRequest(CaptureDownloadRequest request, ProxyRouteSnapshot route);
    // Answers every request still being admitted with no download (the screen is closing).
    void closeAdmissions();
    void handleCaptureOpenInApp(const QString& url);
    // Every change of the queue's list: the popup hears the operations that ended.
    void downloadsChanged(const DownloadList& previous, const DownloadList& next);

    CaptureOperationTracker& tracker() { return m_tracker; }

private:
    using Admission = QPromise<bool>;
    // The request's own road; it answers through the admission's promise.
    QCoro::Task<> runCaptureAdmission(CaptureDownloadRequest request, ProxyRouteSnapshot route, quint64 id,
                                      std::shared_ptr<Admission> admission);
    QCoro::Task<bool> admitCaptureRequest(CaptureDownloadRequest request, ProxyRouteSnapshot route);
    void emitTerminalResults(const DownloadList& previous, const DownloadList& next);
    void analysisFailed(const QString& url, DownloadErrorCode code);
    QCoro::Task<> send(PopupActionResult result, QString failureLine = QStringLiteral("[Capture] terminal result delivery failed"));
    void releaseRetry(const QString& url);

    HomeRoadContext& m_context;
    HomeCaptureServices m_services;
    CaptureOperationTracker m_tracker;
    // While a direct request waits for its decision: its link and operation.
    std::optional<QString> m_directTokenUrl;
    std::optional<QString> m_directOperationId;
    // The requests whose callers still wait, by the order they came in.
    QHash<quint64, std::shared_ptr<Admission>> m_admissions;
    quint64 m_lastAdmission = 0;
};

} // namespace tarvo
