#pragma once

#include "features/browser/domain/address_bar.h"

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace tarvo {

// The floating list of suggestions under the address field: 520 px wide, 38 px below the field's
// top, one row per suggestion with its icon, title, address and source chip.
class BrowserAutocompleteDropdown : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kOffsetY = 38;

    explicit BrowserAutocompleteDropdown(QWidget* parent);

    void setSuggestions(const QList<AutocompleteSuggestion>& suggestions, int highlighted);
    // Follows the field: placed under it in the dropdown's parent, hidden while the field is not shown.
    void follow(QWidget* field);
    int rowCount() const { return m_suggestions.size(); }
    QWidget* row(int index) const;

Q_SIGNALS:
    void selected(const AutocompleteSuggestion& suggestion);

private:
    QList<AutocompleteSuggestion> m_suggestions;
    QVBoxLayout* m_column = nullptr;
};

// The address field's autocomplete: every change of the text while the field has focus ranks the
// bookmarks and the visited pages again; arrows move the highlight, Enter opens the highlighted
// row, Escape puts the page's address back. Losing focus closes the list 150 ms later, so that a
// click on a row lands first.
class BrowserAddressAutocomplete : public QObject {
    Q_OBJECT
public:
    struct Sources {
        std::function<QList<BrowserHistoryEntry>()> history;
        std::function<QList<BrowserBookmark>()> bookmarks;
        // The active tab's address, none for a blank tab.
        std::function<std::optional<QString>()> committedUrl;
        // Applies the submission rule to a chosen address.
        std::function<void(const QString& text)> submit;
    };

    // The dropdown is made a child of overlayHost (the screen), above its other children.
    BrowserAddressAutocomplete(QLineEdit* field, QWidget* overlayHost, Sources sources);
    ~BrowserAddressAutocomplete() override;

    bool isOpen() const { return m_dropdown && m_dropdown->isVisible(); }
    QList<AutocompleteSuggestion> suggestions() const { return m_suggestions; }
    int highlightedIndex() const { return m_highlighted; }
    BrowserAutocompleteDropdown* dropdown() const { return m_dropdown; }

    void updateSuggestions(const QString& text);
    void hide();
    void select(const AutocompleteSuggestion& suggestion);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();

    QPointer<QLineEdit> m_field;
    QPointer<QWidget> m_host;
    Sources m_sources;
    AddressBarAutocompleteService m_service;
    QPointer<BrowserAutocompleteDropdown> m_dropdown;
    QList<AutocompleteSuggestion> m_suggestions;
    int m_highlighted = -1;
};

} // namespace tarvo
