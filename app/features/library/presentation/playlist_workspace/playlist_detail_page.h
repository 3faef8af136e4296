#pragma once

#include "features/library/presentation/playlist_workspace/playlist_library_controllers.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tarvo {

// The page of one open playlist: the header (cover, title, what it holds, play all, add, the
// playlist's menu), the search of its items, the rows and the bar of the chosen ones. It draws what
// it is handed; every act is a signal that the workspace answers.
class PlaylistDetailPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaylistDetailPage(QWidget* parent);

    void render(const PlaylistOverviewItem& open, const PlaylistDetailState& state, const QSet<qint64>& selection,
                bool reorder);
    // The header alone: the cover, the title, what it holds and the actions.
    void renderHeader(const PlaylistOverviewItem& open);
    // Empties the search without asking for another one.
    void clearSearch();
    void retranslate();
    void applyCompact(bool compact);
    // Whether a drag of the list may start at a point of its viewport: only from a row's handle.
    bool listStartsAt(const QPoint& viewportPoint) const;
    // While the rows are drawn, the list's own changes are not the user's.
    bool rendering() const { return m_rendering; }

Q_SIGNALS:
    void backRequested();
    void playAllRequested();
    void addMediaRequested();
    void renameRequested();
    void deleteRequested();
    void searchChanged(const QString& text);
    void retryRequested();
    void loadMoreRequested();
    // A row was dropped from one place to another of the list.
    void rowMoved(int from, int to);
    void removeSelectedRequested();
    void clearSelectionRequested();
    void selectionToggled(const PlaylistDetailItem& item);
    void playRequested(const PlaylistDetailItem& item);
    void removeRequested(const PlaylistDetailItem& item);

private:
    void styleSelectionBar();
    void tintHeaderActions();
    // Sets a text now and again after each switch of language.
    void keepTranslated(std::function<void()> apply);

    bool m_rendering = false;
    // The list shown last could not be read: the message's action reads it again.
    bool m_failed = false;
    std::vector<std::function<void()>> m_translatedTexts;
    QLabel* m_detailTitle = nullptr;
    QWidget* m_detailHeadText = nullptr;
    QLabel* m_detailMetadata = nullptr;
    QPushButton* m_detailBack = nullptr;
    QPushButton* m_playAll = nullptr;
    QPushButton* m_addMedia = nullptr;
    QToolButton* m_detailActions = nullptr;
    QLineEdit* m_detailSearch = nullptr;
    QPushButton* m_manualOrder = nullptr;
    QStackedWidget* m_detailBody = nullptr;
    QLabel* m_detailMessage = nullptr;
    QPushButton* m_detailMessageButton = nullptr;
    QListWidget* m_detailList = nullptr;
    QHBoxLayout* m_detailCoverSlot = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectionCount = nullptr;
    QPushButton* m_removeSelected = nullptr;
    QToolButton* m_clearSelection = nullptr;
    QWidget* m_loadMoreBar = nullptr;
    QLabel* m_loadMoreText = nullptr;
    QPushButton* m_loadMore = nullptr;
};

} // namespace tarvo
