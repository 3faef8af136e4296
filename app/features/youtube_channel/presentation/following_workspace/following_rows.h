#pragma once

#include "core/widgets/keyed_rows.h"
#include "features/youtube_channel/domain/entities/subscribed_channel.h"
#include "features/youtube_channel/domain/entities/subscription_values.h"

#include <QFrame>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarvo {

struct AppColorScheme;

// What a source's row shows: a row whose content is unchanged is kept as it is.
struct FollowingSourceRow {
    SubscribedChannel source;
    qint64 unread = 0;
    bool selected = false;
    // The status line moves with the clock ("Checked 3h ago").
    QString status;
    bool operator==(const FollowingSourceRow&) const = default;
};

// What a feed row shows: an upload, or (none) the row that loads older ones. Its tick is not part
// of it: a tick is set on the kept row, so that ticking keeps the box the user is on.
struct FollowingFeedRow {
    std::optional<SubscriptionDiscoveredItem> item;
    bool loading = false;
    bool operator==(const FollowingFeedRow&) const = default;
};

// A column of rows in a scroll area: the rows are real child widgets, so that assistive
// technology reads them as it reads the rest of the screen. A change of the list remakes only the
// rows that changed, so that a list of hundreds keeps its place, its focus and its other rows.
template <typename Content>
class FollowingRowList : public QScrollArea {
public:
    explicit FollowingRowList(QWidget* parent) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget(this);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch();
        setWidget(content);
        m_rows.emplace(column);
    }
    KeyedRows<Content>& rows() { return *m_rows; }

private:
    std::optional<KeyedRows<Content>> m_rows;
};

// What a source's row does: a click selects its source; its more button opens the source's menu
// under itself.
struct FollowingSourceRowActions {
    std::function<void(const SubscribedChannel& source, QWidget* anchor)> openMenu;
    std::function<void(qint64 rowId)> select;
};

// A source: its avatar, name, platform and handle, and its status in the colour of its state.
QWidget* makeFollowingSourceRow(const FollowingSourceRow& content, const AppColorScheme& scheme, const FollowingSourceRowActions& actions);

// What an upload's row does: its tick, its download button.
struct FollowingFeedRowActions {
    std::function<void(qint64 itemId, bool ticked)> setTicked;
    std::function<void(const SubscriptionDiscoveredItem& item)> admit;
};

// An upload: its tick, unread mark, thumbnail, title, channel and date, its admission, and its
// download and more buttons.
QWidget* makeFollowingFeedRow(const SubscriptionDiscoveredItem& item, bool ticked, const AppColorScheme& scheme,
                              const FollowingFeedRowActions& actions);

QWidget* makeFollowingOlderRow(bool loading, const std::function<void()>& loadOlder);

} // namespace tarvo
