#pragma once

#include <QFrame>
#include <QRgb>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace tarvo {

class ElidedLabel;

// A framed block of rows, with an optional bold title above the rows.
QFrame* settingsCard(const QList<QWidget*>& children, const QString& title = {}, QWidget* parent = nullptr);

// The common settings row: icon, title, optional subtitle, a trailing control, an optional tap
// action for the whole row and an optional control under it.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing,
                std::function<void()> onTap = {}, QWidget* below = nullptr, QWidget* parent = nullptr);
    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString& subtitle);
    void setTapAction(std::function<void()> onTap);
    bool hasTapAction() const { return bool(m_onTap); }
    QWidget* trailing() const { return m_trailing; }
    // Rows that stand for a list entry rather than a setting draw their icon a little larger.
    void setIconSize(int size);
    int iconSize() const;
    // The row as a list tile of the settings look: the icon at 20 in the scheme's variant text
    // colour, the title in the primary text colour.
    void showAsListTile();
    QRgb iconColour() const { return m_iconColour; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_iconName;
    QRgb m_iconColour = 0;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    QWidget* m_trailing = nullptr;
    std::function<void()> m_onTap;
};

class SettingsRowDivider : public QFrame {
    Q_OBJECT
public:
    explicit SettingsRowDivider(QWidget* parent = nullptr);
};

} // namespace tarvo
