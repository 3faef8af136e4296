#pragma once

#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/services/library_recovery_gate.h"
#include "features/library/domain/rules/collection_name_policy.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <memory>

namespace tarvo {

struct LibraryDiscoveryReport {
    qint64 collectionsAdded = 0;
    qint64 mediaAdded = 0;
    // The root folder does not exist; the pass changed nothing.
    bool rootUnavailable = false;
    bool operator==(const LibraryDiscoveryReport&) const = default;
};

// Makes the database agree with the disk under the Library Root: folders without a collection get
// one, media files without a file row become media items, vanished files are marked missing and
// files that came back are available again. Rows are never deleted. The walk runs off the GUI
// thread; the writes go in one transaction per folder. Failures are thrown.
class LibraryDiscoveryService {
public:
    static constexpr int kMaxDepth = 8;

    // A pass waits at the gate, when there is one, until the start-up's journal replay is done.
    explicit LibraryDiscoveryService(std::shared_ptr<LibraryLocalDatasource> datasource,
                                     std::shared_ptr<LibraryRecoveryGate> gate = nullptr);

    QCoro::Task<LibraryDiscoveryReport> reconcile(QString libraryRoot);

    // The 19 extensions that count as media, lower-cased with the dot.
    static const QSet<QString>& mediaExtensions();
    static bool isMediaFile(const QString& name);

private:
    std::shared_ptr<LibraryLocalDatasource> m_datasource;
    std::shared_ptr<LibraryRecoveryGate> m_gate;
    CollectionNamePolicy m_names;
};

} // namespace tarvo
