#pragma once

#include "core/config/brand_config.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QMenu;
class QTimer;

namespace tarvo {
class ElidedLabel;
class OneLineLabel;

class BrandSwitch;

// What the row shows: the active preset's working configuration, manual mode and the settings'
// download folder.
struct AutomationRowInputs {
    FormatPresetExtended config;
    bool useManualMode = false;
    QString downloadPath;
    // The library collection new downloads go to, by name, shown while the preset names no folder.
    std::optional<QString> collectionDestinationLabel;

    bool operator==(const AutomationRowInputs&) const = default;
};

// The row only calls back; the active preset's holder does the change, and its new state comes
// back through setInputs.
struct AutomationRowCallbacks {
    std::function<void(bool manual)> setManualMode;
    std::function<void(bool audioOnly)> setMediaType;
    std::function<void(QString container)> setContainerFormat;
    std::function<void(PlaybackPlatformTarget target)> setPlaybackTarget;
    std::function<void(int maxResolution)> setVideoQuality;
    std::function<void(AudioQualityChoice choice)> setAudioQuality;
    // Lets the user pick another save folder (the control is the dialogs' anchor).
    std::function<void(QWidget* anchor)> editSaveLocation;
    // The advanced defaults, for the text the link field holds; none: the action is not offered.
    std::function<void(QString fieldText)> openAdvanced;
    // The TikTok download profile for a TikTok link in the field; none: such a link opens the
    // advanced defaults too.
    std::function<void(QString link)> openTikTokProfile;
};

// A compact drop-down of the row: the current value (after an optional supporting label) and a
// menu with one checkable entry per value.
class InlineDropdown : public QToolButton {
    Q_OBJECT
public:
    InlineDropdown(const QString& controlKey, const QString& supportingLabel, const QString& supportingKey,
                   QWidget* parent = nullptr);

    // The values, their texts and the current one; choosing another value calls onChange.
    void setOptions(const QVariantList& values, const QStringList& labels, const QVariant& current);
    void setOnChange(std::function<void(const QVariant&)> onChange) { m_onChange = std::move(onChange); }
    QMenu* optionsMenu() const { return m_menu; }
    QString valueText() const { return m_valueText; }
    QVariant currentValue() const { return m_current; }
    // The value's text as drawn: shortened with an ellipsis when the control is too narrow.
    QString shownText() const;
    // What the supporting label takes before the value (0 without one).
    int supportingWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(const QVariant& value);
    QRect valueRect() const;

    QMenu* m_menu = nullptr;
    QLabel* m_supporting = nullptr;
    QString m_valueText;
    QVariant m_current;
    std::function<void(const QVariant&)> m_onChange;
};

// Where the five inline controls go for a width.
struct InlineOptionsGeometry {
    std::array<QRect, 5> items; // media type, format, quality, save location, advanced
    int height = 0;
    bool narrow = false;
    bool wraps = false;

    bool operator==(const InlineOptionsGeometry&) const = default;
};

// Below the command bar: the automatic-download switch and, while it is on, the media type, format,
// quality and save-location controls and the advanced action. The save folder is watched on disk
// so that a folder that went missing shows a warning.
class CommandBarAutomationRow : public QWidget {
    Q_OBJECT
public:
    using DirectoryTest = std::function<QFuture<bool>(QString path)>;

    // directoryExists: by default a test off the UI thread.
    CommandBarAutomationRow(Brand brand, AutomationRowCallbacks callbacks, std::function<QString()> fieldText,
                            DirectoryTest directoryExists = {}, QWidget* parent = nullptr);
    ~CommandBarAutomationRow() override;

    void setInputs(const AutomationRowInputs& inputs);
    const AutomationRowInputs& inputs() const { return m_inputs; }

    // ---- pure rules
    static QList<int> videoQualityValues(int currentHeight);
    static QString formatChoice(const FormatPresetExtended& config);
    static QStringList formatValues(const FormatPresetExtended& config);
    static QString videoQualityLabel(int height);
    static QString audioQualityLabel(const AudioQualityChoice& choice);
    static QString formatLabel(const QString& choice);
    // contentWidths: each control's label width plus its extra, within its bounds (see
    // inlineControlWidth); large text gives each exactly that, otherwise no drop-down gets less.
    // labelsOptions keeps the controls on one line, sharing its width by weight, unless text is large
    // or the row narrow.
    static InlineOptionsGeometry layoutInlineOptions(int width, bool largeText, bool labelsOptions,
                                                     const std::array<int, 4>& contentWidths);
    // The width of a text on one line in the controls' semibold 14-unit style, plus extra, clamped.
    int inlineControlWidth(const QString& text, int extra, int maximum, int minimum) const;

    // ---- the save folder watch
    // Probes the path at once unless it is the one already watched.
    void scheduleSaveLocationCheck(const QString& path);
    bool isSaveLocationMissing() const { return m_saveLocationMissing; }
    QTimer* recheckTimer() const { return m_recheck; }
    int probesStarted() const { return m_probesStarted; }

    // ---- for tests and assistive technology
    BrandSwitch* autoDownloadSwitch() const { return m_switch; }
    QWidget* inlineOptionsRow() const { return m_inline; }
    InlineDropdown* mediaControl() const { return m_media; }
    InlineDropdown* formatControl() const { return m_format; }
    InlineDropdown* qualityControl() const { return m_quality; }
    QToolButton* locationControl() const { return m_location; }
    QToolButton* advancedAction() const { return m_advanced; }
    ElidedLabel* guidance() const { return m_guidance; }
    QString locationLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void arrange(bool largeText, bool autoOn);
    void probe(const QString& path);
    void refreshLocationLook();
    int textWidth(const QString& text) const;

    Brand m_brand;
    AutomationRowCallbacks m_callbacks;
    std::function<QString()> m_fieldText;
    DirectoryTest m_directoryExists;
    AutomationRowInputs m_inputs;
    bool m_hasInputs = false;

    QBoxLayout* m_arrangement = nullptr;
    QWidget* m_autoControl = nullptr;
    BrandSwitch* m_switch = nullptr;
    OneLineLabel* m_autoLabel = nullptr;
    ElidedLabel* m_guidance = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_inline = nullptr;
    InlineDropdown* m_media = nullptr;
    InlineDropdown* m_format = nullptr;
    InlineDropdown* m_quality = nullptr;
    QToolButton* m_location = nullptr;
    QLabel* m_locationIcon = nullptr;
    QLabel* m_locationSupporting = nullptr;
    ElidedLabel* m_locationText = nullptr;
    QToolButton* m_advanced = nullptr;
    std::optional<std::pair<bool, bool>> m_arranged;

    // The save folder watch.
    bool m_saveLocationMissing = false;
    bool m_probeRequested = false;
    QString m_probedPath;
    QTimer* m_recheck = nullptr;
    QSet<QString> m_probesInFlight;
    int m_probesStarted = 0;
    bool m_disposed = false;

    mutable QHash<QString, int> m_widthCache;
};

} // namespace tarvo
