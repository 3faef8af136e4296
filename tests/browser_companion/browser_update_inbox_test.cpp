/*
 * Feeds browser update requests through the inbox the way the program receives them: a JSON file
 * is dropped under an id, then a link naming that id is handled. The handler reads the file,
 * checks it against the release on offer and may start an install through the controller. Ids that
 * were handled are remembered beyond one handler object, so the fixture clears them after each
 * test.
 */
#include "browser_companion/companion_install_fixture.h"

#include "features/browser/data/handoff/browser_update_inbox_handler.h"
#include "features/browser/data/handoff/download_inbox_claim_store.h"

#include <QJsonDocument>

namespace tarvo {
namespace {

using Phase = TarvoBrowserInstallPhase;

class BrowserUpdateInbox : public test::CompanionInstallTest {
protected:
    // The remembered ids are static state; left in place, they would make a later test's request
    // with the same id do nothing.
    void TearDown() override
    {
        BrowserUpdateInboxHandler::forgetRememberedIds();
        test::CompanionInstallTest::TearDown();
    }
    QString inbox() const { return DownloadInboxClaimStore::inboxDirectoryOf(env.path("support")); }
    // The file is closed when this method returns, so the whole request is on disk before the
    // handler looks for it.
    void drop(const QString& id, QJsonObject request) const
    {
        QDir().mkpath(inbox());
        QFile file(inbox() + "/" + id + ".json");
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    }
    static QJsonObject request(const QString& id, qint64 sequence)
    {
        // The version is fixed, so the tests steer the outcome with the sequence alone.
        return {{"v", 3}, {"id", id}, {"kind", "browserUpdate"}, {"version", "1.1.0"}, {"releaseSequence", sequence}};
    }
    void handle(TarvoBrowserInstallController& controller, const QString& id)
    {
        // A new handler for each call shows that the memory of ids does not live in the handler
        // object.
        BrowserUpdateInboxHandler handler({env.path("support"), [this] { ++navigations; }, &controller});
        test::awaitTask(handler.handle(QUrl("tarvo://browser-update?id=" + id)));
    }
    int navigations = 0;
};

TEST_F(BrowserUpdateInbox, AnUpdateStartsOnlyForAnOfferAtLeastTheOneAskedFor)
{
    release(QStringLiteral("1.0.0"), 1);
    std::shared_ptr<TarvoBrowserInstaller> shared(installer());
    ASSERT_EQ(installAll(*shared).phase, Phase::ready);
    TarvoBrowserInstallController controller(shared);

    // Already current: the destination shows, nothing starts.
    const QString current = "0123456789abcdef0123456789abcdef";
    drop(current, request(current, 1));
    handle(controller, current);
    EXPECT_EQ(navigations, 1);
    EXPECT_EQ(controller.state().phase, Phase::ready);
    // Neither the request nor its claimed form may stay behind once the request has been dealt
    // with.
    EXPECT_FALSE(QFileInfo::exists(inbox() + "/" + current + ".json"));
    EXPECT_FALSE(QFileInfo::exists(inbox() + "/" + current + ".claimed"));

    release(QStringLiteral("1.1.0"), 2);
    const QString tooNew = "1123456789abcdef0123456789abcdef";
    // Sequence 3 is asked for while 2 is on offer: the offer is shown as available, but too old to
    // satisfy the request, so no install starts.
    drop(tooNew, request(tooNew, 3));
    handle(controller, tooNew);
    EXPECT_EQ(controller.state().phase, Phase::updateAvailable);
    EXPECT_FALSE(controller.installRunning());

    const QString offered = "2123456789abcdef0123456789abcdef";
    drop(offered, request(offered, 2));
    handle(controller, offered);
    // The install may still be running when handle returns, so its end is awaited before the state
    // is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.installRunning(); }, 60000));
    EXPECT_EQ(controller.state().phase, Phase::ready);
    EXPECT_EQ(controller.state().version, QStringLiteral("1.1.0"));
    // One navigation for each of the three requests, including the two that started no install.
    EXPECT_EQ(navigations, 3);
}

TEST_F(BrowserUpdateInbox, BadRequestsAreLoggedDeletedAndChangeNothing)
{
    TarvoBrowserInstallController controller{std::shared_ptr<TarvoBrowserInstaller>(installer())};
    const struct {
        const char* label;
        std::function<void(QJsonObject&)> change;
    } cases[] = {
        {"extra key", [](QJsonObject& r) { r["extra"] = 1; }},
        {"v 2", [](QJsonObject& r) { r["v"] = 2; }},
        {"kind update", [](QJsonObject& r) { r["kind"] = "update"; }},
        {"short version", [](QJsonObject& r) { r["version"] = "1.2"; }},
        {"sequence 0", [](QJsonObject& r) { r["releaseSequence"] = 0; }},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Pads the counter to 32 characters with the letter a: 1 becomes 31 times a, then 1. This
        // gives each case an id of its own in the usual shape.
        const QString id = QStringLiteral("%1").arg(++n, 32, 10, QLatin1Char('a'));
        QJsonObject r = request(id, 1);
        c.change(r);
        drop(id, r);
        handle(controller, id);
        EXPECT_FALSE(QFileInfo::exists(inbox() + "/" + id + ".json")) << c.label;
        EXPECT_FALSE(QFileInfo::exists(inbox() + "/" + id + ".claimed")) << c.label;
        // Remembered though it failed: the same id again does nothing.
        drop(id, request(id, 1));
        handle(controller, id);
        // The second request is a good one, so its file staying in place shows that the id alone
        // stopped it.
        EXPECT_TRUE(QFileInfo::exists(inbox() + "/" + id + ".json")) << c.label;
    }
    EXPECT_EQ(navigations, 0);
    // With nothing installed an inspection would end in notInstalled; checking shows that the
    // requests did not even cause one.
    EXPECT_EQ(controller.state().phase, Phase::checking);
}

} // namespace
} // namespace tarvo
