#pragma once

#include "core/errors/result.h"
#include "features/source_analysis/domain/entities/channel_info.h"
#include "features/youtube_channel/domain/entities/subscribed_channel.h"
#include "features/source_analysis/domain/entities/youtube_search_result.h"

#include <QColor>
#include <QCoroTask>
#include <QFrame>
#include <QPushButton>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace tarvo {

class AppCachedImage;
class ElidedLabel;

// Following as the channel results meet it; the composition root binds it to the followed-channel
// feature. Members left empty: nothing is followed and nothing is busy.
struct ChannelFollowing {
    std::function<QCoro::Task<Result<void>>(ChannelInfo channel)> follow;
    // The followed sources now; none while they load or after they failed.
    std::function<std::optional<QList<SubscribedChannel>>()> followedSources;
    // A follow, unfollow, check or change of watch settings is under way.
    std::function<bool()> isBusy;
    // Connects the callback to every change of the followed sources or of the busy state, for as
    // long as receiver lives.
    std::function<void(QObject* receiver, std::function<void()> callback)> watch;
    // The channel's page metadata; a failure gives none.
    std::function<QCoro::Task<Result<ChannelInfo>>(QString url)> metadata;
};

// What a channel result stands for, as following stores it.
ChannelInfo channelInfoFromSearchResult(const YouTubeSearchResult& result);
// The fetched information over the search result's, field by field.
ChannelInfo mergeChannelInfo(const ChannelInfo& base, const std::optional<ChannelInfo>& fetched);
// Trimmed and lower-cased; none when empty.
std::optional<QString> normalizeSubscriptionKey(const std::optional<QString>& text);
// Trimmed and lower-cased, without query, fragment and trailing slashes; none when empty.
std::optional<QString> normalizeSubscriptionUrl(const std::optional<QString>& text);
// The followed source the channel is, by id, handle, uploader id or page; none.
std::optional<SubscribedChannel> findSubscribedChannel(const ChannelInfo& info, const QList<SubscribedChannel>& channels);
// The "@handle" segment of the result's address, else "YouTube channel".
QString channelIdentityLabel(const YouTubeSearchResult& result);

// Follows the channel with a snack bar over the asker: one of success or failure, none when the
// asker is gone by then. Whether it followed.
QCoro::Task<bool> subscribeChannel(QWidget* asker, ChannelFollowing following, ChannelInfo info);

// Follow / Following / a spinner while following is busy.
class ChannelSubscribeActionButton : public QPushButton {
    Q_OBJECT
public:
    enum class Look { card, panel };
    ChannelSubscribeActionButton(Look look, QWidget* parent = nullptr);
    void setState(bool followed, bool busy, bool enabled);
    bool isFollowedLook() const { return m_followed; }
    bool isBusyLook() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kMarkGap = 6;
    // Where the mark (icon or spinner) of that side stands.
    QRect markPlace(int side) const;

    Look m_look;
    bool m_followed = false;
    bool m_busy = false;
    QWidget* m_spinner = nullptr;
};

// One channel of the results list: avatar, name, handle, description and the follow button.
class ChannelResultCard : public QFrame {
    Q_OBJECT
public:
    ChannelResultCard(YouTubeSearchResult result, ChannelFollowing following, QWidget* parent = nullptr);
    const YouTubeSearchResult& result() const { return m_result; }
    void setSelected(bool selected);
    ChannelSubscribeActionButton* followButton() const { return m_button; }
    void refresh();

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLook();
    void paintBackground();

    YouTubeSearchResult m_result;
    ChannelFollowing m_following;
    ChannelInfo m_info;
    bool m_selected = false;
    bool m_hovered = false;
    QWidget* m_avatar = nullptr;
    ChannelSubscribeActionButton* m_button = nullptr;
    QColor m_background;
    QVariantAnimation* m_tint = nullptr;
};

// The detail pane of a selected channel: its page metadata over the search result's, About and
// Follow channel.
class ChannelDetailPanel : public QFrame {
    Q_OBJECT
public:
    ChannelDetailPanel(YouTubeSearchResult result, ChannelFollowing following, QWidget* parent = nullptr);
    ChannelInfo shownInfo() const { return mergeChannelInfo(m_base, m_fetched); }
    bool isLoadingMetadata() const { return m_loading; }
    ChannelSubscribeActionButton* followButton() const { return m_button; }
    QString aboutText() const;

Q_SIGNALS:
    void refreshed();

private:
    QCoro::Task<> loadMetadata();
    void refresh();

    ChannelFollowing m_following;
    ChannelInfo m_base;
    std::optional<ChannelInfo> m_fetched;
    bool m_loading = false;
    QLabel* m_title = nullptr;
    ElidedLabel* m_about = nullptr;
    QWidget* m_avatarHolder = nullptr;
    AppCachedImage* m_avatar = nullptr;
    ChannelSubscribeActionButton* m_button = nullptr;
};

} // namespace tarvo
