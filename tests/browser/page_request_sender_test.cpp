// A page request without the page's bridge token is told apart from the page's own failed
// requests: only the page's own ones are the user's to hear about.
#include "features/browser/domain/entities/browser_download_target.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarvo;

TEST(PageRequestSender, OnlyAMissingOrWrongTokenMarksTheSenderUntrusted)
{
    const QString page = QStringLiteral("https://news.test/a");
    // Starts from a complete message and lets extra overwrite single fields, so each case below
    // fails for the one thing it changes.
    const auto message = [&page](const QJsonObject& extra) {
        QJsonObject object{{QStringLiteral("type"), QStringLiteral("open-download-options")},
                           {QStringLiteral("bridgeToken"), QStringLiteral("tok")},
                           {QStringLiteral("requestId"), QStringLiteral("01234567-89ab-cdef-0123-456789abcdef")},
                           {QStringLiteral("payload"), QJsonObject{{QStringLiteral("pageUrl"), page}}}};
        // insert replaces a key that is already there. A default QJsonValue is null, so "no token
        // sent" keeps the key with a null value.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            object.insert(it.key(), it.value());
        return object;
    };
    // The code alone cannot tell the sender: "request_invalid" comes both from a wrong token and
    // from a bad payload sent with the right one. That is why the flag is checked beside it. A
    // page that has no token of its own cannot vouch for a message either, even one that carries a
    // token.
    const struct {
        const char* name;
        QJsonObject message;
        std::optional<QString> token;
        const char* code;
        bool untrusted;
    } cases[] = {
        {"guessed token", message({{"bridgeToken", "guess"}}), QStringLiteral("tok"), "request_invalid", true},
        {"no token sent", message({{"bridgeToken", QJsonValue()}}), QStringLiteral("tok"), "request_invalid", true},
        {"page has no token", message({}), std::nullopt, "request_invalid", true},
        {"bad id with the token", message({{"requestId", "1"}}), QStringLiteral("tok"), "request_id_invalid", false},
        {"no payload with the token", message({{"payload", "x"}}), QStringLiteral("tok"), "request_invalid", false},
        {"nothing to offer with the token", message({}), QStringLiteral("tok"), "selected_media_unavailable", false},
    };
    for (const auto& c : cases) {
        // Every case has to throw. ADD_FAILURE is not fatal, so one accepted message does not hide
        // the results of the cases after it.
        try {
            BrowserDownloadTarget::fromMessage(c.message, c.token, page);
            ADD_FAILURE() << c.name << " was taken";
        } catch (const BrowserDownloadRequestError& e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(c.code)) << c.name;
            EXPECT_EQ(e.untrustedSender(), c.untrusted) << c.name;
        }
    }
}
