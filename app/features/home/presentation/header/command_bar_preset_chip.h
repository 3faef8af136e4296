#pragma once

#include "features/home/presentation/header/active_preset_access.h"
#include "features/home/presentation/header/option_picker_dialog.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

class QVariantAnimation;

namespace tarvo {

// What the chip reads and opens besides the active preset holder.
struct PresetChipServices {
    // The application's active preset holder; the chip keeps no copy of the configuration.
    std::shared_ptr<ActivePresetAccess> preset;
    std::function<SettingsState()> settings;
    // The settings' download folder (possibly empty).
    std::function<QString()> downloadPath;
    // Runs onChange, with context, whenever the settings (and so the download folder) change.
    std::function<void(QObject* context, std::function<void()> onChange)> watchSettings;
    // The save-location edit of the active configuration, over the context, from the configuration
    // the popover last showed (a choice made while it changed under the dialog is dropped).
    std::function<QCoro::Task<>(QWidget* context, FormatPresetExtended config)> editSaveLocation;
    // The advanced download defaults on the active configuration itself.
    std::function<QCoro::Task<>(QWidget* context)> openAdvanced;
    // The option picker; by default the program's compact list and quality dialog.
    std::function<QCoro::Task<std::optional<QVariant>>(QWidget* context, QString title, QList<PickerOption> options,
                                                       QVariant current, OptionPickerStyle style)>
        showPicker;
};

// The compact control of the download configuration new downloads use: a summary that opens a
// popover with the media type switch and one row per setting.
class CommandBarPresetChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit CommandBarPresetChip(PresetChipServices services, QWidget* parent = nullptr);

    // "Manual" in manual mode, else the configuration's short summary.
    QString label() const;
    // Opens the popover under the chip; completes when it has closed. A chip that is not laid out
    // opens nothing.
    QCoro::Task<> open();
    bool isPopoverOpen() const { return !m_popover.isNull(); }
    QWidget* popover() const { return m_popover; }

    // ---- the popover's steps, for the rows and for tests
    QCoro::Task<> setType(bool audioOnly);
    QCoro::Task<> editContainerFormat(FormatPresetExtended config);
    QCoro::Task<> editQuality(FormatPresetExtended config);

    // ---- pure rules
    static QList<PickerOption> formatOptions(bool audioOnly);
    static QVariant formatCurrentValue(const FormatPresetExtended& config);
    static QList<PickerOption> videoQualityOptions();
    static QList<PickerOption> audioQualityOptions(const AudioQualityChoice& current);
    static QString audioChoiceValue(const AudioQualityChoice& choice);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void rebuildPopover();
    // Closes the popover, then runs the row's action while the chip is still there.
    void dismissThen(std::function<QCoro::Task<>(QPointer<CommandBarPresetChip>)> action);
    QCoro::Task<std::optional<QVariant>> pick(QString title, QList<PickerOption> options, QVariant current,
                                              OptionPickerStyle style);

    // Eases the shown hover fill and focus edge toward the flags.
    void easeLook();

    PresetChipServices m_services;
    bool m_hovered = false;
    bool m_focusHighlight = false;
    // How far the hover fill and the focus edge are shown, 0 to 1; they follow the flags over 120 ms.
    double m_hoverShown = 0.0;
    double m_focusShown = 0.0;
    QVariantAnimation* m_hoverEase = nullptr;
    QVariantAnimation* m_focusEase = nullptr;
    QPointer<QFrame> m_popover;
    QVBoxLayout* m_popoverColumn = nullptr;
};

} // namespace tarvo
