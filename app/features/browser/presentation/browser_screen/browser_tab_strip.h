#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QTabBar;
class QToolButton;
class QWidget;

namespace tarvo {

struct BrowserTabState;

// The browser's row of tab chips: one chip a tab record, the active one raised; a chip shows its
// close control while it is active or under the pointer. It reads the records and tells what the
// user chose; the screen changes the records.
class BrowserTabStrip : public QObject {
    Q_OBJECT
public:
    BrowserTabStrip(const BrowserTabState& tabs, QWidget* host);
    ~BrowserTabStrip() override;

    QWidget* strip() const { return m_strip; }
    QTabBar* bar() const { return m_bar; }
    // The chips follow the tab records: their titles and the active one.
    void rebuild();
    // The chips' colours, from the host's palette.
    void refreshLook();

Q_SIGNALS:
    // A chip was chosen, also the active one again.
    void tabChosen(const QString& tabId);
    void closeRequested(const QString& tabId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the style puts a tab's close control (a QTabBar::ButtonPosition).
    int closeSide() const;
    QToolButton* makeClose();
    void refreshCloses();
    // Each chip's fill, outline and label colour, eased over 150 ms towards its state's (active,
    // under the pointer, or neither); at once for new chips and a theme change.
    struct Chip;
    void refreshChips(bool atOnce);
    void paintChips();
    void paintLabels();

    const BrowserTabState& m_tabs;
    QWidget* m_host;
    QWidget* m_strip = nullptr;
    QTabBar* m_bar = nullptr;
    bool m_rebuilding = false;
    // The chip under the pointer, -1 for none.
    int m_hovered = -1;
    std::map<QString, std::unique_ptr<Chip>> m_chips;
};

} // namespace tarvo
