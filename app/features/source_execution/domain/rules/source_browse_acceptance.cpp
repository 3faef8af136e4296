#include "features/source_execution/domain/rules/source_browse_acceptance.h"

#include "features/source_execution/domain/rules/source_execution_acceptance_factory.h"

#include <QJsonDocument>
#include <QUuid>

#include <optional>

namespace tarvo {

namespace {

QString sbaNewId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The name given, else the source's own title: a folder or playlist asked for is never dropped
// for want of a name.
std::optional<QString> sbaNamed(bool wanted, const QString& name, const QString& title)
{
    if (!wanted)
        return std::nullopt;
    const QString given = name.trimmed().isEmpty() ? title.trimmed() : name.trimmed();
    return given.isEmpty() ? std::nullopt : std::optional<QString>(given);
}

} // namespace

SourceExecutionAcceptance sourceBrowseAcceptanceOf(const SourceBrowseDownloadSubmission& submission,
                                                   const QString& downloadPath, bool heroRequest,
                                                   std::optional<QString> libraryDestination)
{
    SourceExecutionAcceptanceFactory::Input input;
    if (submission.browse.probed) {
        // The probe's own record: canonical identity, publisher and the source's real total.
        input.source = *submission.browse.probed;
        input.source.page = SourcePage{};
        if (input.source.sourceUrl.trimmed().isEmpty())
            input.source.sourceUrl = submission.browse.url;
    } else {
        input.source.platform = submission.browse.platform;
        input.source.kind = submission.browse.kind;
        input.source.sourceUrl = submission.browse.url;
        input.source.title = submission.browse.title;
        input.source.thumbnailUrl = submission.browse.thumbnailUrl;
        input.source.totalCount = int(submission.selection.size());
    }
    const QString sourceTitle = input.source.title.value_or(submission.browse.title);
    input.selection = SourceExplicitSelection(submission.selection);
    // The header's one-click start of one media marks its execution as a single request.
    const QString hero = heroRequest && submission.browse.kind == SourceKind::singleMedia ? QStringLiteral("hero-") : QString();
    input.executionId = hero + sbaNewId();
    input.submissionId = hero + sbaNewId();
    input.defaultPresetJson =
        QString::fromUtf8(QJsonDocument(submission.downloadOptionsJson()).toJson(QJsonDocument::Compact));
    const QString own = submission.preset.saveLocation.value_or(QString()).trimmed();
    input.organization.destinationPath = own.isEmpty() ? downloadPath : own;
    // A folder of its own is made in the library: under the root or the chosen collection.
    if (submission.createFolder && libraryDestination && !libraryDestination->trimmed().isEmpty())
        input.organization.destinationPath = libraryDestination->trimmed();
    input.organization.collectionName = sbaNamed(submission.createFolder, submission.folderName, sourceTitle);
    input.organization.playerPlaylistName =
        sbaNamed(submission.effectiveCreatePlayerPlaylist(), submission.playerPlaylistName, sourceTitle);
    return SourceExecutionAcceptanceFactory::build(input);
}

} // namespace tarvo
