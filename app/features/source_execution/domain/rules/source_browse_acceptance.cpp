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

std::optional<QString> sbaNamed(bool wanted, const QString& name)
{
    return wanted && !name.trimmed().isEmpty() ? std::optional<QString>(name.trimmed()) : std::nullopt;
}

} // namespace

SourceExecutionAcceptance sourceBrowseAcceptanceOf(const SourceBrowseDownloadSubmission& submission,
                                                   const QString& downloadPath, bool heroRequest)
{
    SourceExecutionAcceptanceFactory::Input input;
    input.source.platform = submission.browse.platform;
    input.source.kind = submission.browse.kind;
    input.source.sourceUrl = submission.browse.url;
    input.source.title = submission.browse.title;
    input.source.thumbnailUrl = submission.browse.thumbnailUrl;
    input.source.totalCount = int(submission.selection.size());
    input.selection = SourceExplicitSelection(submission.selection);
    // The header's one-click start of one media marks its execution as a single request.
    const QString hero = heroRequest && submission.browse.kind == SourceKind::singleMedia ? QStringLiteral("hero-") : QString();
    input.executionId = hero + sbaNewId();
    input.submissionId = hero + sbaNewId();
    input.defaultPresetJson =
        QString::fromUtf8(QJsonDocument(submission.downloadOptionsJson()).toJson(QJsonDocument::Compact));
    input.organization.destinationPath = submission.preset.saveLocation.value_or(downloadPath);
    input.organization.libraryFolderName = sbaNamed(submission.createFolder, submission.folderName);
    input.organization.playerPlaylistName =
        sbaNamed(submission.effectiveCreatePlayerPlaylist(), submission.playerPlaylistName);
    return SourceExecutionAcceptanceFactory::build(input);
}

} // namespace tarvo
