#pragma once

#include "core/database/app_database.h"
#include "core/database/queries/download_tag_queries.h"
#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "core/providers/value_holder.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

class DownloadProgressSnapshots;
class SmartQueueService;

// The downloads selected for batch work in the download list; replaced as a whole.
using DownloadBatchSelection = ValueHolder<QSet<qint64>>;
inline const Provider<DownloadBatchSelection> batchSelectionProvider{
    [](ProviderRef&) { return std::make_shared<DownloadBatchSelection>(); }, "batchSelectionProvider"};

// The keyboard-focused row of the download list: its position and its identity.
using FocusedDownloadIndex = ValueHolder<std::optional<int>>;
inline const Provider<FocusedDownloadIndex> focusedDownloadIndexProvider{
    [](ProviderRef&) { return std::make_shared<FocusedDownloadIndex>(); }, "focusedDownloadIndexProvider"};
using FocusedDownloadItem = ValueHolder<std::optional<QString>>;
inline const Provider<FocusedDownloadItem> focusedDownloadItemProvider{
    [](ProviderRef&) { return std::make_shared<FocusedDownloadItem>(); }, "focusedDownloadItemProvider"};

// The priority suggested for a new download, from the platforms the user downloads from most.
extern const Provider<SmartQueueService> smartQueueServiceProvider;

// Every download's tags, read again whenever a tag changes (empty until the first read).
using DownloadTagsMapHolder = ValueHolder<db::DownloadTagsMap>;
inline const Provider<DownloadTagsMapHolder> tagsMapProvider{
    [](ProviderRef& ref) {
        auto holder = std::make_shared<DownloadTagsMapHolder>();
        // The watch is the holder's child: it stops with the holder.
        db::WatchQuery* watch = db::watchAllTagsMap(ref.read(db::databaseProvider), holder.get()).release();
        QObject::connect(watch, &db::WatchQuery::changed, holder.get(), [target = holder.get()](const QVariant& value) {
            target->set(value.value<db::DownloadTagsMap>());
        });
        QObject::connect(watch, &db::WatchQuery::failed, holder.get(), [](const QString& error) {
            appLogger().warning(QStringLiteral("Download tags could not be read: ") + error);
        });
        watch->start();
        return holder;
    },
    "tagsMapProvider"};

// The YouTube address refreshes under way, as the rows tell them: download id to its attempt (1 to 3).
using DownloadRecoveryAttempts = ValueHolder<QHash<qint64, int>>;
extern const Provider<DownloadRecoveryAttempts> downloadRecoveryAttemptsProvider;

// One watch per download id over the progress registry: a view follows only its download.
extern const Provider<DownloadProgressSnapshots> downloadProgressSnapshotProvider;

} // namespace tarvo
