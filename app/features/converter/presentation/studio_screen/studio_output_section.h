#pragma once

#include "core/conversion/conversion_job.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

// The studio's recent results: the four newest jobs not dismissed, as tiles with their status, progress or
// sizes and their actions, and the link to the whole library. A progress tick rewrites its tile's
// line only; the tiles are laid out anew when the jobs or their statuses change.
class StudioOutputSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShown = 4;

    struct Actions {
        std::function<void(const ConversionJob&)> open;
        std::function<void(const QString& id)> reveal;
        std::function<void(const QString& id)> cancel;
        std::function<void(const QString& id)> retry;
        std::function<void(const ConversionJob&)> log;
        std::function<void()> seeAll;
        // Hides a tile until the program restarts; the job stays in the queue and the library.
        std::function<void(const QString& id)> dismiss;
    };

    StudioOutputSection(std::function<QList<ConversionJob>()> jobs, Actions actions, QWidget* parent = nullptr,
                        std::function<QSet<QString>()> hidden = {});

    // Reads the jobs again.
    void showAnew();
    // How many times the tiles were laid out anew.
    int resets() const { return m_resets; }

private:
    QWidget* jobTile(const ConversionJob& job, QWidget* parent);
    static void showOutputProgress(QProgressBar* bar, const ConversionJob& job);

    std::function<QList<ConversionJob>()> m_jobs;
    std::function<QSet<QString>()> m_hidden;
    Actions m_actions;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    QPushButton* m_seeAll = nullptr;
    // What the tiles were built for: ids with their statuses.
    QString m_key;
    QHash<QString, QLabel*> m_lines;
    QHash<QString, QProgressBar*> m_bars;
    int m_resets = 0;
};

} // namespace tarvo
