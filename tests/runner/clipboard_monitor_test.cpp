// The runner's clipboard channel as the application's clipboard watcher uses it: "readText" at any
// time, "start" and "stop", and one event per change of the clipboard's text while started.
#include "clipboard_monitor_plugin.h"

#include "core/platform/platform_channels.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using tarvo::test::awaitTask;

QVariant call(const QString& method, const QVariant& arguments = {})
{
    return awaitTask(MethodChannel(QStringLiteral("tarvo.clipboard_monitor/methods")).invokeMethod(method, arguments));
}

TEST(ClipboardMonitor, StartsOnceTellsEachTextChangeAndReadsTheText)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    clipboard->setText(QStringLiteral("copied before the start"));
    ClipboardMonitorPlugin plugin;
    QObject context;
    QStringList events;
    EventChannel(QStringLiteral("tarvo.clipboard_monitor/events")).listen(&context, [&](const QVariant& value) {
        events << value.toString();
    });
    const auto copy = [&](const QString& text) {
        clipboard->setText(text);
        QCoreApplication::processEvents();
    };

    EXPECT_EQ(call(QStringLiteral("readText")).toString(), QStringLiteral("copied before the start")) << "readable while stopped";
    copy(QStringLiteral("https://example.invalid/not-started"));
    EXPECT_TRUE(events.isEmpty()) << "nothing is told before the start";

    // The argument is not read; a second start adds no second listener.
    EXPECT_TRUE(call(QStringLiteral("start"), QVariantMap{{QStringLiteral("intervalMs"), 500}}).toBool());
    EXPECT_TRUE(call(QStringLiteral("start")).toBool());
    copy(QStringLiteral("https://example.invalid/clip.mp4"));
    EXPECT_EQ(events, QStringList{QStringLiteral("https://example.invalid/clip.mp4")});

    struct Case {
        const char* name;
        std::function<void()> put;
        QVariant read;
        QStringList told;
    };
    const QString wide = QStringLiteral("clip \U0001F3AC \u00E9t\u00E9 https://example.invalid/\u00FC");
    const std::vector<Case> cases = {
        {"an empty text", [&] { copy(QString()); }, QVariant(), {}},
        {"a picture only",
         [&] {
             auto* data = new QMimeData();
             data->setImageData(QImage(4, 4, QImage::Format_RGB32));
             clipboard->setMimeData(data);
             QCoreApplication::processEvents();
         },
         QVariant(), {}},
        {"text beyond the basic plane", [&] { copy(wide); }, wide, {wide}},
        {"a text cut at its first NUL", [&] { copy(QStringLiteral("https://example.invalid/a") + QChar(0) + QStringLiteral("hidden")); },
         QStringLiteral("https://example.invalid/a"), {QStringLiteral("https://example.invalid/a")}},
        {"a text that starts with a NUL", [&] { copy(QString(QChar(0)) + QStringLiteral("hidden")); }, QVariant(), {}},
    };
    for (const Case& c : cases) {
        events.clear();
        c.put();
        EXPECT_EQ(call(QStringLiteral("readText")), c.read) << c.name;
        EXPECT_EQ(events, c.told) << c.name;
        for (const QString& told : events)
            EXPECT_EQ(QString::fromUtf8(told.toUtf8()), told) << c.name;
    }

    // Stopping twice (or without a start) is fine; nothing is told afterwards.
    EXPECT_TRUE(call(QStringLiteral("stop")).toBool());
    EXPECT_TRUE(call(QStringLiteral("stop")).toBool());
    events.clear();
    copy(QStringLiteral("https://example.invalid/after-stop"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_THROW(call(QStringLiteral("noSuchMethod")), MissingPluginException);
}

// Events are not kept for a listener that comes later: a copy made while nobody listens is gone,
// and the first copy after the application listens is told.
TEST(ClipboardMonitor, ACopyBeforeTheApplicationListensIsNotToldLater)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    ClipboardMonitorPlugin plugin;
    ASSERT_TRUE(call(QStringLiteral("start")).toBool());
    clipboard->setText(QStringLiteral("https://example.invalid/unheard"));
    QCoreApplication::processEvents();

    QObject context;
    QStringList events;
    EventChannel(QStringLiteral("tarvo.clipboard_monitor/events")).listen(&context, [&](const QVariant& value) {
        events << value.toString();
    });
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.isEmpty());
    clipboard->setText(QStringLiteral("https://example.invalid/heard"));
    QCoreApplication::processEvents();
    EXPECT_EQ(events, QStringList{QStringLiteral("https://example.invalid/heard")});
    EXPECT_TRUE(call(QStringLiteral("stop")).toBool());
}

// Without a display there is no clipboard: a start answers the error (not a plain false the
// application would have to guess at), stays stopped so the next start tries again, and the text
// reads as none.
TEST(ClipboardMonitor, StartWithoutAClipboardAnswersTheStartError)
{
    QProcess driver;
    driver.start(QDir(test::programsDir()).filePath(QStringLiteral("clipboard_start_driver")), {});
    ASSERT_TRUE(driver.waitForFinished(60000)) << driver.errorString().toStdString();
    EXPECT_EQ(driver.exitCode(), 0);
    const QString failed = QStringLiteral("error CLIPBOARD_START_FAILED: The clipboard cannot be watched on this desktop");
    EXPECT_EQ(QString::fromUtf8(driver.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{failed, failed, QStringLiteral("answer null")}));
    EXPECT_TRUE(QString::fromUtf8(driver.readAllStandardError()).contains(QStringLiteral("[ClipboardMonitor]")));
}

} // namespace
