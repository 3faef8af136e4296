#pragma once

#include "core/binaries/binary_download_progress.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;

namespace tarvo {

class BinaryManager;
class ProviderContainer;

// The overall bar of the first-run setup: the tools done plus the fraction of the one in
// progress, over the tools in the run; 1 once complete, 0 for an empty run.
double binarySetupProgress(qint64 done, qint64 total, double fraction, bool isComplete = false);

enum class BinarySetupVisualState { preparing, complete, failed };
// "BinarySetupVisualState.<name>".
QString toString(BinarySetupVisualState state);

// What the setup screen draws: one of its three states, the bar's value and whether retry works.
class BinarySetupView : public QWidget {
    Q_OBJECT
public:
    explicit BinarySetupView(QWidget* parent = nullptr);

    // A failed state names the failure's cause and way out (the translation key of its hint).
    void show(BinarySetupVisualState state, double progress, bool isIndeterminate, bool canRetry,
              const QString& failureHintKey = QStringLiteral("firstRunSetup.failureHint"));
    using QWidget::show;

    BinarySetupVisualState state() const { return m_state; }
    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BinarySetupVisualState m_state = BinarySetupVisualState::preparing;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_status = nullptr;
    QStackedLayout* m_stateArea = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_check = nullptr;
    QPushButton* m_retry = nullptr;
};

// The first-run screen that installs the missing managed tools before the shell opens: one
// overall bar, a retry after a failed required tool, and no way to skip.
class BinarySetupScreen : public QWidget {
    Q_OBJECT
public:
    BinarySetupScreen(ProviderContainer& container, std::function<void()> onComplete, QWidget* parent = nullptr);

    BinarySetupView* view() const { return m_view; }
    BinarySetupVisualState visualState() const;
    double overallProgress() const;
    bool isIndeterminate() const;
    bool canRetry() const { return !m_isDownloading && !m_isRunning; }
    // The failure text of the last run (selects the failed state; not shown).
    std::optional<QString> error() const { return m_error; }
    // Runs started so far (the first one and each accepted retry).
    int runCount() const { return m_runs; }

    // The start after the first frame, and the retry action; ignored while a run is going.
    void initializeAndDownload();

private:
    QCoro::Task<> run();
    QCoro::Task<> downloadMissing(std::shared_ptr<BinaryManager> manager);
    void apply(const BinaryManagerProgress& event);
    void finishLater();
    void render();

    ProviderContainer& m_container;
    std::function<void()> m_onComplete;
    BinarySetupView* m_view = nullptr;
    bool m_isDownloading = false;
    bool m_isComplete = false;
    bool m_isRunning = false;
    // The manager can fetch no tool (a build without the signing key): a failure then says so.
    bool m_cannotInstallTools = false;
    std::optional<QString> m_error;
    qint64 m_completedCount = 0;
    qint64 m_totalCount = 4;
    double m_currentFraction = 0;
    qint64 m_currentTotalBytes = 0;
    std::optional<BinaryDownloadStatus> m_currentStatus;
    double m_progressFloor = 0;
    int m_runs = 0;
};

} // namespace tarvo
