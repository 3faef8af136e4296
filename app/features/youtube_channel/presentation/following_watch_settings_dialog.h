#pragma once

#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/youtube_channel/domain/entities/subscribed_channel.h"
#include "features/youtube_channel/domain/subscription_auto_download_config.h"

#include "core/widgets/modal_dialog_shell.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QGridLayout;
class QWidget;

namespace tarvo {

class OneLineLabel;
class WatchModeCard;

// How one followed source is watched: notify only, or notify and download automatically with a
// format, quality, the destination and an upload age limit. Save stays off while the candidate
// configuration does not validate.
// A click outside closes it as Cancel does: nothing is stored.
class FollowingWatchSettingsDialog : public DismissibleDialog {
    Q_OBJECT
public:
    struct Inputs {
        SubscribedChannel source;
        QString activePresetId;
        FormatPresetExtended activePreset;
        bool useManualMode = false;
        QString downloadPath;
        bool autoStartDownloads = false;
        QDateTime now;
    };
    struct Choice {
        SubscriptionWatchMode mode = SubscriptionWatchMode::notifyOnly;
        qint64 lookbackHours = 24;
        std::optional<SubscriptionAutoDownloadConfig> config;
    };

    explicit FollowingWatchSettingsDialog(Inputs inputs, QWidget* parent = nullptr);

    // What Save closed the dialog with; none otherwise.
    const std::optional<Choice>& choice() const { return m_choice; }

    void setMode(SubscriptionWatchMode mode);
    void setAudioOnly(bool audio);
    void setFormat(const QString& format);
    void setQuality(int value);
    void setLookbackHours(qint64 hours);

    QString destination() const;
    SubscriptionAutoDownloadConfig candidate() const;
    std::optional<QString> errorCode() const;
    static QString errorMessage(const QString& code);
    QStringList formatChoices() const;
    QList<int> qualityChoices() const;
    QString formatValue() const;
    int qualityValue() const;
    QPushButton* saveButton() const { return m_save; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    Inputs m_inputs;
    std::optional<SubscriptionAutoDownloadConfig> m_stored;
    SubscriptionWatchMode m_mode;
    qint64 m_lookbackHours;
    FormatPresetExtended m_preset;
    std::optional<Choice> m_choice;
    bool m_refreshing = false;

    WatchModeCard* m_notifyOnly = nullptr;
    WatchModeCard* m_autoDownload = nullptr;
    QWidget* m_body = nullptr;
    QGridLayout* m_fields = nullptr;
    QList<QWidget*> m_fieldCells;
    int m_fieldColumns = 0;
    void fitFields();
    QWidget* m_settings = nullptr;
    QLabel* m_presetName = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_quality = nullptr;
    OneLineLabel* m_destination = nullptr;
    QComboBox* m_lookback = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace tarvo
