#pragma once

#include "core/errors/app_exception.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// An Instagram profile named exactly by an address or an @username.
struct InstagramAuthorSearchResult {
    // The username in lower case.
    QString id;
    QString username;
    QString displayName;
    QString profileUrl;
    bool operator==(const InstagramAuthorSearchResult&) const = default;
};

struct InstagramAuthorSearchPage {
    QList<InstagramAuthorSearchResult> authors;
    bool hasMore = false;
    bool operator==(const InstagramAuthorSearchPage&) const = default;
};

class InstagramAuthorSearchException : public Exception {
public:
    explicit InstagramAuthorSearchException(QString message) : Exception(std::move(message)) {}
    QString toString() const override { return QStringLiteral("InstagramAuthorSearchException: ") + message(); }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<InstagramAuthorSearchException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

struct InstagramAuthorSearchState {
    QString query;
    QList<InstagramAuthorSearchResult> authors;
    bool isLoading = false;
    std::optional<QString> error;
    bool operator==(const InstagramAuthorSearchState&) const = default;
};

// Instagram has no search: only an exact profile is recognised, and nothing is asked of the
// network.
class InstagramAuthorSearchDataSource {
public:
    // Fails with InstagramAuthorSearchException when the query names no profile.
    InstagramAuthorSearchPage search(const QString& query) const;
    static std::optional<InstagramAuthorSearchResult> exactAuthorFromInput(const QString& input);
    static bool isProfileUsername(const QString& text);
};

} // namespace tarvo
