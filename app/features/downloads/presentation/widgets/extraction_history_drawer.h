#pragma once

#include "features/downloads/domain/entities/cache_entry.h"
#include "features/downloads/presentation/providers/extraction_history_drawer_providers.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tarvo {

class BrandSwitch;
class BrandSwitchListTile;
class ExtractionHistoryNotifier;
class PendingClipboardKeepAfterDownloadNotifier;
class PendingExtractionHistory;

// The tabs of the drawer, in the order of their chips.
enum class ClipboardHistoryTab { all, video, playlist, channel };
enum class ClipboardEntryKind { video, playlist, channel };

// What a copied link points at, read from its path and query only: a channel page, a playlist, or
// (also for anything that does not parse as a link with a host) a video.
ClipboardEntryKind clipboardEntryKindForUrl(const QString& url);
bool clipboardHistoryTabMatches(ClipboardHistoryTab tab, const QString& url);
QString clipboardHistoryTabName(ClipboardHistoryTab tab);

struct ClipboardTabCounts {
    int all = 0, video = 0, playlist = 0, channel = 0;
    static ClipboardTabCounts from(const QList<CacheEntry>& entries);
    int of(ClipboardHistoryTab tab) const;
    bool operator==(const ClipboardTabCounts&) const = default;
};

// Where the drawer reads and changes the history. The pending list itself arrives through
// followPending / setPendingEntries.
struct ExtractionHistoryDrawerSources {
    ExtractionHistoryNotifier* history = nullptr;
    PendingClipboardKeepAfterDownloadNotifier* keepAfterDownload = nullptr;
    // The automatic clipboard detection setting and its flip; the owner reports changes through
    // setAutoClipboardDetection.
    std::function<bool()> autoClipboardDetection;
    std::function<void()> toggleAutoClipboardDetection;
};

// The side panel of copied links that still wait for a download: tabs by kind of link, rows with
// their own download and options buttons, a selection by link, bulk download and deletion, and the
// two switches (clipboard detection, keep after download). Every wait for the history checks
// afterwards that the drawer is still there.
class ExtractionHistoryDrawer : public QWidget {
    Q_OBJECT
public:
    ExtractionHistoryDrawer(ExtractionHistoryDrawerSources sources, ExtractionHistoryDrawerCallbacks callbacks,
                            QWidget* parent = nullptr);
    ~ExtractionHistoryDrawer() override;

    // Shows the holder's list now and whenever it changes.
    void followPending(PendingExtractionHistory& pending);
    void setPendingEntries(const QList<CacheEntry>& entries);
    void setAutoClipboardDetection(bool on);

    ClipboardHistoryTab tab() const { return m_tab; }
    void selectTab(ClipboardHistoryTab tab);
    const QSet<QString>& selection() const { return m_selection; }
    QList<CacheEntry> visibleEntries() const;
    QList<CacheEntry> selectedEntries() const;

    QCoro::Task<> downloadEntries(QList<CacheEntry> entries);
    QCoro::Task<> deleteEntries(QList<CacheEntry> entries);
    // A swiped row: whether it may go.
    QCoro::Task<bool> deleteItem(QString url);
    QCoro::Task<> showClearDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void rebuildRows(const QList<CacheEntry>& visible);
    void toggleSelection(const CacheEntry& entry, bool value);
    void setVisibleSelection(const QList<CacheEntry>& entries, bool select);
    void showPersistenceError();
    QWidget* buildHeader();
    QWidget* buildBulkBar();

    ExtractionHistoryDrawerSources m_sources;
    ExtractionHistoryDrawerCallbacks m_callbacks;
    QList<CacheEntry> m_pending;
    ClipboardHistoryTab m_tab = ClipboardHistoryTab::all;
    QSet<QString> m_selection;
    bool m_autoDetection = false;

    BrandSwitch* m_radarSwitch = nullptr;
    QPushButton* m_clearAll = nullptr;
    QPushButton* m_close = nullptr;
    BrandSwitchListTile* m_keepTile = nullptr;
    QWidget* m_tabRow = nullptr;
    QHash<int, QPushButton*> m_tabChips;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<CacheEntry> m_rowsShown;
    QHash<QString, QWidget*> m_rows;
    QWidget* m_bulkBar = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QLabel* m_selectLabel = nullptr;
    QPushButton* m_clearSelection = nullptr;
    QPushButton* m_downloadAll = nullptr;
    QWidget* m_selectedActions = nullptr;
};

} // namespace tarvo
