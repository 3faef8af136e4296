/*
 * Carries one update link from its id to a possible install run. The id is checked and remembered,
 * its inbox file is claimed, and the request in it is validated before anything is shown or
 * started. The install controller is then refreshed, and its new state decides whether to install.
 * Failures after the claim are logged and not passed on, and the claimed file is removed on either
 * outcome.
 */
#include "features/browser/data/handoff/browser_update_inbox_handler.h"

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "features/browser/data/handoff/download_inbox_claim_store.h"
#include "features/browser/domain/companion/tarvo_browser_release.h"

#include <QJsonValue>
#include <QSet>
#include <QUrlQuery>

namespace tarvo {

namespace {

// The update hand-off's own ids, apart from the download hand-off's.
QStringList& rememberedUpdateIds()
{
    // One list for the whole process, so every handler instance sees the ids the others have
    // taken.
    static QStringList ids;
    return ids;
}

const QString kLogPrefix = QStringLiteral("tarvo://browser-update");

} // namespace

BrowserUpdateInboxHandler::BrowserUpdateInboxHandler(BrowserUpdateInboxHandlerDependencies dependencies)
    : m_deps(std::move(dependencies))
{
}

void BrowserUpdateInboxHandler::forgetRememberedIds() { rememberedUpdateIds().clear(); }

// Accepts exactly the five named keys, with nothing missing and nothing extra. The id inside the
// file must equal the one in the link, so a request cannot be run under another id.
qint64 BrowserUpdateInboxHandler::validatedReleaseSequence(const QJsonObject& request, const QString& id)
{
    static const QSet<QString> names{QStringLiteral("v"), QStringLiteral("id"), QStringLiteral("kind"),
                                     QStringLiteral("version"), QStringLiteral("releaseSequence")};
    const QStringList keys = request.keys();
    const QJsonValue v = request.value(QStringLiteral("v"));
    const QJsonValue version = request.value(QStringLiteral("version"));
    const QJsonValue sequence = request.value(QStringLiteral("releaseSequence"));
    if (keys.size() != 5 || QSet<QString>(keys.begin(), keys.end()) != names || !v.isDouble() || v.toDouble() != 3 ||
        request.value(QStringLiteral("id")).toString() != id ||
        request.value(QStringLiteral("kind")).toString() != QLatin1String("browserUpdate") || !version.isString() ||
        !tarvo_browser::isSemanticVersion(version.toString()) || !tarvo_browser::isReleaseSequence(sequence))
        throw FormatException(QStringLiteral("browser_update_request_invalid"));
    return sequence.toInteger();
}

QCoro::Task<> BrowserUpdateInboxHandler::handle(QUrl uri)
{
    const QString id = QUrlQuery(uri).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (!DownloadInboxClaimStore::isValidHandoffId(id)) {
        appLogger().warning(kLogPrefix + QStringLiteral(" invalid id"));
        co_return;
    }
    QStringList& remembered = rememberedUpdateIds();
    // The id is remembered before the claim, so a second delivery of the same link ends here
    // without a log line.
    if (!rememberHandoffId(remembered, id))
        co_return;
    const std::optional<CandidateInboxClaim> found = claimInCandidateInboxes(m_deps.applicationSupportDir, id);
    if (!found) {
        // Nothing was claimed, so the id is forgotten again; otherwise a later link with the same
        // id would be dropped even if its file had arrived by then.
        remembered.removeAll(id);
        appLogger().warning(kLogPrefix + QStringLiteral(" inbox file missing for ") + id);
        co_return;
    }
    const DownloadInboxClaimStore& store = found->store;
    const DownloadInboxClaim& claimed = found->claim;
    try {
        const qint64 asked = validatedReleaseSequence(store.read(claimed), id);
        if (m_deps.navigateToBrowser)
            m_deps.navigateToBrowser();
        // The controller can be destroyed while this coroutine is suspended. The QPointer then
        // turns null, which is why it is tested again after the refresh.
        QPointer<TarvoBrowserInstallController> controller = m_deps.controller;
        if (!controller)
            throw StateError(QStringLiteral("the install controller is gone"));
        QCoro::Task<> refreshing = controller->refresh();
        co_await refreshing;
        if (!controller)
            throw StateError(QStringLiteral("the install controller is gone"));
        const TarvoBrowserInstallState& state = controller->state();
        // If 12 is asked for, an offer of 12 or 13 is installed and an offer of 11 is not. The
        // state has to be read after the refresh, or the decision would rest on an older offer.
        if (state.phase == TarvoBrowserInstallPhase::updateAvailable && state.availableReleaseSequence &&
            *state.availableReleaseSequence >= asked) {
            QCoro::Task<> installing = controller->install();
            co_await installing;
        }
    } catch (const std::exception& failure) {
        const auto* known = dynamic_cast<const Exception*>(&failure);
        appLogger().warning(kLogPrefix + QStringLiteral(" request failed for ") + id,
                            known ? known->toString() : QString::fromUtf8(failure.what()));
    }
    // Reached after a caught failure too, so a request that failed is not left behind to be
    // claimed again.
    store.complete(claimed);
}

} // namespace tarvo
