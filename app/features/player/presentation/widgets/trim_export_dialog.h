#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/player/domain/entities/trim_progress.h"

#include <QDialog>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QFrame;
class QRadioButton;

namespace tarvo {

class ProviderContainer;
class TrimRun;

// Cuts the marked section of the video into a new file: the mode (fast or precise), the run's
// progress with a cancel, then the new file's name or the error with a retry. It cannot be closed
// while the run goes on; a cancel that took effect closes it.
class TrimExportDialog : public QDialog {
    Q_OBJECT
public:
    enum class Phase { idle, exporting, completed, error };

    TrimExportDialog(ProviderContainer& container, std::chrono::milliseconds start, std::chrono::milliseconds end, DownloadEntity download,
                     QWidget* parent = nullptr);

    Phase phase() const { return m_phase; }
    TrimMode mode() const { return m_mode; }
    void setMode(TrimMode mode);
    const std::optional<QString>& outputPath() const { return m_outputPath; }
    const std::optional<QString>& errorMessage() const { return m_error; }
    // "Trim Video" dialog's own action names, for the keyboard and tests.
    void startExport();
    void cancelExport();
    void retry();
    // The expected output name ("<name> (trimmed).<ext>").
    QString expectedOutputName() const;
    // Ignored while the cut runs.
    void reject() override;

Q_SIGNALS:
    void phaseChanged(tarvo::TrimExportDialog::Phase phase);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onReport(const TrimProgress& value);
    void setPhase(Phase phase);
    void refresh();

    ProviderContainer& m_container;
    std::chrono::milliseconds m_start;
    std::chrono::milliseconds m_end;
    DownloadEntity m_download;
    TrimMode m_mode = TrimMode::fast;
    Phase m_phase = Phase::idle;
    double m_progress = 0.0;
    std::chrono::milliseconds m_currentTime{0};
    std::optional<QString> m_outputPath;
    std::optional<QString> m_error;
    std::shared_ptr<TrimRun> m_run;

    QToolButton* m_close = nullptr;
    QWidget* m_modes = nullptr;
    QRadioButton* m_fast = nullptr;
    QRadioButton* m_precise = nullptr;
    QFrame* m_fastRow = nullptr;
    QFrame* m_preciseRow = nullptr;
    QLabel* m_outputLine = nullptr;
    QWidget* m_progressBox = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_processing = nullptr;
    QLabel* m_percent = nullptr;
    QFrame* m_resultBox = nullptr;
    QLabel* m_resultIcon = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_done = nullptr;
    QPushButton* m_closeAction = nullptr;
    QPushButton* m_retry = nullptr;
};

} // namespace tarvo
