/*
 * Parses a saved envelope's JSON and flattens it into the plain facts a download retry needs,
 * copying simple fields and leaving format selectors, the retry address and the resolved info to
 * BrowserRecipePlanner.
 */
#include "features/browser/domain/handoff/envelope_recipe_reader.h"

#include "core/errors/general_errors.h"
#include "features/browser/domain/entities/browser_download_envelope.h"
#include "features/browser/domain/handoff/browser_recipe_planner.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarvo {

BrowserRecipeFacts EnvelopeRecipeReader::read(const QString& envelopeJson, int handoffVersion) const
{
    const QJsonDocument document = QJsonDocument::fromJson(envelopeJson.toUtf8());
    // Malformed text yields a null document, so it ends in the same exception as a top-level
    // array.
    if (!document.isObject())
        throw FormatException(QStringLiteral("envelope_not_object"));
    const BrowserDownloadEnvelope envelope = BrowserDownloadEnvelope::fromJson(document.object(), handoffVersion);
    BrowserRecipeFacts facts;
    facts.url = envelope.recipe.sourceUrl;
    facts.pageUrl = envelope.recipe.pageUrl;
    facts.title = envelope.recipe.title;
    facts.intentId = envelope.intentId;
    facts.ytdlpKind = envelope.recipe.kind == BrowserRecipeKind::ytdlp;
    facts.headers = envelope.recipe.headers;
    facts.audioSelection = envelope.selection.mode == BrowserSelectionMode::audio;
    // The trim is optional and tested before it is read; without one, exactTrim is false.
    facts.exactTrim = envelope.selection.trim && envelope.selection.trim->accuracy == BrowserTrimAccuracy::exact;
    facts.formatSelector = BrowserRecipePlanner::formatSelector(envelope);
    facts.retryFormatSelector = BrowserRecipePlanner::retryFormatSelector(envelope);
    facts.retrySourceUrl = BrowserRecipePlanner::retrySourceUrl(envelope);
    facts.resolvedInfoJson = BrowserRecipePlanner::resolvedInfoJson(envelope);
    return facts;
}

} // namespace tarvo
