#pragma once

#include "core/utils/clock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QFileSystemWatcher;

namespace tarvo {

// The recursive watch of the Library Root: every folder to depth 8 is watched, a burst of changes
// becomes one reconcileDue() 900 ms after its last event (on the injected clock), and the watch is
// re-armed after each reconciliation so that new folders are watched too. Only one root is
// watched at a time.
class LibraryRootWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{900};
    static constexpr int kMaxDepth = 8;

    explicit LibraryRootWatch(std::shared_ptr<Clock> clock, QObject* parent = nullptr);
    ~LibraryRootWatch() override;

    // Watches root and its folders; false when no watch could be set up, and armError() says why.
    bool arm(const QString& root);
    QString armError() const { return m_armError; }
    // Watches the folders that appeared since the last arm.
    void rearm();
    void disarm();
    bool isArmed() const { return !m_root.isEmpty(); }
    QString root() const { return m_root; }
    QStringList watchedFolders() const;

    // One change event (what the file system watcher reports).
    void noteChange();

Q_SIGNALS:
    void reconcileDue();

private:
    void addFolders(const QString& folder, int depth, QStringList& out) const;

    std::shared_ptr<Clock> m_clock;
    QFileSystemWatcher* m_watcher = nullptr;
    QString m_root;
    QString m_armError;
    std::unique_ptr<ScheduledCall> m_pending;
};

} // namespace tarvo
