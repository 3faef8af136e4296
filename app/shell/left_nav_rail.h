#pragma once

#include "core/config/brand_config.h"
#include "core/theme/color_scheme.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QVBoxLayout;
class QPushButton;

namespace tarvo {

// The colours of the navigation chrome; the top strip uses its rule colour too.
struct NavRailPalette {
    QColor background, rule, selectedBackground, hoverOverlay, splash, indicator, selectedForeground, foreground;
    static NavRailPalette of(Brand brand, Brightness brightness);
    static QColor ruleColorFor(Brand brand, Brightness brightness);
};

// One destination row of the rail as the rail offers it.
struct RailItemSpec {
    QString labelKey;
    int code = 0;
    bool primary = true;
    bool operator==(const RailItemSpec&) const = default;
};

// The destination rows a brand's rail shows, in order (the language and theme rows follow them).
QList<RailItemSpec> railItems(Brand brand);
// The code of the row lit up for the current destination, or nothing (-1).
int railSelectedCode(Brand brand, int currentCode);
// The display name of a language code as the language menu lists it; the code itself when unknown.
QString railLanguageName(const QString& languageCode);
// The fifteen languages of the menu, in order.
const QList<QString>& railLanguageCodes();

// The navigation column on the left of the main window. Stateless: what shows follows from the
// current destination, the expanded flag, the brand, the brightness and the window height.
class LeftNavRail : public QWidget {
    Q_OBJECT
public:
    LeftNavRail(Brand brand, QWidget* parent = nullptr);

    void setSelectedDestination(int code);
    void setExpanded(bool expanded);
    void setBrightness(Brightness brightness);
    void setWindowHeight(int height);
    bool expanded() const { return m_expanded; }

    // The visible rows (for tests and accessibility checks).
    QList<QPushButton*> itemButtons() const;

Q_SIGNALS:
    void destinationSelected(int code);
    void languageChosen(const QString& languageCode);
    void themeToggleRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    // Makes the rows again now once they exist or show, else when the rail is first shown.
    void refresh();
    QPushButton* addItem(QVBoxLayout* column, const QString& label, const QString& icon, bool selected, bool compact,
                         const QString& trailingIcon = QString());

    Brand m_brand;
    int m_selected = 0;
    bool m_expanded = true;
    Brightness m_brightness = Brightness::dark;
    int m_windowHeight = 900;
    QWidget* m_content = nullptr;
    bool m_stale = false;
};

} // namespace tarvo
