#pragma once

#include <QListView>
#include <QPointer>
#include <QWidget>

namespace tarvo {

// The rows' view, which can keep a little air above its first row and below its last.
class InsetListView : public QListView {
public:
    using QListView::QListView;
    void setInset(int top, int bottom);
};

// The rows' ground. Inside an outer panel it is a card: a 1-pixel border round the list.
class DownloadListPanel : public QWidget {
public:
    using QWidget::QWidget;
    void setOutlined(bool outlined);
    bool outlined() const { return m_outlined; }
    // The rows' view and its scrollbar, cut to the list's rounded corners.
    void setClipped(QWidget* body);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    // Each row rounds its own corners, but a row scrolled half out of sight, the view's ground and
    // the scrollbar would still stand square in the list's corners, and inside the card they would
    // cover its rounded border. A mask, unlike a painted cover, leaves scrolling and hover to the
    // view and needs no knowledge of the ground behind the card.
    void clipBody();

    bool m_outlined = false;
    QPointer<QWidget> m_body;
};

} // namespace tarvo
