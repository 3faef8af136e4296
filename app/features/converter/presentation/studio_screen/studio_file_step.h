#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tarvo {

class ElidedLabel;
class StudioBatchToggle;
class StudioFileZoneFrame;
class StudioWorkspace;
namespace StudioPanelKit {
class StepLabel;
} // namespace StudioPanelKit

// Step 1 of the process view: its title with the batch switch beside it, the file zone (the
// invitation to drop or choose a file, or the chosen file with its facts) and, in batch mode, the
// numbered list of files. It adds them to the column it is handed and hands what the user does to
// the workspace.
class StudioFileStep : public QObject {
public:
    StudioFileStep(StudioWorkspace& workspace, std::function<void(QCoro::Task<>)> run, QWidget* content, QVBoxLayout* column);

    // Shows the workspace's state: which of the zone and the list stands, and what they hold.
    void showState();
    // The zone that lights up under dragged files.
    QWidget* fileZone() const;

private:
    void buildFileZone(QWidget* content, QVBoxLayout* column);
    void buildBatchList(QWidget* content, QVBoxLayout* column);
    void showFileZone();
    void showBatchList();

    StudioWorkspace& m_workspace;
    std::function<void(QCoro::Task<>)> m_run;
    StudioPanelKit::StepLabel* m_stepFiles = nullptr;
    StudioBatchToggle* m_batchToggle = nullptr;
    StudioFileZoneFrame* m_fileZone = nullptr;
    QWidget* m_zoneEmpty = nullptr;
    QWidget* m_zoneFile = nullptr;
    QLabel* m_zoneIcon = nullptr;
    QLabel* m_dropHeading = nullptr;
    QLabel* m_kindIcon = nullptr;
    ElidedLabel* m_fileName = nullptr;
    ElidedLabel* m_fileDetails = nullptr;
    QWidget* m_readingSpinner = nullptr;
    QPushButton* m_pickButton = nullptr;
    QPushButton* m_homeButton = nullptr;
    QPushButton* m_replaceButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    // What the zone's and the batch list's icons were drawn for, and the files the rows show.
    QString m_zoneLook;
    QString m_kindLook;
    QString m_batchLook;
    QString m_batchKey;
    QWidget* m_batchList = nullptr;
    QLabel* m_batchEmpty = nullptr;
    QVBoxLayout* m_batchRows = nullptr;
    QPushButton* m_batchAdd = nullptr;
    QPushButton* m_batchHome = nullptr;
    QLabel* m_batchCount = nullptr;
};

} // namespace tarvo
