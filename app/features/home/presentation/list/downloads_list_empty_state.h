#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

class ElidedLabel;

// What the list says when it has no rows: a picture, what to do, and the browser to find media in.
// Below a height of 320 it is the compact form: narrower, and its message one line shorter.
class DownloadEmptyStateView : public QWidget {
public:
    explicit DownloadEmptyStateView(QWidget* parent);

    void setOpenBrowser(std::function<void()> open);
    bool compact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyForm();
    void paintIcon();

    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    QPushButton* m_browser = nullptr;
    QWidget* m_block = nullptr;
    QVBoxLayout* m_column = nullptr;
    std::function<void()> m_openBrowser;
    bool m_compact = false;
};

} // namespace tarvo
