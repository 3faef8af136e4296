#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tarvo {

enum class AppStateViewType { empty, loading, error };

// A full-area loading, empty or error state: spinner or icon, title, optional message and optional
// action, centred; compact below 260 pixels of height, and scrolling when it does not fit.
class AppStateView : public QWidget {
    Q_OBJECT
public:
    AppStateView(AppStateViewType type, const QString& icon, const QString& title, const QString& message = {},
                 QWidget* action = nullptr, QWidget* parent = nullptr);

    AppStateViewType type() const { return m_type; }
    bool isCompact() const { return m_compact; }
    int outerPadding() const { return m_compact ? 16 : 32; }
    int indicatorSize() const { return m_compact ? 36 : 48; }
    bool showsMessage() const;
    // Loading and error states are announced when they change.
    bool isLiveRegion() const { return m_type != AppStateViewType::empty; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyCompactness(bool compact);

    AppStateViewType m_type;
    bool m_compact = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_indicator = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_action = nullptr;
};

// The empty state with an icon, a title and a message.
class AppEmptyWidget : public AppStateView {
    Q_OBJECT
public:
    AppEmptyWidget(const QString& icon, const QString& title, const QString& message = {}, QWidget* parent = nullptr)
        : AppStateView(AppStateViewType::empty, icon, title, message, nullptr, parent)
    {
    }
};

// A list's first page that failed, inline: the search-off mark, what happened and a button that
// asks again (named `retryName` for tests and screen readers). Not the failure's own words.
QWidget* searchFailedView(const QString& text, const QString& retryLabel, const QString& retryName,
                          std::function<void()> retry, QWidget* parent);

} // namespace tarvo
