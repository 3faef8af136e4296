#pragma once

#include "core/widgets/modal_dialog_shell.h"
#include "features/home/presentation/header/active_preset_access.h"
#include "features/home/presentation/header/language_preference.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QCoroTask>
#include <QDialog>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tarvo {

// What the advanced defaults read besides the preset: the settings, ffmpeg, the folder dialog and
// the file system.
struct AdvancedDefaultsServices {
    // The holder to edit: the application's for none, a transient one seeded with the
    // configuration otherwise (it stores nothing).
    std::function<std::shared_ptr<ActivePresetAccess>(std::optional<FormatPresetExtended> initialConfig)> presetFor;
    std::function<SettingsState()> settings;
    // Whether ffmpeg is installed; none while not known.
    std::function<std::optional<bool>()> ffmpegAvailable;
    // Calls `onChange`, while `context` lives, whenever the settings or what is known of ffmpeg
    // change, so that the dialog shows them as they are now.
    std::function<void(QObject* context, std::function<void()> onChange)> watch;
    // The folder dialog; by default the system's.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title, QString startFolder)> pickFolder;
    // By default the desktop folder of the platform; none when there is none.
    std::function<std::optional<QString>()> desktopPath;
    // By default a test off the UI thread.
    std::function<QFuture<bool>(QString path)> directoryExists;
    // The vault as a save location: whether one is set up, and its setup dialog over the context
    // (true when a vault exists afterwards). With the setup the vault is always offered, and
    // choosing it before a vault exists sets one up first; without, only an existing vault is.
    std::function<bool()> vaultConfigured;
    std::function<QCoro::Task<bool>(QWidget* context)> setUpVault;
};

// Edits a download configuration in full. In the application's holder every change applies and
// is stored at once and anything but Done restores the opening configuration; a private copy
// changes nothing outside and Done hands it back.
class AdvancedDownloadDefaultsDialog : public DismissibleDialog {
    Q_OBJECT
public:
    AdvancedDownloadDefaultsDialog(std::shared_ptr<ActivePresetAccess> preset, AdvancedDefaultsServices services,
                                   bool initialFfmpegAvailable, QWidget* parent = nullptr);
    ~AdvancedDownloadDefaultsDialog() override;

    std::optional<FormatPresetExtended> result() const { return m_result; }
    ActivePresetAccess& preset() const { return *m_preset; }
    // Rebuilds the form now (normally from the event loop after a change).
    void rebuildNow();
    bool isWide() const { return m_wide; }
    bool isLocationMissing() const { return m_locationMissing; }

    // ---- pure rules
    static QString normalizedFormat(const FormatPresetExtended& config);
    static QString formatChoice(const FormatPresetExtended& config);
    static QStringList videoCodecsFor(const QString& format);
    static QStringList audioCodecsFor(const QString& format);
    static QString normalizedVideoCodec(const FormatPresetExtended& config);
    static QString normalizedAudioCodec(const FormatPresetExtended& config);
    static QString fixedAudioCodecText(const QString& format);
    static QString formatChoiceLabel(const QString& choice);
    static QString videoQualityLabel(int height);
    static QString audioQualityLabel(const AudioQualityChoice& choice);
    static QString videoCodecLabel(const QString& codec);
    static QString audioCodecLabel(const QString& codec);
    // "downloads", "desktop" or "previous".
    static QString locationChoice(const FormatPresetExtended& config, const QString& downloadPath,
                                  const std::optional<QString>& desktopPath);
    // The last non-empty segment between "/" and "\" characters; none when there is none.
    static std::optional<QString> lastSegment(const QString& path);
    static bool requiresConversion(const QString& format);
    // Whether the subtitle and embedding columns stand side by side at a dialog width.
    static bool subtitlesSideBySide(int dialogWidth);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int code) override;

private:
    void scheduleRebuild();
    QWidget* buildForm(const ActivePresetView& view, const SettingsState& settings, bool ffmpeg);
    QWidget* buildOutputBand(const FormatPresetExtended& config, const SettingsState& settings, bool ffmpeg, bool compact);
    QWidget* buildCodecBand(const FormatPresetExtended& config, bool compact);
    QWidget* buildSubtitlesBand(const FormatPresetExtended& config, const SettingsState& settings, bool ffmpeg, bool compact);
    QWidget* buildFallbackBand(const FormatPresetExtended& config, bool compact);
    QWidget* buildSummary(const ActivePresetView& view, const SettingsState& settings);
    void arrange();
    void update(std::function<void(FormatPresetExtended&)> change);
    void run(QCoro::Task<bool> task);
    QCoro::Task<> chooseLocation(QString choice);
    QCoro::Task<std::optional<QString>> pickLocation(QString start);
    void scheduleLocationCheck(const QString& path);
    bool ffmpegAvailable() const;
    QString t(const QString& suffix) const;

    std::shared_ptr<ActivePresetAccess> m_preset;
    AdvancedDefaultsServices m_services;
    bool m_initialFfmpeg;
    FormatPresetExtended m_openingConfig;
    QString m_openingActiveId;
    bool m_committed = false;
    std::optional<FormatPresetExtended> m_result;
    std::optional<QString> m_testedLocation;
    bool m_locationTestStarted = false;
    bool m_locationMissing = false;
    bool m_rebuildPending = false;
    // The media type the last built form showed, so that a rebuilt control moves its fill from there.
    std::optional<bool> m_shownAudioOnly;
    bool m_wide = true;
    bool m_sideBySide = true;
    LanguageCatalogue m_languages;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_summaryColumn = nullptr;
    QWidget* m_rule = nullptr;
    QWidget* m_form = nullptr;
    QWidget* m_summary = nullptr;
    QVBoxLayout* m_summaryLayout = nullptr;
};

// Opens the dialog over the context: with no initial configuration on the application's active
// preset, with one on a private copy of it. The edited configuration on Done, none otherwise.
QCoro::Task<std::optional<FormatPresetExtended>> showAdvancedDownloadDefaults(
    QWidget* context, AdvancedDefaultsServices services, std::optional<FormatPresetExtended> initialConfig = std::nullopt);

} // namespace tarvo
