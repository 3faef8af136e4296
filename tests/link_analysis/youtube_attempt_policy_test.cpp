/*
 * Checks which sign-in mode a YouTube attempt starts in and when a failed one may be repeated in
 * the other mode. Failures are fed to retryAfter from a table, which gives the mode of the retry
 * or none.
 */
#include "features/downloads/domain/recovery/youtube_attempt_policy.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TEST(YouTubeAttemptPolicy, OneRetryInTheOtherModeForReasonsThatModeMends)
{
    const YouTubeAttemptPolicy policy;
    EXPECT_EQ(policy.initialAttempt().authMode, YouTubeAuthMode::anonymous);
    EXPECT_EQ(policy.initialAttempt(false, QString("needs_auth")).authMode, YouTubeAuthMode::authenticated);
    EXPECT_EQ((YouTubeAttemptPolicy{.anonymousFirst = false}).initialAttempt().authMode, YouTubeAuthMode::authenticated);

    const YouTubeAttempt anonymous = policy.initialAttempt();
    YouTubeAttempt authenticated = anonymous;
    authenticated.authMode = YouTubeAuthMode::authenticated;
    struct Case {
        YouTubeAttempt attempt;
        DownloadErrorCode code;
        bool browserCookies;
        qint64 partialBytes;
        std::optional<YouTubeAuthMode> retry;
    };
    // A membership error is retried only with browser cookies at hand, and a bot wall not even
    // then. The 1024 partial bytes alone stop a login retry that the first row allows. Signed in,
    // an unavailable format leads back to anonymous.
    const Case cases[] = {
        {anonymous, DownloadErrorCode::loginRequired, false, 0, YouTubeAuthMode::authenticated},
        {anonymous, DownloadErrorCode::ageRestricted, false, 0, YouTubeAuthMode::authenticated},
        {anonymous, DownloadErrorCode::membershipRequired, false, 0, std::nullopt},
        {anonymous, DownloadErrorCode::membershipRequired, true, 0, YouTubeAuthMode::authenticated},
        {anonymous, DownloadErrorCode::botWall, true, 0, std::nullopt},
        {anonymous, DownloadErrorCode::loginRequired, false, 1024, std::nullopt},
        {authenticated, DownloadErrorCode::formatUnavailable, false, 0, YouTubeAuthMode::anonymous},
        {authenticated, DownloadErrorCode::loginRequired, false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<YouTubeAttempt> retry = policy.retryAfter(c.attempt, c.code, c.browserCookies, c.partialBytes);
        EXPECT_EQ(retry ? std::optional(retry->authMode) : std::nullopt, c.retry) << name(c.code).toStdString();
        if (retry) {
            EXPECT_EQ(retry->index, 1);
        }
    }
    // The same error gets a retry in the table's first row; here index 1 marks the attempt as the
    // retry already, so a second is denied.
    YouTubeAttempt second = anonymous;
    second.index = 1;
    EXPECT_FALSE(policy.retryAfter(second, DownloadErrorCode::loginRequired, false));
}

} // namespace
