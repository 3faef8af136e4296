/*
 * Answers a popup's download request by running its link through the screen's own start road and
 * reporting the outcome back. Each request gets a promise in `m_admissions`: the caller awaits
 * that promise while the road runs beside it, and whichever of the road and `closeAdmissions`
 * comes first gives the answer. During the road, the tracker is told in a fixed order what the
 * operation began, registered, failed to start and sealed. Ended operations are then drawn from it
 * both by the road itself and by every queue change. A direct request also keeps its link and
 * operation id in two members, so that an analysis failure can be matched to it.
 */
#include "features/home/presentation/home/home_capture_controller.h"

#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/utils/url_normalizer.h"
#include "features/floating_capture/domain/entities/popup_result_delivery.h"
#include "features/home/presentation/home/home_road_context.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "features/home/presentation/history/home_state_holders.h"

#include <QLineEdit>
#include <QCoroFuture>
#include <QPointer>

#include <utility>

namespace tarvo {

HomeCaptureController::HomeCaptureController(HomeRoadContext& context, HomeCaptureServices services)
    : m_context(context), m_services(std::move(services))
{
}

HomeCaptureController::~HomeCaptureController() { closeAdmissions(); }

void HomeCaptureController::closeAdmissions()
{
    // The popup's routing serves its requests one at a time: a request left waiting on a road
    // nobody will finish would hold back every later one.
    const QHash<quint64, std::shared_ptr<Admission>> open = std::exchange(m_admissions, {});
    // The hash was emptied before this walk, so a road settling afterwards finds nothing to remove
    // and cannot disturb the iteration.
    for (const std::shared_ptr<Admission>& admission : open) {
        if (admission->future().isFinished())
            continue;
        admission->addResult(false);
        admission->finish();
    }
}

// The caller awaits a promise instead of the road itself, because the road may hang on a dialog or
// an analysis when the screen closes; `closeAdmissions` can then still answer false.
QCoro::Task<bool> HomeCaptureController::handleCaptureDownloadRequest(CaptureDownloadRequest request,
                                                                      ProxyRouteSnapshot route)
{
    auto admission = std::make_shared<Admission>();
    admission->start();
    const quint64 id = ++m_lastAdmission;
    m_admissions.insert(id, admission);
    QFuture<bool> answer = admission->future();
    // The road may reach its end inside this call if nothing in it suspends; the result then
    // already waits in `answer`.
    QCoro::connect(runCaptureAdmission(std::move(request), std::move(route), id, admission), this, [] {});
    // Nothing of the controller is used after this wait, since its destructor is one of the places
    // that complete the promise.
    const bool admitted = co_await answer;
    co_return admitted;
}

QCoro::Task<> HomeCaptureController::runCaptureAdmission(CaptureDownloadRequest request, ProxyRouteSnapshot route,
                                                         quint64 id, std::shared_ptr<Admission> admission)
{
    QPointer<HomeCaptureController> self(this);
    // The lambda holds a raw `this` and touches it only while `self` is set, as the road can
    // outlive the controller.
    const auto settle = [this, self, id, admission](bool admitted) {
        if (self)
            m_admissions.remove(id);
        // The first answer stands. If the screen closes during an analysis, `closeAdmissions` has
        // answered false, and a true arriving later from the road is dropped.
        if (admission->future().isFinished())
            return;
        admission->addResult(admitted);
        admission->finish();
    };
    try {
        QCoro::Task<bool> admitting = admitCaptureRequest(std::move(request), std::move(route));
        settle(co_await admitting);
    } catch (...) {
        if (self)
            m_admissions.remove(id);
        if (!admission->future().isFinished()) {
            // An exception is handed over through the promise and rethrown where the caller
            // awaits; without this the caller would wait until the screen closes.
            admission->setException(std::current_exception());
            admission->finish();
        }
    }
}

QCoro::Task<bool> HomeCaptureController::admitCaptureRequest(CaptureDownloadRequest request, ProxyRouteSnapshot route)
{
    QPointer<HomeCaptureController> self(this);
    const QString url = request.preview.rawUrl.trimmed();
    const std::optional<QString> operationId = request.operationId;
    m_context.view().setFieldText(url);
    // Only a direct request arms these members. A request for more options clears them, so
    // `analysisFailed` stays silent about its link.
    if (request.directDownload) {
        m_directTokenUrl = url;
        m_directOperationId = operationId;
    } else {
        m_directTokenUrl.reset();
        m_directOperationId.reset();
    }
    m_tracker.begin(operationId, url);
    std::optional<HomePresetChoice> preset;
    if (request.presetSnapshot)
        preset = HomePresetChoice{request.presetSnapshot->preset, request.presetSnapshot->manualMode};

    // The analysis failure of a direct request is told to the popup by its own code first.
    const QMetaObject::Connection failures =
        connect(&m_context.start(), &HomeStartController::analysisFailed, this, &HomeCaptureController::analysisFailed);
    // Declared outside the try block: after an exception the list is still empty, and the request
    // goes on to the ordinary "nothing created" ending below.
    QList<DownloadEntity> created;
    HomeCaptureStarts starts;
    try {
        // A request without a direct download is the popup's "more options": the options show.
        QCoro::Task<HomeCaptureStarts> starting =
            m_context.start().startCaptureLink(url, preset, !request.directDownload, route);
        starts = co_await starting;
        created = starts.created;
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Capture] Home admission failed"), exceptionText(e));
    }
    // The controller may have gone during the start. The answer is then taken from locals alone,
    // and Qt has already dropped the connection.
    if (!self)
        co_return !created.isEmpty();
    // Every request makes its own connection, so it is removed here or they would pile up.
    disconnect(failures);

    // Only a download the popup started is the popup's to follow; it hears at once that it began.
    if (request.directDownload)
        for (const DownloadEntity& download : std::as_const(created)) {
            const QString title = download.title.value_or(QString()).trimmed();
            QCoro::Task<> telling = send(PopupActionResult::started(operationId, url, title.isEmpty() ? url : title),
                                         QStringLiteral("[Capture] setActionResult after direct download failed"));
            co_await telling;
            if (!self)
                co_return true;
            // Followed from here on, so that its end can never be told before its start.
            m_tracker.registerDownload(download.id, operationId, url);
        }
    // Outputs of the request that could not start count in its final answer ("1/2: ...").
    if (request.directDownload && operationId && !created.isEmpty())
        for (int i = 0; i < starts.failedStarts; ++i)
            m_tracker.startFailed(*operationId);
    // Sealed only after the registrations and failed starts above, when no more outputs of this
    // request can be added.
    if (operationId)
        m_tracker.seal(*operationId);
    // A download may have ended before it was registered, when `downloadsChanged` could not yet
    // match it. Comparing an empty list with the current one catches that.
    emitTerminalResults({}, m_context.downloads());
    // Another request may have taken over these members during the waits; with a different id they
    // are left to it.
    if (m_directOperationId == operationId) {
        m_directTokenUrl.reset();
        m_directOperationId.reset();
    }
    const bool admitted = !created.isEmpty();
    if (!admitted && request.directDownload) {
        releaseRetry(url);
        // The start's own reason when it gave one, else the general one.
        QCoro::Task<> sending = send(PopupActionResult::failed(
            operationId, url, starts.failureText.value_or(l10n(QStringLiteral("downloads.startFailedGeneric")))));
        co_await sending;
    }
    co_return admitted;
}

void HomeCaptureController::handleCaptureOpenInApp(const QString& url)
{
    const QString link = url.trimmed();
    if (link.isEmpty())
        return;
    m_context.view().setFieldText(link);
    m_context.view().focusUrl();
}

void HomeCaptureController::downloadsChanged(const DownloadList& previous, const DownloadList& next)
{
    emitTerminalResults(previous, next);
}

void HomeCaptureController::emitTerminalResults(const DownloadList& previous, const DownloadList& next)
{
    const QList<PopupActionResult> results =
        m_tracker.update(previous, next, l10n(QStringLiteral("downloadStatus.cancelled")),
                         l10n(QStringLiteral("downloads.startFailedGeneric")), m_services.pendingRecovery);
    for (const PopupActionResult& result : results) {
        // Any ending but a completed one frees the link to be offered again.
        if (result.kind != PopupActionResult::Kind::completed && result.sourceUrl)
            releaseRetry(*result.sourceUrl);
        // Not awaited: a QCoro task starts at once and runs on after its handle is destroyed, so a
        // slow popup does not hold up the remaining results.
        QCoro::Task<> sending = send(result);
        Q_UNUSED(sending);
    }
}

void HomeCaptureController::analysisFailed(const QString& url, DownloadErrorCode code)
{
    // The two spellings of the link may differ, so they are compared by the normalizer and not as
    // plain strings.
    if (!m_directTokenUrl || !UrlNormalizer::same(*m_directTokenUrl, url))
        return;
    const std::optional<QString> operationId = m_directOperationId;
    // Copied out before the reset. The popup gets its own spelling of the link back, and a second
    // failure signal for it finds no token and is ignored.
    const QString link = *m_directTokenUrl;
    m_directTokenUrl.reset();
    m_directOperationId.reset();
    releaseRetry(link);
    PopupActionResult result = code == DownloadErrorCode::loginRequired
                                   ? PopupActionResult::authRequired(operationId, link)
                                   : PopupActionResult::failed(operationId, link, l10n(DownloadErrorCodeX::hintKey(code)),
                                                               name(code));
    QCoro::Task<> sending = send(std::move(result), QStringLiteral("[Capture] setActionResult on extraction error failed"));
    Q_UNUSED(sending);
}

QCoro::Task<> HomeCaptureController::send(PopupActionResult result, QString failureLine)
{
    QCoro::Task<> sending = deliverPopupResult(m_services.sendToPopup, std::move(result), std::move(failureLine));
    co_await sending;
}

void HomeCaptureController::releaseRetry(const QString& url) { releaseCaptureRetry(m_services.releaseRetry, url); }

} // namespace tarvo
