#pragma once

#include "features/youtube_playlist/presentation/youtube_playlist_notifier.h"

#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tarvo {

class KeptTexts;
class OneLineLabel;
class PlaylistPageModel;
struct PlaylistSheetState;

// The playlist face's list: the count row, the pinned current video, the page's table over the page
// model with its select-all header, the pagination (or a mix's load-more) and the download bar.
class PlaylistSheetList {
public:
    // What the list's controls ask for.
    struct Acts {
        std::function<void()> togglePinned;
        std::function<void()> openPinnedPreset;
        std::function<void()> togglePage;
        std::function<void(QString videoId)> toggleVideo;
        std::function<void(PlaylistVideo video)> openPreset;
        std::function<void()> previousPage;
        std::function<void()> nextPage;
        std::function<void()> loadMore;
        std::function<void()> downloadAll;
        std::function<void()> downloadSelected;
    };

    // Adds the list's parts to the page's column, a rule between them.
    void build(QWidget* page, QVBoxLayout* column, KeptTexts& texts, PlaylistPageModel* model, Acts acts);
    void refresh(const YouTubePlaylistState& s, const PlaylistSheetState& state);
    QTableView* table() const { return m_table; }

private:
    QWidget* buildCountRow(QWidget* page);
    QWidget* buildPinnedRow(QWidget* page, KeptTexts& texts, const Acts& acts);
    QWidget* buildTableHeader(QWidget* page, const Acts& acts);
    QWidget* buildTable(QWidget* page, const Acts& acts);
    QWidget* buildPagination(QWidget* page, KeptTexts& texts, const Acts& acts);
    QWidget* buildDownloadBar(QWidget* page, const Acts& acts);
    void refreshPinned(const YouTubePlaylistState& s);
    void showPinnedPicture(const PlaylistVideo& video);

    QWidget* m_page = nullptr;
    PlaylistPageModel* m_pageModel = nullptr;
    OneLineLabel* m_countTotal = nullptr;
    QLabel* m_countSelected = nullptr;
    QWidget* m_pinnedRow = nullptr;
    QCheckBox* m_pinnedCheck = nullptr;
    QLabel* m_pinnedTitle = nullptr;
    QLabel* m_pinnedCurrent = nullptr;
    QLabel* m_pinnedPosition = nullptr;
    QLabel* m_pinnedPicture = nullptr;
    QLabel* m_pinnedChannel = nullptr;
    QString m_pinnedPictureAddress;
    QToolButton* m_pinnedPreset = nullptr;
    QCheckBox* m_pageSelection = nullptr;
    QLabel* m_pageLabel = nullptr;
    QTableView* m_table = nullptr;
    QToolButton* m_previous = nullptr;
    QLabel* m_pagerLabel = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_pageFailed = nullptr;
    QPushButton* m_loadMore = nullptr;
    QPushButton* m_downloadAll = nullptr;
    QPushButton* m_downloadSelected = nullptr;
};

} // namespace tarvo
