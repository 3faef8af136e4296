#pragma once

#include "features/youtube_playlist/domain/playlist_execution_repository.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace tarvo {

// The options chooser of an execution that stopped waiting for a choice of format: one chooser
// per execution, one after another. The executions that wait for a choice here are those whose
// preset found nothing to download and that carry no analysis of their own to choose from, so
// the chooser sends them back to preparation, which asks the preset again with what changed.
class HeroOptionsChooser : public QObject {
    Q_OBJECT
public:
    HeroOptionsChooser(std::shared_ptr<PlaylistExecutionRepository> repository, QObject* parent = nullptr);

    // Starts the execution again after it left the wait.
    void setWake(std::function<void(QString executionId)> wake) { m_wake = std::move(wake); }

    // Completes when this execution's chooser ended; a second request while one is open for the
    // same execution does nothing.
    QCoro::Task<> chooseHeroDownloadOptions(QString executionId);
    bool isChoosing(const QString& executionId) const { return m_inFlight.contains(executionId); }

Q_SIGNALS:
    void chooserEnded();

private:
    QCoro::Task<> choose(QString executionId);
    void end(const QString& executionId);

    std::shared_ptr<PlaylistExecutionRepository> m_repository;
    std::function<void(QString)> m_wake;
    QSet<QString> m_inFlight;
    bool m_running = false;
};

} // namespace tarvo
