#pragma once

#include "core/errors/app_exception.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// One TikTok author as the user search lists it, or as a typed handle or profile names it.
struct TikTokAuthorSearchResult {
    QString id;
    // The handle without "@"; never empty.
    QString uniqueId;
    QString nickname;
    QString profileUrl;
    std::optional<QString> avatarUrl;
    std::optional<QString> signature;
    bool isVerified = false;
    std::optional<qint64> followerCount;
    std::optional<qint64> videoCount;
    bool isPrivate = false;
    bool operator==(const TikTokAuthorSearchResult&) const = default;
};

struct TikTokAuthorSearchPage {
    QList<TikTokAuthorSearchResult> authors;
    qint64 nextCursor = 0;
    bool hasMore = false;
    bool operator==(const TikTokAuthorSearchPage&) const = default;
};

class TikTokAuthorSearchException : public Exception {
public:
    explicit TikTokAuthorSearchException(QString message) : Exception(std::move(message)) {}
    QString toString() const override { return QStringLiteral("TikTokAuthorSearchException: ") + message(); }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<TikTokAuthorSearchException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

// The search as the list shows it. `copyWith` never carries an earlier error over.
struct TikTokAuthorSearchState {
    QString query;
    QList<TikTokAuthorSearchResult> authors;
    qint64 cursor = 0;
    bool hasMore = false;
    bool isLoading = false;
    bool isLoadingMore = false;
    std::optional<QString> error;
    bool operator==(const TikTokAuthorSearchState&) const = default;
};

} // namespace tarvo
