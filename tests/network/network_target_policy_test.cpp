// Which addresses a page may make this program fetch: the reach of each kind of address, written
// in every form a page can write it, and the verdict for a page of each kind.
#include "core/network/network_target_policy.h"

#include "support/await.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(NetworkTargetPolicy, EachAddressHasTheReachOfItsRange)
{
    const struct {
        const char* address;
        AddressReach reach;
    } cases[] = {
        {"93.184.216.34", AddressReach::publicNetwork},
        {"2606:2800:220:1:248:1893:25c8:1946", AddressReach::publicNetwork},
        {"127.0.0.1", AddressReach::localNetwork},
        {"127.255.0.9", AddressReach::localNetwork},
        {"::1", AddressReach::localNetwork},
        {"10.1.2.3", AddressReach::localNetwork},
        {"172.16.0.1", AddressReach::localNetwork},
        {"172.31.255.255", AddressReach::localNetwork},
        {"172.32.0.1", AddressReach::publicNetwork},
        {"192.168.1.1", AddressReach::localNetwork},
        {"100.64.0.1", AddressReach::localNetwork},
        {"fd00::1", AddressReach::localNetwork},
        {"::ffff:192.168.1.1", AddressReach::localNetwork},
        {"::ffff:127.0.0.1", AddressReach::localNetwork},
        {"::ffff:8.8.8.8", AddressReach::publicNetwork},
        {"169.254.169.254", AddressReach::never},
        {"::ffff:169.254.169.254", AddressReach::never},
        {"fe80::1", AddressReach::never},
        {"febf::1", AddressReach::never},
        {"0.0.0.0", AddressReach::never},
        {"0.1.2.3", AddressReach::never},
        {"::", AddressReach::never},
        {"::127.0.0.1", AddressReach::never},
        {"224.0.0.1", AddressReach::never},
        {"239.255.255.250", AddressReach::never},
        {"ff02::1", AddressReach::never},
        {"255.255.255.255", AddressReach::never},
        {"240.0.0.1", AddressReach::never},
    };
    for (const auto& c : cases) {
        QHostAddress address;
        // A mistyped row stops the test here. Otherwise an unset address would be judged in its
        // place.
        ASSERT_TRUE(address.setAddress(QString::fromLatin1(c.address))) << c.address;
        EXPECT_EQ(NetworkTargetPolicy::reachOf(address), c.reach) << c.address;
    }
}

TEST(NetworkTargetPolicy, WrittenHostsAndLocalNamesAreJudgedBeforeAnyLookup)
{
    // Hosts are passed as they may stand in a URL: with brackets, in capitals, with a final dot or
    // as a name below localhost. None of these spellings may change the verdict.
    EXPECT_EQ(NetworkTargetPolicy::writtenReach(QStringLiteral("[::]")), AddressReach::never);
    EXPECT_EQ(NetworkTargetPolicy::writtenReach(QStringLiteral("[FE80::1]")), AddressReach::never);
    EXPECT_EQ(NetworkTargetPolicy::writtenReach(QStringLiteral("localhost.")), AddressReach::localNetwork);
    EXPECT_EQ(NetworkTargetPolicy::writtenReach(QStringLiteral("Media.LOCALHOST")), AddressReach::localNetwork);
    // An ordinary name gets no value at all, because its reach is not known from the text alone.
    EXPECT_FALSE(NetworkTargetPolicy::writtenReach(QStringLiteral("cdn.example")).has_value());
    EXPECT_TRUE(NetworkTargetPolicy::isNeverTargetAsWritten(QUrl(QStringLiteral("http://169.254.169.254/latest/meta-data/clip.mp4"))));
    EXPECT_TRUE(NetworkTargetPolicy::isNeverTargetAsWritten(QUrl(QStringLiteral("http://[fe80::1]/clip.mp4"))));
    // Loopback is merely local, not a never range, so this check lets it through. Whether a page
    // may reach it is left to judge.
    EXPECT_FALSE(NetworkTargetPolicy::isNeverTargetAsWritten(QUrl(QStringLiteral("http://127.0.0.1:8080/clip.mp4"))));
}

TEST(NetworkTargetPolicy, APageReachesItsOwnKindOfNetworkAndNeverTheNeverRanges)
{
    const std::optional<QUrl> publicPage = QUrl(QStringLiteral("http://93.184.216.34/article"));
    const std::optional<QUrl> localPage = QUrl(QStringLiteral("http://127.0.0.1:8080/page"));
    const std::optional<QUrl> privatePage = QUrl(QStringLiteral("http://192.168.1.20/page"));
    const struct {
        const char* target;
        std::optional<QUrl> page;
        bool allowed;
    } cases[] = {
        {"http://93.184.216.34/clip.mp4", publicPage, true},
        {"http://93.184.216.34/clip.mp4", localPage, true},
        {"http://127.0.0.1:9/clip.mp4", publicPage, false},
        {"http://localhost./clip.mp4", publicPage, false},
        {"http://[::ffff:192.168.1.1]/clip.mp4", publicPage, false},
        {"http://10.0.0.5/clip.mp4", std::nullopt, false},
        {"http://127.0.0.1:9/clip.mp4", localPage, true},
        {"http://10.0.0.5/clip.mp4", privatePage, true},
        {"http://[::1]:9/clip.mp4", localPage, true},
        {"http://169.254.169.254/latest/meta-data/clip.mp4", localPage, false},
        {"http://[fe80::1]/clip.mp4", localPage, false},
        {"http://0.0.0.0:9/clip.mp4", localPage, false},
        {"http://[::]:9/clip.mp4", localPage, false},
        {"http://224.0.0.1/clip.mp4", localPage, false},
        {"http://[ff02::1]/clip.mp4", localPage, false},
        {"ftp://93.184.216.34/clip.mp4", publicPage, false},
    };
    for (const auto& c : cases) {
        // The targets are literal addresses or localhost, so the results do not depend on a name
        // server.
        const NetworkTargetPolicy::Verdict verdict =
            test::awaitTask(NetworkTargetPolicy::judge(QUrl(QString::fromLatin1(c.target)), c.page));
        EXPECT_EQ(verdict.allowed, c.allowed) << c.target << " from " << (c.page ? c.page->toString().toStdString() : "no page");
        // The reason is empty exactly when the target is allowed, so a refusal must say why.
        EXPECT_EQ(verdict.reason.isEmpty(), c.allowed) << c.target;
    }
}

} // namespace
} // namespace tarvo
