#pragma once

#include "core/utils/clock.h"
#include "core/widgets/settings_row.h"

#include <QCoroTask>

#include <QFrame>
#include <QImage>
#include <QRect>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QPushButton;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QParallelAnimationGroup;

namespace tarvo {

class MonospaceLabel;

class SettingsNotifier;
struct SettingsState;

// A section's bold one-line heading.
QLabel* settingsSectionTitle(const QString& text, QWidget* parent = nullptr);

// The outlined look of a button that destroys data: danger foreground and a danger outline at
// alpha 0.64, muted text and the plain border while disabled.
void settingsDestructiveOutlinedButtonStyle(QPushButton* button);

// A closed box showing the current value's label; activating it opens a menu of the items with a
// check before the current one. Items are given by label; the current value may be none of them.
class SettingsInlineDropdown : public QWidget {
    Q_OBJECT
public:
    SettingsInlineDropdown(QStringList labels, int currentIndex, QString currentLabel,
                           std::function<void(int index)> onChosen, QString tooltip = {}, int minWidth = 140,
                           int maxWidth = 220, QWidget* parent = nullptr);
    QString currentLabel() const;
    void setCurrent(int index, const QString& label);
    // Opens the menu; the menu is what a test or a user picks from.
    void openMenu();
    // The menu's entries as last built (label, checked).
    QList<std::pair<QString, bool>> menuEntries() const;
    // Chooses entry index as a click in the open menu would.
    void choose(int index);

private:
    QToolButton* m_button = nullptr;
    QStringList m_labels;
    QString m_label;
    int m_minWidth = 0;
    int m_maxWidth = 0;
    int m_current = -1;
    std::function<void(int)> m_onChosen;
};

// Minus, value, plus; the caller's value comes back through setValue.
class SettingsCompactStepper : public QWidget {
    Q_OBJECT
public:
    SettingsCompactStepper(int value, int minimum, int maximum, std::function<void(int)> onChanged,
                           QWidget* parent = nullptr);
    void setValue(int value);
    int value() const { return m_value; }
    QToolButton* minusButton() const { return m_minus; }
    QToolButton* plusButton() const { return m_plus; }

private:
    void refresh();
    int m_value, m_minimum, m_maximum;
    std::function<void(int)> m_onChanged;
    QToolButton* m_minus = nullptr;
    QToolButton* m_plus = nullptr;
    QLabel* m_label = nullptr;
};

// The global download speed limit: a row whose slider moves in steps of 100 KB/s and writes once,
// when it is released.
class SettingsBandwidthLimitTile : public QWidget {
    Q_OBJECT
public:
    SettingsBandwidthLimitTile(std::shared_ptr<SettingsNotifier> notifier, QWidget* parent = nullptr);
    // Slider position for a stored limit: limit / 100 truncated, clamped to 0..100.
    static double kbpsToSlider(int limit);
    static QString limitText(int kbps);
    double sliderValue() const { return m_sliderValue; }
    QSlider* slider() const { return m_slider; }
    QString trailingText() const;

private:
    void setSliderValue(double value);
    std::shared_ptr<SettingsNotifier> m_notifier;
    QSlider* m_slider = nullptr;
    MonospaceLabel* m_amount = nullptr;
    double m_sliderValue = 0;
    int m_lastLimit = 0;
};

// The "saved" badge over the settings content: shown on every completed save and hidden
// 1,400 ms after the last one of a burst. It never takes pointer input.
class SettingsSavedIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideAfterMs = 1400;
    // Room round the badge inside the indicator, for its shadow.
    static constexpr int kShadowRoom = 14;
    SettingsSavedIndicator(std::shared_ptr<SettingsNotifier> notifier, std::shared_ptr<Clock> clock,
                           QWidget* parent = nullptr);
    ~SettingsSavedIndicator() override;
    bool isBadgeVisible() const { return m_visible; }
    // How often the badge went from hidden to visible.
    int showCount() const { return m_showCount; }
    // Where the shown badge lies inside the indicator.
    QRect badgeHome() const { return m_home; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onSaved();
    void setBadgeVisible(bool visible);
    std::shared_ptr<SettingsNotifier> m_notifier;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<ScheduledCall> m_hideTimer;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QParallelAnimationGroup* m_animation = nullptr;
    QImage m_shadow;
    QRect m_home;
    int m_lift = 0;
    bool m_visible = false;
    int m_showCount = 0;
    int m_counter = 0;
};

} // namespace tarvo

namespace tarvo {

// Lets a started task run on by itself: QCoro frees its frame when it finishes.
template <class T> void detachTask(QCoro::Task<T>&& task)
{
    QCoro::Task<T> held = std::move(task);
    Q_UNUSED(held);
}

} // namespace tarvo
