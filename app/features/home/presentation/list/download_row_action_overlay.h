#pragma once

#include "features/home/presentation/list/download_row_painter.h"

#include <QList>
#include <QPoint>
#include <QWidget>

class QAbstractButton;
class QListView;

namespace tarvo {

class DownloadRowDelegate;
class DownloadsListKeys;
class DownloadsListModel;

// Real buttons over the painted controls of the keyboard-focused row, so that Tab and assistive
// technology reach what a pointer clicks. The rows stay painted: the buttons draw nothing but a
// focus ring, and a mask lets every other point of the row through to the list below.
class DownloadRowActionOverlay : public QWidget {
    Q_OBJECT
public:
    // Over the rows of the view, inside host; the keys typed on a button go to the list's keys.
    DownloadRowActionOverlay(QWidget* host, DownloadsListModel* model, QListView* view, DownloadRowDelegate* delegate,
                             DownloadsListKeys* keys);

    // Places the buttons over the focused row as it is painted now; hides them without one.
    void refresh();

    // The buttons shown now, in the order Tab visits them.
    QList<QAbstractButton*> shownButtons() const;
    // The part a button of this overlay stands for.
    static DownloadRowPart partOf(const QAbstractButton* button);

Q_SIGNALS:
    // A button was pressed: the same as a click on that painted part of the row.
    void partActivated(int row, tarvo::DownloadRowPart part, const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* m_host;
    DownloadsListModel* m_model;
    QListView* m_view;
    DownloadRowDelegate* m_delegate;
    DownloadsListKeys* m_keys;
    QList<QAbstractButton*> m_buttons;
    int m_row = -1;
};

} // namespace tarvo
