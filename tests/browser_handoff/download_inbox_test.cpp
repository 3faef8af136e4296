#include <gtest/gtest.h>

#include "core/errors/general_errors.h"
#include "features/browser/data/handoff/download_inbox_claim_store.h"
#include "features/browser/domain/handoff/download_inbox_request.h"

#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvo;

namespace {

class DownloadInboxTest : public ::testing::Test {
protected:
    const QString id = QStringLiteral("handoff-0001");
    QString path(const QString& name) const { return QDir(inbox).filePath(name); }
    void put(const QString& name, const QByteArray& content) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray contentOf(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString readCode(const QString& name)
    {
        try {
            store.read(DownloadInboxClaim{id, name});
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("ok");
    }
    void setAge(const QString& name, int seconds) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
    }

    QTemporaryDir root;
    QString inbox = DownloadInboxClaimStore::inboxDirectoryOf(root.path());
    DownloadInboxClaimStore store{inbox};

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(inbox)); }
};

TEST_F(DownloadInboxTest, HandoffIdsAreCheckedBeforeAnyPathIsMade)
{
    for (const QString& bad : {QString(7, 'a'), QString(129, 'a'), QStringLiteral("_abcdefgh"),
                               QStringLiteral("-abcdefgh"), QStringLiteral("abc.defgh"), QStringLiteral("../../etc/x"),
                               QStringLiteral("abcdefg/h")})
        EXPECT_FALSE(DownloadInboxClaimStore::isValidHandoffId(bad)) << bad.toStdString();
    EXPECT_TRUE(DownloadInboxClaimStore::isValidHandoffId(QString(8, 'a')));
    EXPECT_TRUE(DownloadInboxClaimStore::isValidHandoffId(QStringLiteral("A") + QString(127, '_')));
    EXPECT_EQ(DownloadInboxClaimStore::candidateDirectories(root.path()), QStringList{inbox});
}

TEST_F(DownloadInboxTest, ClaimsTakeTheRequestOnce)
{
    EXPECT_FALSE(store.claim(id));
    put(id + ".json", "{}");
    put(id + ".claimed", "{\"old\":1}");
    EXPECT_FALSE(store.claim(id)); // another owner holds it
    EXPECT_EQ(contentOf(id + ".json"), "{}");

    QFile::remove(path(id + ".json"));
    // A claimed file left by a crash is taken over without a rename.
    auto leftover = store.claim(id);
    ASSERT_TRUE(leftover);
    EXPECT_EQ(store.read(*leftover).value("old").toInt(), 1);
    store.complete(*leftover);
    EXPECT_FALSE(QFile::exists(path(id + ".claimed")));

    put(id + ".json", "{\"url\":\"http://127.0.0.1/a\"}");
    auto fresh = store.claim(id);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(QFile::exists(path(id + ".json")));
    EXPECT_EQ(store.read(*fresh).value("url").toString(), "http://127.0.0.1/a");

    // A request that is a link is moved away, its target left as it was.
    const QString target = root.filePath("secret.txt");
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("{\"secret\":true}");
    t.close();
    const QString linked = QStringLiteral("handoff-link");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(linked + ".json")).constData()), 0);
    EXPECT_FALSE(store.claim(linked));
    EXPECT_FALSE(QFileInfo(path(linked + ".claimed")).isSymLink());
    EXPECT_EQ(QFileInfo(target).size(), 15);
}

TEST_F(DownloadInboxTest, ReadsOnlyOurOwnSingleRegularFiles)
{
    const QString outside = root.filePath("outside.json");
    QFile o(outside);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write("{\"outside\":true}");
    o.close();

    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(path("link.claimed")).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(path("hard.claimed")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.claimed")).constData(), 0600), 0);
    put("foreign.claimed", "{}");
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(path("foreign.claimed")).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    put("empty.claimed", "");
    put("limit.claimed", "{\"p\":\"" + QByteArray(DownloadInboxClaimStore::kMaxPayloadBytes - 8, 'x') + "\"}");
    put("over.claimed", "{\"p\":\"" + QByteArray(DownloadInboxClaimStore::kMaxPayloadBytes - 7, 'x') + "\"}");
    put("latin1.claimed", "{\"t\":\"caf\xe9\"}");
    put("array.claimed", "[1]");
    put("broken.claimed", "{\"a\":");
    put("object.claimed", "{}");

    const std::vector<std::pair<const char*, const char*>> cases{
        {"link.claimed", "inbox_payload_type_invalid"},     {"hard.claimed", "inbox_payload_type_invalid"},
        {"fifo.claimed", "inbox_payload_type_invalid"},     {"foreign.claimed", "inbox_payload_type_invalid"},
        {"missing.claimed", "inbox_payload_type_invalid"},  {"empty.claimed", "inbox_payload_size_invalid"},
        {"over.claimed", "inbox_payload_size_invalid"},     {"latin1.claimed", "inbox_payload_encoding_invalid"},
        {"array.claimed", "inbox_payload_shape_invalid"},   {"broken.claimed", "inbox_payload_shape_invalid"},
        {"limit.claimed", "ok"},                            {"object.claimed", "ok"},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(readCode(QString::fromLatin1(name)), QString::fromLatin1(code)) << name;
    EXPECT_EQ(QFileInfo(path("limit.claimed")).size(), DownloadInboxClaimStore::kMaxPayloadBytes);
    // Refused reads leave the target alone.
    EXPECT_EQ(QFileInfo(outside).size(), 16);
}

TEST_F(DownloadInboxTest, AnswersReplaceEachOtherInOneRename)
{
    store.acknowledge(id, "processing", "intent_already_processing");
    store.acknowledge(id, "accepted", "queue_created");
    EXPECT_EQ(contentOf(id + ".ack.json"), R"({"v":1,"id":"handoff-0001","status":"accepted","code":"queue_created"})");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path(id + ".ack.json")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto& [status, code] : std::vector<std::pair<QString, QString>>{
             {"accepted", "Queue_created"}, {"accepted", QString(81, 'a')}, {"done", "queue_created"}, {"accepted", ""}}) {
        EXPECT_THROW(store.acknowledge(id, status, code), FormatException) << code.toStdString();
    }
    EXPECT_THROW(store.acknowledge("bad", "accepted", "queue_created"), FormatException);
    EXPECT_EQ(contentOf(id + ".ack.json"), R"({"v":1,"id":"handoff-0001","status":"accepted","code":"queue_created"})");
    EXPECT_EQ(QDir(inbox).entryList(QDir::Files | QDir::Hidden), QStringList{id + ".ack.json"});
}

TEST_F(DownloadInboxTest, TheSweepDeletesOnlyOldInboxFiles)
{
    const std::vector<std::tuple<QString, int, bool>> files{
        {id + ".ack.json", 1200, false},       {"ck_" + id + ".txt", 1200, false},
        {id + ".json", 1200, false},           {"part.json.tmp", 1200, false},
        {id + ".claimed", 600, true},          {"." + id + ".ack.42.tmp", 1200, true},
        {"notes.txt", 1200, true},             {"fresh.json", 10, true},
    };
    for (const auto& [name, age, kept] : files) {
        put(name, "x");
        setAge(name, age);
    }
    ASSERT_TRUE(QDir(inbox).mkdir("old.json"));
    for (int i = 0; i < 70; ++i)
        put(QStringLiteral("filler-%1.log").arg(i), "x");
    test::awaitTask(store.cleanupStale());
    for (const auto& [name, age, kept] : files)
        EXPECT_EQ(QFile::exists(path(name)), kept) << name.toStdString();
    EXPECT_TRUE(QFileInfo(path("old.json")).isDir());
}

TEST(DownloadInboxRequest, CookieFileAndWindowRules)
{
    const QJsonArray cookies{
        QJsonObject{{"name", "sid"}, {"value", "abc"}, {"domain", ".example.test"}, {"path", "/"},
                    {"secure", true}, {"httpOnly", true}, {"expirationDate", 1893456000.75}},
        QJsonObject{{"name", "pref"}, {"value", 1}, {"domain", "127.0.0.1"}, {"secure", "true"}},
        QJsonObject{{"name", "tab"}, {"value", "a\tb"}, {"domain", "127.0.0.1"}},
        QJsonObject{{"name", ""}, {"value", "x"}, {"domain", "127.0.0.1"}},
        QJsonObject{{"name", "rel"}, {"value", "x"}, {"domain", "127.0.0.1"}, {"path", "video"}},
        QJsonValue(7),
    };
    EXPECT_EQ(DownloadInboxRequest::netscapeCookies(cookies),
              QStringLiteral("# Netscape HTTP Cookie File\n"
                             "#HttpOnly_.example.test\tTRUE\t/\tTRUE\t1893456000\tsid\tabc\n"
                             "127.0.0.1\tFALSE\t/\tFALSE\t0\tpref\t1\n"));
    EXPECT_FALSE(DownloadInboxRequest::netscapeCookies(QJsonArray{cookies[2]}));
    EXPECT_FALSE(DownloadInboxRequest::netscapeCookies(QJsonObject{}));

    const qint64 now = 1'800'000'000'000;
    const std::vector<std::pair<QJsonValue, bool>> windows{
        {QJsonValue::Undefined, true}, {QJsonValue::Null, true}, {double(now), true}, {double(now - 1), false},
        {0, false}, {-5, false}, {double(now) + 0.5, false}, {"9999999999999", false}};
    for (const auto& [deadline, open] : windows) {
        QJsonObject request;
        if (!deadline.isUndefined())
            request["_acceptBeforeEpochMs"] = deadline;
        EXPECT_EQ(DownloadInboxRequest::acceptanceWindowOpen(request, now), open);
    }

    EXPECT_THROW(DownloadInboxRequest::validateCookieContextExclusivity(cookies, false, true, false), FormatException);
    EXPECT_THROW(DownloadInboxRequest::validateCookieContextExclusivity(cookies, true, false, false), FormatException);
    EXPECT_NO_THROW(DownloadInboxRequest::validateCookieContextExclusivity(QJsonArray{}, true, true, true));
    EXPECT_NO_THROW(DownloadInboxRequest::validateCookieContextExclusivity(cookies, false, false, false));
}

} // namespace
