#pragma once

#include "features/downloads/domain/entities/tiktok_variant.h"
#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tarvo {

class TurningRing;

// What the profile dialog reads from the program.
struct TikTokProfileDialogServices {
    // The post behind a link (the proxy is the caller's to capture); none: no preview is made.
    std::function<QCoro::Task<TikTokPostCatalog>(QString url)> extractCatalog;
    // The saved default profile, read once when the dialog opens without initial options.
    std::function<TikTokDownloadOptions()> defaultProfile;
    // Saves a profile as the new default (default-profile mode); a failure reaches the caller.
    std::function<QCoro::Task<>(TikTokDownloadOptions)> saveDefault;
    // The general download folder.
    std::function<QString()> downloadPath;
    // The folder picker (title, start folder); none: the system's.
    std::function<QString(QWidget* parent, QString title, QString start)> chooseFolder;
    // Whether this program keeps a media library; without one no library folder is offered.
    bool libraryAvailable = true;
};

// The modal editor of a TikTok download profile: which outputs of a post to make, where to save
// them and whether to group them in a library folder, beside a preview of the post being worked
// on. In default-profile mode the profile applied becomes the saved default; in one-post mode it
// is only handed back.
class TikTokDownloadProfileDialog : public QDialog {
    Q_OBJECT
public:
    TikTokDownloadProfileDialog(TikTokDownloadOptions initialOptions, QString url, bool savesAsDefault,
                                TikTokProfileDialogServices services, QWidget* parent = nullptr);
    ~TikTokDownloadProfileDialog() override;

    // The profile the dialog closed with; none when it was closed or cancelled.
    std::optional<TikTokDownloadOptions> result() const { return m_result; }
    const TikTokDownloadOptions& draft() const { return m_draft; }
    bool isApplying() const { return m_applying; }
    bool isLoadingCatalog() const { return m_loadingCatalog; }
    // The error of the last failed save, for the caller's own report.
    QString lastSaveError() const { return m_saveError; }

    // The counts and labels the summary shows.
    int defaultSelectionCount() const;
    int selectedFileCount() const;
    QList<TikTokMediaSelector> availableSelectors() const;
    QString effectiveSaveLocation() const;
    QString saveLocationLabel() const;

    QCoro::Task<> apply();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    QCoro::Task<> loadCatalog(QString url);
    void setDraft(const TikTokDownloadOptions& options);
    void chooseSaveLocation();
    void requestClose();
    void relayout();
    void refresh();

    TikTokProfileDialogServices m_services;
    bool m_savesAsDefault = false;
    TikTokDownloadOptions m_draft;
    std::optional<TikTokPostCatalog> m_catalog;
    bool m_loadingCatalog = false;
    bool m_catalogFailed = false;
    bool m_applying = false;
    bool m_hasUrl = false;
    std::optional<TikTokDownloadOptions> m_result;
    QString m_saveError;

    QToolButton* m_close = nullptr;
    QBoxLayout* m_body = nullptr;
    QWidget* m_editor = nullptr;
    QWidget* m_summary = nullptr;
    QWidget* m_bodyDivider = nullptr;
    QGridLayout* m_tiles = nullptr;
    QList<QCheckBox*> m_outputTiles;
    QPushButton* m_saveLocation = nullptr;
    QCheckBox* m_libraryFolder = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_postStatus = nullptr;
    QVBoxLayout* m_selectorRows = nullptr;
    QLabel* m_selectedOutputs = nullptr;
    QLabel* m_saveTo = nullptr;
    QLabel* m_libraryState = nullptr;
    QWidget* m_libraryRow = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_primary = nullptr;
    TurningRing* m_primaryBusy = nullptr;
    int m_tileColumns = 0;
};

// Default-profile mode: the profile applied is saved as the default and handed back.
QCoro::Task<std::optional<TikTokDownloadOptions>>
showTikTokDownloadProfileDialog(QWidget* context, TikTokProfileDialogServices services, QString url,
                                std::optional<TikTokDownloadOptions> initialOptions = std::nullopt);
// One-post mode: the profile chosen is handed back for one download; nothing is saved.
QCoro::Task<std::optional<TikTokDownloadOptions>>
showTikTokPostDownloadDialog(QWidget* context, TikTokProfileDialogServices services, QString url,
                             std::optional<TikTokDownloadOptions> initialOptions = std::nullopt);

} // namespace tarvo
