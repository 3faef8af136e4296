#pragma once

#include "features/source_analysis/domain/entities/source_browse_submission.h"
#include "features/source_analysis/domain/services/source_browse_session_controller.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace tarvo {

// The key a child listing's picks are kept under: its site, kind and id.
QString sourcePickerChildKey(const SourceBrowseEntry& entry);

// What is picked across the source's levels: the root's own picks and those kept from each child
// listing (a playlist or channel opened from a row), and what the last "Clear all" took away
// until a new pick makes it stale.
class SourcePickerSelection {
public:
    void setRoot(SourceExplicitSelection root) { m_root = std::move(root); }
    // Every pick once, in the order first picked: the root's, then each child's.
    SourceExplicitSelection combined() const;
    // What was kept from the child listing of that key, to pick again when it reopens.
    QList<SourceSelectedEntry> savedFor(const QString& childKey) const;
    bool hasSavedFor(const QString& childKey) const;
    // The child's picks kept on leaving it; none left forgets it.
    void saveChild(const QString& childKey, const SourceExplicitSelection& picked);
    // A pick taken out of the root and every child.
    void remove(const SourceSelectionKey& key);
    void clear();
    bool canUndo() const { return m_clearedRoot.has_value() && m_clearedChildren.has_value(); }
    void undo();
    // A new pick: what "Clear all" took can no longer come back.
    void forgetClear();

private:
    SourceExplicitSelection m_root;
    QList<std::pair<QString, SourceExplicitSelection>> m_savedChildren;
    std::optional<SourceExplicitSelection> m_clearedRoot;
    std::optional<QList<std::pair<QString, SourceExplicitSelection>>> m_clearedChildren;
};

// The folder and player playlist choices as the options band holds them now.
struct SourcePickerOrganisation {
    bool createFolder = false;
    bool createPlayerPlaylist = false;
    QString folderName;
    QString playerPlaylistName;
};

// What the source dialog shows: the source as browsed so far, what is picked, the preset and
// outputs to submit, and which step is under way. The controller changes it; the dialog reads it.
struct SourcePickerState {
    SourcePickerSurface surface = SourcePickerSurface::search;
    // What the dialog was opened on: the source's address or words.
    QString input;
    std::shared_ptr<SourceBrowseNavigationStack> navigation;
    std::optional<SourceBrowseNavigationSnapshot> snapshot;
    std::optional<SourceBrowseResult> rootResult;
    SourcePickerSelection selection;
    std::optional<SourceBrowseEntry> activeChild;
    std::shared_ptr<const Exception> openError;
    FormatPresetExtended preset;
    TikTokDownloadOptions tiktokOptions;
    bool reviewing = false;
    bool submitting = false;
    bool openingChild = false;
    bool switchingScope = false;
    bool loadingPage = false;
    bool retrying = false;
    bool closing = false;
    bool confirmingClose = false;
    bool organizationChanged = false;
    bool selectionChanged = false;

    int depth() const { return snapshot ? snapshot->depth : 0; }
    bool isChannelRoot() const { return surface == SourcePickerSurface::channel && depth() < 2; }
    bool isAuthorRoot() const { return surface == SourcePickerSurface::author && depth() < 2; }
    bool isBusy() const { return submitting || openingChild || switchingScope || loadingPage || retrying; }
    // The level on show; none before the source opens.
    SourceBrowseSessionController* controller() const;
    // The site of the source: the probed root's, else the address's.
    VideoPlatform rootPlatform() const;
    bool isTikTokAuthorRoot() const;
    // A TikTok or Instagram author root: its posts are not a player playlist.
    bool isMixedMediaAuthorRoot() const;
    // A later page failed while the one before it stays on show.
    bool hasRetainedPageFailure() const;
    SourceExplicitSelection combinedSelection() const { return selection.combined(); }
    // What the footer counts: the child's own picks inside a child, else every pick.
    SourceExplicitSelection countedSelection() const;
};

} // namespace tarvo
