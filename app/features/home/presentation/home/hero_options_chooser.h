#pragma once

#include "features/downloads/domain/entities/download_config.h"
#include "features/youtube_playlist/domain/repositories/playlist_execution_repository.h"
#include "features/home/presentation/home/pending_hero_choices.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace tarvo {

// The options chooser of an execution that stopped waiting for a choice of format: one chooser
// per execution, one after another. A one-click execution whose preset matched nothing in its
// analysis opens the download options over that analysis, and what the user picks is the plan its
// item starts with; closing them leaves it waiting, to be opened again. An execution without such
// an analysis goes back to preparation, which asks the preset again with what changed.
class HeroOptionsChooser : public QObject {
    Q_OBJECT
public:
    HeroOptionsChooser(std::shared_ptr<PlaylistExecutionRepository> repository, QObject* parent = nullptr);

    // Starts the execution again after it left the wait.
    void setWake(std::function<void(QString executionId)> wake) { m_wake = std::move(wake); }
    // The download options over an analysis (its source link and the preset it was planned with);
    // none when they were closed.
    using ChooseConfig = std::function<QCoro::Task<std::optional<DownloadConfig>>(VideoInfo info, QString sourceUrl,
                                                                                  FormatPresetExtended preset)>;
    void setChooseConfig(ChooseConfig choose) { m_chooseConfig = std::move(choose); }
    void setPendingChoices(std::shared_ptr<PendingHeroChoices> pending) { m_pending = std::move(pending); }

    // Completes when this execution's chooser ended; a second request while one is open for the
    // same execution does nothing.
    QCoro::Task<> chooseHeroDownloadOptions(QString executionId);
    bool isChoosing(const QString& executionId) const { return m_inFlight.contains(executionId); }

Q_SIGNALS:
    void chooserEnded();

private:
    QCoro::Task<> choose(QString executionId);
    void end(const QString& executionId);
    // Back to preparation, and woken when that changed something.
    QCoro::Task<bool> resume(QString executionId);

    std::shared_ptr<PlaylistExecutionRepository> m_repository;
    std::function<void(QString)> m_wake;
    ChooseConfig m_chooseConfig;
    std::shared_ptr<PendingHeroChoices> m_pending = std::make_shared<PendingHeroChoices>();
    QSet<QString> m_inFlight;
    bool m_running = false;
};

} // namespace tarvo
