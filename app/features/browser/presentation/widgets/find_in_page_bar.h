#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QToolButton;

namespace tarvo {

// The strip under the toolbar: the query, the match counter, previous, next and close. Every edit
// searches; Enter goes to the next match; Escape closes.
class FindInPageBar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString& query)> onSearch;
        std::function<void()> onNext;
        std::function<void()> onPrevious;
        std::function<void()> onClose;
    };

    FindInPageBar(Callbacks callbacks, QWidget* parent);

    void setCounts(int currentIndex, int totalMatches);
    // Shows the bar sliding down from above its place.
    void slideIn();
    // Slides the bar up out of sight, then closes it (Escape and the close button).
    void slideOut();
    // Empties the field without searching.
    void clear();
    QLineEdit* field() const { return m_field; }
    QLabel* counter() const { return m_counter; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshCounter();

    Callbacks m_callbacks;
    QLineEdit* m_field = nullptr;
    QAction* m_searchIcon = nullptr;
    QLabel* m_counter = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    int m_current = 0;
    int m_total = 0;
    bool m_clearing = false;
    QPropertyAnimation* m_slide = nullptr;
    bool m_closing = false;
};

} // namespace tarvo
