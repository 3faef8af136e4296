#pragma once

#include "features/source_analysis/domain/entities/playlist_info.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace tarvo {

// The rows of the playlist sheet's page on show (at most 20): selection, number, title, channel
// and the preset button's column. A row's key ("playlist_video_" and the id) is its UserRole.
class PlaylistPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { selectionColumn, numberColumn, titleColumn, channelColumn, presetColumn, columnCount_ };
    static constexpr int kKeyRole = Qt::UserRole;
    static constexpr int kVideoIdRole = Qt::UserRole + 1;
    // The key of the control a cell stands for, where it is one of its own: the preset button
    // ("playlist_row_preset_menu_" and the id) and the current video's label
    // ("playlist_current_video_" and the id, on that row's title); none elsewhere.
    static constexpr int kCellKeyRole = Qt::UserRole + 2;
    // On the current video's title cell, the "current video" label shown behind the title; empty
    // on every other cell.
    static constexpr int kCurrentLabelRole = Qt::UserRole + 3;

    explicit PlaylistPageModel(QObject* parent = nullptr);

    // The page's entries, the number of its first row, the selection and the current video; a
    // page with the same rows only announces the changed cells.
    void setPage(QList<PlaylistVideo> videos, int firstNumber, QSet<QString> selected, std::optional<QString> currentVideoId,
                 bool loadingMore);
    // The headers and cells again, in the language now chosen.
    void retranslate();
    const QList<PlaylistVideo>& videos() const { return m_videos; }
    bool hasLoadingRow() const { return m_loadingMore; }
    // The size of a row's picture before its title.
    static constexpr QSize kThumbnailSize{76, 42};
    // Whether the picture of a video has arrived (it is asked for once the row is drawn).
    bool hasThumbnail(const QString& videoId) const { return m_thumbnails.contains(videoId); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QPixmap thumbnailOf(const PlaylistVideo& video) const;

    QList<PlaylistVideo> m_videos;
    // The pictures by video id, once decoded; the ids asked for so far, asked once each.
    mutable QHash<QString, QPixmap> m_thumbnails;
    mutable QSet<QString> m_askedThumbnails;
    int m_firstNumber = 1;
    QSet<QString> m_selected;
    std::optional<QString> m_currentVideoId;
    bool m_loadingMore = false;
};

// The table's column captions; the title's stands over the titles, past the pictures before them.
class PlaylistTableHeader : public QHeaderView {
public:
    explicit PlaylistTableHeader(QWidget* parent = nullptr) : QHeaderView(Qt::Horizontal, parent) {}
    // Where the title caption starts, from the section's reading edge.
    static int titleCaptionInset();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// The preset column: each video's settings button, drawn as the settings mark in the middle of
// its cell.
class PlaylistSettingsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The title column: the video's picture, 12 apart from its title on one line; the current
// video's title is followed by its label, set apart in the accent colour, which stays whole while
// the title is cut to make room for it.
class PlaylistTitleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kPictureInset = 4;
    static constexpr int kPictureGap = 12;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace tarvo
