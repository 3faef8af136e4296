#pragma once

#include "features/youtube_search/presentation/youtube_results_view.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLineEdit;

namespace tarvo {

class SheetFollowing;
struct SheetFollowServices;
class YouTubeSearchNotifier;

// Words typed where a link was expected: a dialog that searches them on YouTube with a search of
// its own; a chosen video's Download closes it and hands the video's page back.
class YouTubeSearchSheet : public QDialog {
    Q_OBJECT
public:
    struct Inputs {
        std::shared_ptr<YouTubeSearchNotifier> search;
        // The chosen video's page.
        std::function<void(QString url)> onChosen;
        std::function<QCoro::Task<Result<void>>(ChannelInfo channel)> follow;
        std::function<QCoro::Task<bool>(QString sourceId)> isFollowed;
        // Looking for a channel to follow: the search lists channels only.
        bool channelsOnly = false;
        std::shared_ptr<const YouTubeResultDownloads> downloads;
        // Given with channelsOnly: every row carries its follow button.
        std::shared_ptr<SheetFollowServices> following;
    };

    YouTubeSearchSheet(QString words, Inputs inputs, QWidget* parent = nullptr);
    ~YouTubeSearchSheet() override;

    // Opens the sheet over the context, searching the words at once; it deletes itself on close.
    static YouTubeSearchSheet* show(QWidget* context, QString words, Inputs inputs);

    QLineEdit* searchField() const { return m_field; }
    YouTubeResultsView* results() const { return m_results; }
    SheetFollowing* following() const { return m_following; }

private:
    void search();

    Inputs m_inputs;
    QLineEdit* m_field = nullptr;
    YouTubeResultsView* m_results = nullptr;
    SheetFollowing* m_following = nullptr;
};

} // namespace tarvo
