#pragma once

#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"
#include "features/settings/domain/entities/settings_section.h"
#include "features/settings/presentation/settings_search.h"
#include "features/settings/presentation/settings_sections.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class QVariantAnimation;

namespace tarvo {

class SettingsSavedIndicator;

// One section entry of the sidebar; corvanta and tarvo entries take the keyboard focus and answer
// Enter and Space.
class SettingsSidebarItem : public QWidget {
    Q_OBJECT
public:
    SettingsSidebarItem(SettingsSection section, bool selected, Brand brand, std::function<void()> onTap,
                        QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    bool focusHighlight() const { return m_focusHighlight; }
    SettingsSection section() const { return m_section; }
    // Marks or unmarks the entry: its colours follow at once, its fill and border come in or go
    // over 200 ms.
    void setSelected(bool selected);
    // How far the selection's fill and border have come in (0 to 1).
    qreal selectionStrength() const { return m_selection; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    SettingsSection m_section;
    bool m_selected;
    Brand m_brand;
    std::function<void()> m_onTap;
    void refreshFade();
    void showSelection();

    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    qreal m_selection = 0;
    QVariantAnimation* m_selectionFade = nullptr;

    bool m_hovered = false;
    bool m_pressed = false;
    bool m_focusHighlight = false;
    // How far the hover fill and the focus border have come in (0 to 1); they fade over 200 ms.
    qreal m_fill = 0;
    qreal m_border = 0;
    QVariantAnimation* m_fillFade = nullptr;
    QVariantAnimation* m_borderFade = nullptr;
};

// One search match: the title with the query highlighted, and its section under it.
class SettingsSearchResultItem : public QWidget {
    Q_OBJECT
public:
    SettingsSearchResultItem(const SettingsSearchResult& result, const QString& query, bool selected,
                             std::function<void()> onTap, QWidget* parent = nullptr);
    // The title as rich text, the highlighted run in bold on the highlight colour.
    QString titleMarkup() const;
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_selected;
    bool m_hovered = false;
    bool m_pressed = false;
    // How far the hover fill has come in (0 to 1); it fades over 150 ms.
    qreal m_fill = 0;
    QVariantAnimation* m_fillFade = nullptr;
    QLabel* m_title = nullptr;
    std::function<void()> m_onTap;
};

// The settings destination: a sidebar with the search and the six sections, and the chosen
// section's body to its right under the saved indicator.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(ProviderContainer& container, Brand brand = BrandConfig::current().brand(),
                            QWidget* parent = nullptr);

    SettingsSection selectedSection() const { return m_selected; }
    QString query() const { return m_query; }
    void selectSection(SettingsSection section);
    // Moves the selection by delta through the sections, clamped at both ends.
    void moveSelection(int delta);
    QLineEdit* searchField() const { return m_search; }
    QWidget* sectionIndex() const { return m_index; }
    QScrollArea* content() const { return m_scroll; }
    SettingsSectionView* sectionView() const { return m_view; }
    SettingsSavedIndicator* savedIndicator() const { return m_indicator; }
    SettingsSearchDelegate& searchDelegate() { return m_delegate; }
    // The results shown for the current query (empty while the section list shows).
    QList<SettingsSearchResult> shownResults() const { return m_results; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onQueryEdited(const QString& text);
    void clearQuery();
    void rebuildSidebar();
    // A change of section cross-fades (200 ms, none while the desktop asks for no animations).
    void showSection(SettingsSection section, bool crossFade = true);
    void placeIndicator();
    void takeInitialSection();

    ProviderContainer& m_container;
    Brand m_brand;
    SettingsContext m_context;
    SettingsSection m_selected = SettingsSection::general;
    QString m_query;
    SettingsSearchDelegate m_delegate;
    QList<SettingsSearchResult> m_results;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_sidebarStack = nullptr;
    QWidget* m_index = nullptr;
    QWidget* m_resultsPane = nullptr;
    QScrollArea* m_scroll = nullptr;
    SettingsSectionView* m_view = nullptr;
    SettingsSavedIndicator* m_indicator = nullptr;
    QWidget* m_contentArea = nullptr;
    // The picture of the outgoing section while it fades out.
    QPointer<QWidget> m_fadeCover;
};

} // namespace tarvo
