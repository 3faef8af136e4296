// The clipboard watcher under the clipboard radar, over a clipboard the test writes.
#include "features/floating_capture/data/clipboard_monitor_service.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/test_clipboard_source.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

std::string failureOf(QFuture<void> future)
{
    try {
        awaitFuture(std::move(future));
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(ClipboardWatcher, AnnouncesCopiesWhileHeldAndEachLinkOnceAMinute)
{
    auto source = std::make_shared<TestClipboardSource>();
    TestClipboardSource& clipboard = *source;
    FakeClock clock;
    ClipboardMonitorService monitor(source, clock.timeSource());
    QSignalSpy texts(&monitor, &ClipboardMonitor::textCopied);
    QSignalSpy links(&monitor, &ClipboardMonitor::urlCopied);

    // Not held: nothing is watched.
    clipboard.copy(QStringLiteral("https://vimeo.com/1"));
    EXPECT_EQ(clipboard.starts, 0);
    EXPECT_EQ(texts.count(), 0);

    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "");
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "");
    EXPECT_EQ(clipboard.starts, 1) << "one watch for the consumers together";

    struct Copy {
        const char* name;
        QString copied;
        QString text;  // announced text; empty: none
        QString link;  // announced link; empty: none
        std::chrono::milliseconds later{0};
    };
    const Copy copies[] = {
        {"a media link, trimmed", QStringLiteral("  https://vimeo.com/76979871 \n"), QStringLiteral("https://vimeo.com/76979871"),
         QStringLiteral("https://vimeo.com/76979871")},
        {"the same link again within the minute: text only", QStringLiteral("https://vimeo.com/76979871"),
         QStringLiteral("https://vimeo.com/76979871"), {}, std::chrono::seconds(59)},
        {"blank text: nothing", QStringLiteral("   "), {}, {}},
        {"plain words: text only", QStringLiteral("shopping list"), QStringLiteral("shopping list"), {}},
        {"a link of no media site: text only", QStringLiteral("https://example.org/page"),
         QStringLiteral("https://example.org/page"), {}},
        {"one link in prose: the link", QStringLiteral("look at https://www.youtube.com/watch?v=abcdefghijk now"),
         QStringLiteral("look at https://www.youtube.com/watch?v=abcdefghijk now"),
         QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk")},
        {"the first link once the minute is over", QStringLiteral("https://vimeo.com/76979871"),
         QStringLiteral("https://vimeo.com/76979871"), QStringLiteral("https://vimeo.com/76979871"), std::chrono::seconds(2)},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.name);
        clock.advance(c.later);
        texts.clear();
        links.clear();
        clipboard.copy(c.copied);
        EXPECT_EQ(texts.count(), c.text.isEmpty() ? 0 : 1);
        if (!c.text.isEmpty() && texts.count() == 1) {
            EXPECT_EQ(texts.at(0).at(0).toString(), c.text);
        }
        EXPECT_EQ(links.count(), c.link.isEmpty() ? 0 : 1);
        if (!c.link.isEmpty() && links.count() == 1) {
            EXPECT_EQ(links.at(0).at(0).toString(), c.link);
        }
    }

    // Released, it stops; a change the old watch still reports is not announced.
    EXPECT_EQ(failureOf(monitor.release(ClipboardMonitorConsumer::radar)), "");
    EXPECT_EQ(clipboard.stops, 1);
    texts.clear();
    clipboard.report(QStringLiteral("https://vimeo.com/2"));
    EXPECT_EQ(texts.count(), 0);
}

TEST(ClipboardWatcher, WhatTheClipboardHeldBeforeTheStartIsNoCopyButALaterCopyOfItIs)
{
    auto source = std::make_shared<TestClipboardSource>();
    source->text = QStringLiteral("https://vimeo.com/76979871");
    source->echoOnStart = true;
    FakeClock clock;
    ClipboardMonitorService monitor(source, clock.timeSource());
    QSignalSpy texts(&monitor, &ClipboardMonitor::textCopied);
    QSignalSpy links(&monitor, &ClipboardMonitor::urlCopied);
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::floatingCapture)), "");
    EXPECT_EQ(texts.count(), 0) << "the runner's echo of the old content";
    EXPECT_EQ(links.count(), 0);

    source->copy(QStringLiteral("https://vimeo.com/76979871"));
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(links.count(), 1);
}

TEST(ClipboardWatcher, AFailedStartOrADisposedWatcherRefusesTheConsumer)
{
    auto source = std::make_shared<TestClipboardSource>();
    TestClipboardSource& clipboard = *source;
    clipboard.refuses = true;
    ClipboardMonitorService monitor(source);
    EXPECT_FALSE(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)).empty());
    EXPECT_FALSE(monitor.isRunning());
    // The failed consumer was not kept: a later try starts the watch anew.
    clipboard.refuses = false;
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "");
    EXPECT_TRUE(monitor.isRunning());

    EXPECT_EQ(failureOf(monitor.dispose()), "");
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(clipboard.stops, 1);
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "ClipboardMonitorService has been disposed");
}

} // namespace
} // namespace tarvo::test
