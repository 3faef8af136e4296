/*
 * Decides from the text alone whether a query names one Instagram profile, and builds that
 * profile's entry. The input is first read as an address; if its host is not Instagram's, the
 * whole text is tried as a username. Both ways end in the same username check, and search() turns
 * a missing result into an exception.
 */
#include "features/instagram_search/domain/entities/instagram_author_search.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace tarvo {

namespace {

bool iasInstagramHost(const QString& host)
{
    const QString lower = host.toLower();
    return lower == QLatin1String("instagram.com") || lower == QLatin1String("instagr.am")
        || lower.endsWith(QLatin1String(".instagram.com"));
}

// Expects a checked, trimmed username. "Some.Name" keeps its spelling for display and address but
// gets the id "some.name", so spellings that differ only in case share one id.
InstagramAuthorSearchResult iasProfileOf(const QString& username)
{
    InstagramAuthorSearchResult profile;
    profile.id = username.toLower();
    profile.username = username;
    profile.displayName = QStringLiteral("@") + username;
    profile.profileUrl = QStringLiteral("https://www.instagram.com/") + username + QLatin1Char('/');
    return profile;
}

} // namespace

bool InstagramAuthorSearchDataSource::isProfileUsername(const QString& text)
{
    // The length is measured after trimming: 30 characters pass, 31 do not. A leading "@" is
    // refused, so callers strip it first.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('@')) || trimmed.size() > 30)
        return false;
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._]+$"));
    if (!pattern.match(trimmed).hasMatch())
        return false;
    static const QSet<QString> reserved{QStringLiteral("about"),   QStringLiteral("accounts"), QStringLiteral("api"),
                                        QStringLiteral("challenge"), QStringLiteral("direct"), QStringLiteral("explore"),
                                        QStringLiteral("oauth"),   QStringLiteral("p"),        QStringLiteral("privacy"),
                                        QStringLiteral("reel"),    QStringLiteral("reels"),    QStringLiteral("stories"),
                                        QStringLiteral("tv")};
    // These words open the site's own pages, so "instagram.com/Explore" names no profile; the
    // comparison ignores case.
    return !reserved.contains(trimmed.toLower());
}

std::optional<InstagramAuthorSearchResult> InstagramAuthorSearchDataSource::exactAuthorFromInput(const QString& input)
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    const QUrl candidate(scheme.match(trimmed).hasMatch() ? trimmed : QStringLiteral("https://") + trimmed, QUrl::TolerantMode);
    // "some.name" parses as a host too, but not an Instagram one, so it is tried as a username. A
    // full address on another site also lands here and fails on its colon and slashes.
    if (!candidate.isValid() || !iasInstagramHost(candidate.host())) {
        const QString name = trimmed.startsWith(QLatin1Char('@')) ? trimmed.mid(1) : trimmed;
        if (!isProfileUsername(name))
            return std::nullopt;
        // Trimmed again because the check trims only its own copy: "@ name" leaves a leading space
        // once the "@" is gone.
        return iasProfileOf(name.trimmed());
    }
    QStringList segments;
    // Leading, trailing and doubled slashes yield empty pieces, which are dropped. A bare
    // "instagram.com" leaves none and so names no profile.
    for (const QString& segment : candidate.path().split(QLatin1Char('/')))
        if (!segment.trimmed().isEmpty())
            segments << segment;
    if (segments.isEmpty())
        return std::nullopt;
    const QString name = segments.first().trimmed();
    // "/some.name" and "/some.name/reels" fit; "/some.name/tagged" and "/p/abc" do not.
    const bool shape = segments.size() == 1
                       || (segments.size() == 2
                           && (segments.at(1).toLower() == QStringLiteral("posts") || segments.at(1).toLower() == QStringLiteral("reels")));
    if (!shape || !isProfileUsername(name))
        return std::nullopt;
    return iasProfileOf(name);
}

InstagramAuthorSearchPage InstagramAuthorSearchDataSource::search(const QString& query) const
{
    const std::optional<InstagramAuthorSearchResult> profile = exactAuthorFromInput(query);
    if (!profile)
        throw InstagramAuthorSearchException(QStringLiteral("Enter an Instagram profile URL or exact @username"));
    return InstagramAuthorSearchPage{{*profile}, false};
}

} // namespace tarvo
