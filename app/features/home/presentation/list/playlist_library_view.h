#pragma once

#include "features/downloads/domain/rules/playlist_library.h"

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace tarvo {

class DownloadThumbnailStore;

// What a playlist card counts: finished, running, failed and playable (video or audio) members,
// and when the playlist last changed.
struct PlaylistLibraryStats {
    int completed = 0;
    int active = 0;
    int failed = 0;
    int playable = 0;
    QString updated;

    static PlaylistLibraryStats from(const PlaylistLibraryItem& item);
    static QString statusLabel(const PlaylistLibraryItem& item);
};

// One playlist of the library: cover, name, kind and last change, status and a play button. A
// click, Enter or Space opens it.
class PlaylistLibraryCard : public QWidget {
    Q_OBJECT
public:
    PlaylistLibraryCard(PlaylistLibraryItem item, DownloadThumbnailStore* thumbnails, QWidget* parent = nullptr);

    const PlaylistLibraryItem& item() const { return m_item; }
    QToolButton* playButton() const { return m_play; }
    QString subtitle() const;
    QString statusText() const { return PlaylistLibraryStats::statusLabel(m_item); }
    // The status reads in the error colour: failures and nothing running.
    bool statusIsError() const;

Q_SIGNALS:
    void openRequested();
    void playRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor accent() const;
    void placePlayButton();

    PlaylistLibraryItem m_item;
    PlaylistLibraryStats m_stats;
    DownloadThumbnailStore* m_thumbnails;
    QToolButton* m_play = nullptr;
};

// The playlists as a list below 760 of width, else a grid of two columns (three from 1180).
class PlaylistLibraryView : public QScrollArea {
    Q_OBJECT
public:
    explicit PlaylistLibraryView(QWidget* parent = nullptr);

    void setItems(const QList<PlaylistLibraryItem>& items);
    QList<PlaylistLibraryCard*> cards() const { return m_cards; }
    // Columns and cell height for a width and a text scale (1 column: the list).
    static int columnsForWidth(int width);
    static int cellHeight(double textScale);

Q_SIGNALS:
    void openRequested(const tarvo::PlaylistLibraryItem& item);
    void playRequested(const tarvo::PlaylistLibraryItem& item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A new text size re-lays the cells, whose height follows it.
    void changeEvent(QEvent* event) override;

private:
    void arrange();

    QWidget* m_content = nullptr;
    DownloadThumbnailStore* m_thumbnails = nullptr;
    QList<PlaylistLibraryCard*> m_cards;
};

} // namespace tarvo
