// Recovery of native panic reports left in the panic-report folder.
#include "core/errors/general_errors.h"
#include "bridge/native_panic_recovery_service.h"
#include "bridge_test_support.h"
#include "core/storage/app_paths.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {
// Puts panic reports as JSON files into a temporary folder, runs the recovery service over it and
// checks which reports reach the callback and which files are left. The callback built in recover
// notes each message in seen and answers with accept, so the returned count and the remaining
// files show how the service treats a yes and a no. Parsing is tested directly through fromJson,
// and the last test checks which folder the service picks with and without the path override.
class PanicRecoveryTest : public test::TempEnvTest {
protected:
    // Only the path is set here; the folder is not created, and MissingFolderAnswersZero relies on
    // that.
    QString dir = env.path("panics");
    // Not cleared between recover calls, so a second call in the same test appends to it.
    QStringList seen;

    int recover(bool accept)
    {
        return test::awaitTask(NativePanicRecoveryService::instance().recoverPending(
            dir, [this, accept](NativePanicReport report) -> QCoro::Task<bool> {
                seen.append(report.message);
                co_return accept;
            }));
    }
    QString write(const QString& name, const QByteArray& content) { return env.writeFile("panics/" + name, content); }
};
} // namespace

TEST_F(PanicRecoveryTest, ReportsAreDeliveredInPathOrderAndOnlyJsonFilesCount)
{
    // Written before a.json, so delivery in order of creation would fail the check on seen.
    write("b.json", R"({"message":"second"})");
    write("a.json", R"({"message":"first"})");
    write("c.txt", R"({"message":"not a report"})");
    write("x.JSON", R"({"message":"upper-case extension"})");
    // A folder with a matching name must not count as a report; the expected count stays at 2.
    ASSERT_TRUE(QDir().mkpath(dir + "/d.json"));
    EXPECT_EQ(recover(true), 2);
    EXPECT_EQ(seen, (QStringList{"first", "second"}));
    EXPECT_FALSE(QFile::exists(dir + "/a.json"));
    EXPECT_FALSE(QFile::exists(dir + "/b.json"));
    EXPECT_TRUE(QFile::exists(dir + "/c.txt"));
    EXPECT_TRUE(QFile::exists(dir + "/x.JSON"));
}

TEST_F(PanicRecoveryTest, UndeliveredAndUnreadableReportsStayForALaterStart)
{
    write("a.json", R"(["an array"])");
    write("b.json", R"({"backtrace":"only"})");
    write("c.json", R"({"message":"kept"})");
    // Only c.json reaches the callback; the array and the object without a message are skipped.
    // Because the callback answers false, c.json is neither counted nor deleted, and the next run
    // delivers it again.
    EXPECT_EQ(recover(false), 0);
    EXPECT_EQ(seen, (QStringList{"kept"}));
    for (const char* name : {"a.json", "b.json", "c.json"})
        EXPECT_TRUE(QFile::exists(dir + "/" + name)) << name;
    EXPECT_EQ(recover(true), 1);
    EXPECT_TRUE(QFile::exists(dir + "/a.json"));
    EXPECT_FALSE(QFile::exists(dir + "/c.json"));
}

TEST_F(PanicRecoveryTest, MissingFolderAnswersZero)
{
    EXPECT_EQ(recover(true), 0);
}

TEST(NativePanicReportParsing, ReadsMessageBacktraceAndBuildsTheContext)
{
    // A numeric message is turned into text, an empty backtrace is replaced by the placeholder,
    // and members the parser has no field for survive inside the context.
    const NativePanicReport number = NativePanicReport::fromJson(R"({"message":42,"backtrace":"","extra":[1]})");
    EXPECT_EQ(number.message, "42");
    EXPECT_EQ(number.backtrace, NativePanicReport::kNoBacktraceText);
    // Compared as text because the key order is part of the result: a QJsonObject writes its keys
    // sorted, which would put "panic" first.
    EXPECT_TRUE(number.contextJson.startsWith(R"({"runtime":"cpp","recovered_from_disk":true,"panic":{)"))
        << number.contextJson.toStdString();
    const QJsonObject panic = QJsonDocument::fromJson(number.contextJson.toUtf8()).object().value("panic").toObject();
    EXPECT_EQ(panic.value("extra").toArray().size(), 1);

    EXPECT_EQ(NativePanicReport::fromJson(R"({"message":"m","backtrace":"frame 1"})").backtrace, "frame 1");

    struct Bad { const char* json; const char* error; };
    for (const Bad& bad : {Bad{R"([1])", "FormatException: The native panic payload must be a JSON object"},
                           Bad{"not json", "FormatException: The native panic payload must be a JSON object"},
                           Bad{R"({"message":""})", "FormatException: The native panic payload has no message"},
                           Bad{R"({"message":null})", "FormatException: The native panic payload has no message"}}) {
        try {
            NativePanicReport::fromJson(QString::fromUtf8(bad.json));
            ADD_FAILURE() << bad.json;
        } catch (const FormatException& e) {
            EXPECT_EQ(e.toString(), bad.error);
        }
    }
}

TEST_F(PanicRecoveryTest, PanicFolderLiesUnderTheBrandFolderUnlessSupportIsNamedAfterTheBrand)
{
    // The overridden support folder is called "support", so a "tarvo" level is added below it.
    const QString overridden = test::awaitTask(NativePanicRecoveryService::instance().resolvePanicDirectory());
    EXPECT_EQ(overridden, env.path("support/tarvo/native_panics"));

    // The platform folder is named after the brand ("Tarvo"); compared without letter case.
    AppPaths::clearOverride();
    // This path and the next are read while the override is lifted; the temporary root is put back
    // before anything is compared. The support folder already carries the brand name here, so no
    // second brand level is expected.
    const QString support = AppPaths::applicationSupportDir();
    const QString platform = test::awaitTask(NativePanicRecoveryService::instance().resolvePanicDirectory());
    AppPaths::overrideRoot(env.root());
    EXPECT_EQ(QFileInfo(support).fileName().toLower(), "tarvo");
    EXPECT_EQ(platform, QDir(support).filePath("native_panics"));
}
