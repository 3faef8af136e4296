#pragma once

#include <QObject>
#include <QPoint>

class QListView;
class QTimer;

namespace tarvo {

class DownloadRowDelegate;
class DownloadsListModel;
class DownloadsListMotion;

// What the pointer does over the rows' viewport: the hover a row's picture and parts answer, the
// cursor, and a press held on a download's row, which toggles its selection (the release that
// ends it clicks nothing).
class DownloadsListPointer : public QObject {
    Q_OBJECT
public:
    DownloadsListPointer(DownloadsListModel* model, QListView* view, DownloadRowDelegate* delegate,
                         DownloadsListMotion* motion, QObject* parent);

Q_SIGNALS:
    // A press was held on the row: its selection toggles.
    void pressHeld(int row, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DownloadsListModel* m_model;
    QListView* m_view;
    DownloadRowDelegate* m_delegate;
    DownloadsListMotion* m_motion;
    QTimer* m_longPress = nullptr;
    int m_longPressRow = -1;
    QPoint m_pressPoint;
    bool m_longPressed = false;
};

} // namespace tarvo
