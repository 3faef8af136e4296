#pragma once

#include "core/providers/provider_container.h"
#include "core/update/auto_update_notifier.h"
#include "core/widgets/modal_dialog_shell.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvo {
class TrayService;
}

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace tarvo {

struct AppSemanticColors;

// What the dialog offers: the installed and the offered version and the artifact to download.
struct UpdateDialogOffer {
    QString currentVersion;
    QString latestVersion;
    std::optional<QString> releaseNotes;
    std::optional<QString> downloadUrl;
    std::optional<QString> checksum;
    std::optional<qint64> fileSize;
    bool isMandatory = false;

    // The offer's values, with the notes in the UI language (English behind it).
    static UpdateDialogOffer from(const UpdateCheckResponse& offer, const QString& languageCode);
};

// Offers a new version of the program and follows the self-update live: download progress,
// verification, ready to install, installing, failure. An optional offer can be closed at any time,
// a click outside it included; a mandatory one cannot, starts its download by itself and offers
// only quitting besides.
class UpdateDialog : public DismissibleDialog {
    Q_OBJECT
public:
    // The tray holds the shell's quit routine (its menu's Quit) that the dialog's quit goes
    // through; without one the quit closes the window.
    UpdateDialog(AutoUpdateNotifier& notifier, UpdateDialogOffer offer, QWidget* parent = nullptr,
                 TrayService* tray = nullptr);

    using QWidget::show;
    // Opens the dialog modally over the context's window; completes when it closes.
    static QCoro::Task<> show(QWidget* context, AutoUpdateNotifier& notifier, UpdateDialogOffer offer,
                              TrayService* tray = nullptr);
    // The published offer, when it says an update is available; completes at once otherwise.
    static QCoro::Task<> showFromProvider(QWidget* context, ProviderContainer& container);

    // Opens the brand's web site outside the program; false when the launcher refused. Tests
    // replace it so that nothing leaves the test.
    using UrlOpener = std::function<bool(const QUrl&)>;
    static void setUrlOpener(UrlOpener opener);

    const UpdateDialogOffer& offer() const { return m_offer; }
    bool autoStartAttempted() const { return m_autoStartAttempted; }
    bool websiteOpenFailed() const { return m_websiteOpenFailed; }
    bool canDismiss() const { return !m_offer.isMandatory; }
    // The status the title, its icon and the notice follow.
    UpdateStatus effectiveStatus() const;

    // Focus on the action a mandatory dialog leads with, else the first control.
    void focusDefault();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onStateChanged();
    void rebuild();
    void addStatusHeader(QVBoxLayout* body, UpdateStatus effective, const AppSemanticColors& roles);
    void addReleaseNotes(QVBoxLayout* body, UpdateStatus status);
    void addProgressOrNotice(QVBoxLayout* body, UpdateStatus status, UpdateStatus effective, const AppSemanticColors& roles);
    QHBoxLayout* buildActions(UpdateStatus status);
    void updateProgress();
    void startDownload(bool automatic, bool openWebsiteFallback);
    void openWebsiteDownload();
    void quitApplication();
    QPushButton* addButton(QHBoxLayout* row, const QString& key, const QString& text, const QString& variant,
                           const QString& iconName = {});
    void addNotice(const QString& key, const QString& text, QRgb color, const QString& iconName);

    AutoUpdateNotifier& m_notifier;
    TrayService* m_tray;
    UpdateDialogOffer m_offer;
    UpdateState m_state;
    bool m_autoStartAttempted = false;
    bool m_openingWebsite = false;
    bool m_websiteOpenFailed = false;
    // Rebuilt whole when anything but the progress changes; the progress alone updates in place.
    QWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QLabel* m_percent = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_focusTarget = nullptr;
};

} // namespace tarvo
