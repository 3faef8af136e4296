/*
 * Checks how a download error code travels through its stored text form, "code:detail", and back.
 * The name table fixes the spelling of the codes, toStoredMessage builds a text from a code and a
 * detail, and fromStoredMessage and detailFromStoredMessage split such a text again.
 * normalizeStoredMessage brings older plain and vault texts into the same form. The last test
 * covers what is derived from a code alone: whether a retry makes sense and which localization
 * keys describe it. The tests share no state, so they can run in any order.
 */
#include "features/downloads/domain/entities/download_error_code.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::DownloadErrorCodeX;
using Code = DownloadErrorCode;

TEST(DownloadErrorCodeTest, NamesFollowTheFixedOrderAndReadBackCaseSensitively)
{
    // The size is pinned so that adding or removing a code has to be a deliberate change here as
    // well.
    EXPECT_EQ(kDownloadErrorCodeNames.size(), 27u);
    for (size_t i = 0; i < kDownloadErrorCodeNames.size(); ++i) {
        // The numeric value of a code must equal its index in the table, so the values run from 0
        // to 26 without gaps. Inserting a code in the middle of only one of the two lists fails
        // here.
        EXPECT_EQ(static_cast<size_t>(kDownloadErrorCodeNames[i].value), i);
        EXPECT_EQ(downloadErrorCodeFromName(name(kDownloadErrorCodeNames[i].value)), kDownloadErrorCodeNames[i].value);
    }
    // Only the first letter differs from the real name, and that is enough to get no code rather
    // than a near match.
    EXPECT_EQ(downloadErrorCodeFromName(u"RateLimited"), std::nullopt);
    EXPECT_EQ(toString(Code::botWall), QStringLiteral("DownloadErrorCode.botWall"));
}

TEST(DownloadErrorCodeTest, StoredMessageTrimsAndStripsRepeatedCodePrefixesOnly)
{
    struct Case { Code code; QString detail; QString stored; };
    // In the third case the prefixes go one after another, together with the white space around
    // them: "rateLimited: rateLimited:  serverError:x" ends as "x". A stripped name need not match
    // the code passed in, since serverError is dropped there while rateLimited is the one written.
    // An empty detail still leaves the colon, as in "diskFull:".
    const Case cases[] = {
        {Code::serverError, QStringLiteral("  HTTP 502 from origin \n"), QStringLiteral("serverError:HTTP 502 from origin")},
        {Code::rateLimited, QStringLiteral("rateLimited:slow down"), QStringLiteral("rateLimited:slow down")},
        {Code::rateLimited, QStringLiteral("rateLimited: rateLimited:  serverError:x"), QStringLiteral("rateLimited:x")},
        // A prefix that is not a code name stays whole: hosts with ports, drive letters, URLs.
        {Code::networkTimeout, QStringLiteral("example.com:443 timed out"), QStringLiteral("networkTimeout:example.com:443 timed out")},
        {Code::permissionDenied, QStringLiteral("C:\\Users\\x denied"), QStringLiteral("permissionDenied:C:\\Users\\x denied")},
        {Code::unknown, QStringLiteral("https://a/b: nope"), QStringLiteral("unknown:https://a/b: nope")},
        // Names are case-sensitive, so a capitalised code is detail text.
        {Code::unknown, QStringLiteral("RateLimited:x"), QStringLiteral("unknown:RateLimited:x")},
        {Code::diskFull, QString(), QStringLiteral("diskFull:")},
        {Code::diskFull, QStringLiteral("diskFull:"), QStringLiteral("diskFull:")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toStoredMessage(c.code, c.detail), c.stored) << c.detail.toStdString();
}

// One table over every stored shape: coded texts, legacy plain messages and vault texts.
TEST(DownloadErrorCodeTest, StoredTextsParseBackToCodeAndDetail)
{
    // The text is optional because a missing text and an empty one are separate inputs. Code and
    // detail are separate optionals too, since a text can have a detail without a known code.
    struct Case {
        std::optional<QString> text;
        std::optional<Code> code;
        std::optional<QString> detail;
    };
    // The detail starts after the first colon and is not trimmed: "Failed: connection reset" gives
    // " connection reset" with its leading space, and "serverError:a:b:c" gives "a:b:c". The cut
    // happens even when the word before the colon is no code, as with "RateLimited:HTTP 429".
    // Vault texts differ: they fall back to unknown instead of no code, and the engine_error forms
    // keep their whole text as the detail.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {QString(), std::nullopt, std::nullopt},
        {QStringLiteral("rateLimited:HTTP 429"), Code::rateLimited, QStringLiteral("HTTP 429")},
        {QStringLiteral("RateLimited:HTTP 429"), std::nullopt, QStringLiteral("HTTP 429")},
        {QStringLiteral("serverError:a:b:c"), Code::serverError, QStringLiteral("a:b:c")},
        {QStringLiteral("diskFull:"), Code::diskFull, QString()},
        // Legacy: written before codes existed.
        {QStringLiteral("Download failed"), std::nullopt, QStringLiteral("Download failed")},
        {QStringLiteral("Failed: connection reset"), std::nullopt, QStringLiteral(" connection reset")},
        // Vault-bound downloads carry no paths.
        {QStringLiteral("vault_download_failed:diskFull:more text"), Code::diskFull, QStringLiteral("diskFull:more text")},
        {QStringLiteral("vault_download_failed:botWall"), Code::botWall, QStringLiteral("botWall")},
        {QStringLiteral("vault_download_failed:notACode"), Code::unknown, QStringLiteral("notACode")},
        {QStringLiteral("vault_retry_engine_error_botWall"), Code::botWall, QStringLiteral("vault_retry_engine_error_botWall")},
        {QStringLiteral("vault_download_engine_error_networkTimeout"), Code::networkTimeout,
         QStringLiteral("vault_download_engine_error_networkTimeout")},
        {QStringLiteral("vault_retry_engine_error_bogus"), Code::unknown, QStringLiteral("vault_retry_engine_error_bogus")},
        {QStringLiteral("vault_download_failed"), Code::unknown, QStringLiteral("vault_download_failed")},
        {QStringLiteral("vault_staging_unavailable"), Code::unknown, QStringLiteral("vault_staging_unavailable")},
    };
    for (const auto& c : cases) {
        const std::string label = c.text.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(fromStoredMessage(c.text), c.code) << label;
        EXPECT_EQ(detailFromStoredMessage(c.text), c.detail) << label;
    }
}

TEST(DownloadErrorCodeTest, NormalisingKeepsOneCodeAndGivesPlainMessagesUnknown)
{
    // A text without a known code gets the prefix "unknown:", so the result can be read back to a
    // code.
    EXPECT_EQ(normalizeStoredMessage(QStringLiteral("Something broke")), QStringLiteral("unknown:Something broke"));
    EXPECT_EQ(normalizeStoredMessage(QStringLiteral("botWall:botWall:captcha")), QStringLiteral("botWall:captcha"));
    // The code is lifted out of the vault text to the front, while the vault text itself stays
    // whole as the detail. That is why diskFull appears twice in the result, unlike the doubled
    // botWall above, which shrinks to one.
    EXPECT_EQ(normalizeStoredMessage(QStringLiteral("vault_download_failed:diskFull")),
              QStringLiteral("diskFull:vault_download_failed:diskFull"));
    EXPECT_EQ(normalizeStoredMessage(QStringLiteral("vault_retry_engine_error_sslError")),
              QStringLiteral("sslError:vault_retry_engine_error_sslError"));
    // Normalising is idempotent, so a text that passes twice through the store stays the same.
    for (const QString& t : {QStringLiteral("x"), QStringLiteral("serverError: y "), QStringLiteral("vault_x")})
        EXPECT_EQ(normalizeStoredMessage(normalizeStoredMessage(t)), normalizeStoredMessage(t));
}

TEST(DownloadErrorCodeTest, RetryableSetAndLocalizationKeys)
{
    // The expected set is written out by hand, independent of isRetryable, so a change to either
    // side shows up as a mismatch.
    const Code retryable[] = {Code::networkOffline, Code::networkTimeout, Code::serverError, Code::connectionRefused,
                              Code::sslError,       Code::rateLimited,    Code::circuitBreakerOpen, Code::botWall};
    int count = 0;
    // Walking the name table also covers the codes that must not be retried. A newly added code is
    // expected to be non-retryable until it is listed above.
    for (const auto& e : kDownloadErrorCodeNames) {
        const bool expected = std::find(std::begin(retryable), std::end(retryable), e.value) != std::end(retryable);
        EXPECT_EQ(isRetryable(e.value), expected) << name(e.value).toStdString();
        // The bool adds 0 or 1, so count ends as the number of retryable codes in the table.
        count += isRetryable(e.value);
    }
    // The loop only visits codes that are in the table. If a listed code were absent from it, no
    // comparison above would notice, but the count would fall below 8.
    EXPECT_EQ(count, 8);

    // Keys are not always built from the code's own name. potUnavailable borrows both keys of
    // jsRuntimeUnavailable, browserContextRequired takes its title and its hint from different
    // groups, and diskFull shows the plain case.
    EXPECT_EQ(titleKey(Code::potUnavailable), QStringLiteral("errorFeedback.title.jsRuntimeUnavailable"));
    EXPECT_EQ(hintKey(Code::potUnavailable), QStringLiteral("errorFeedback.hint.jsRuntimeUnavailable"));
    EXPECT_EQ(titleKey(Code::browserContextRequired), QStringLiteral("errorFeedback.title.contentUnavailable"));
    EXPECT_EQ(hintKey(Code::browserContextRequired), QStringLiteral("browser.mediaSniffOpenSpecificVideo"));
    EXPECT_EQ(titleKey(Code::diskFull), QStringLiteral("errorFeedback.title.diskFull"));
    EXPECT_EQ(hintKey(Code::diskFull), QStringLiteral("errorFeedback.hint.diskFull"));
}
