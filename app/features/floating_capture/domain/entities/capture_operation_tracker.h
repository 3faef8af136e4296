#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/floating_capture/domain/entities/popup_action_result.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tarvo {

// One popup click may become several downloads that show up, retry and end at different moments;
// the popup wants exactly one final answer per click. Keeps the downloads of each popup operation
// and gives that answer once all of them have ended.
class CaptureOperationTracker {
public:
    // An open operation under its id; none without one.
    void begin(const std::optional<QString>& operationId, const std::optional<QString>& url);
    void seal(const QString& operationId);
    void startFailed(const QString& operationId);
    // Without an operation id the download forms an operation of its own, sealed at once.
    void registerDownload(qint64 downloadId, const std::optional<QString>& operationId, const std::optional<QString>& url,
                   bool suppressResult = false);

    // Advances every operation by the two lists; the final results, in the order of the operations.
    QList<PopupActionResult> update(const DownloadList& previous, const DownloadList& next, const QString& cancelledText,
                                    const QString& startFailedText,
                                    const std::function<bool(qint64)>& pendingRecovery);

    int operationCount() const { return static_cast<int>(m_operations.size()); }

private:
    struct Row {
        qint64 id = 0;
        std::optional<DownloadEntity> record;
        bool seen = false;
        bool terminal = false;
        bool vanished = false;
    };
    struct Operation {
        QString key;
        std::optional<QString> operationId;
        std::optional<QString> rawUrl;
        std::vector<Row> rows;
        bool sealed = false;
        bool suppressResult = false;
        int startFailures = 0;
    };
    Operation* find(const QString& key);
    static std::optional<PopupActionResult> resultOf(const Operation& operation, const QString& cancelledText,
                                                     const QString& startFailedText);

    std::vector<Operation> m_operations;
};

} // namespace tarvo
