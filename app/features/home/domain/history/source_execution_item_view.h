#pragma once

#include "features/downloads/domain/entities/download_error_code.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

enum class SourceExecutionOpenTarget { rightPanel, executionDialog, chooseOptions };

// What a row or panel of a playlist or source execution shows, from the record and its summary.
struct SourceExecutionItemView {
    PlaylistExecutionSession execution;
    std::optional<PlaylistExecutionHistorySummary> summary;

    QString title() const;
    QString platform() const;
    QString sourceUrl() const;
    std::optional<QString> thumbnail() const;
    std::optional<QDateTime> scheduledAt() const;
    bool isFailure() const;
    DownloadErrorCode errorCode() const;
    bool canRetry() const;
    bool signInResolvesFailure() const;
    // A translation key.
    QString statusLabel() const;

private:
    QString failureMessage() const;
};

SourceExecutionOpenTarget sourceExecutionOpenTarget(const PlaylistExecutionSession& execution);

} // namespace tarvo
