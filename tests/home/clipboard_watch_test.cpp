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

// Turns the end of a future into a comparable text: empty for success, the exception's message for
// a failure. Exceptions not derived from std::exception are not caught here and end the test.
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
    // Fake time drives the once-a-minute rule, so the 59 s and 2 s steps below cost no real
    // waiting.
    ClipboardMonitorService monitor(source, clock.timeSource());
    QSignalSpy texts(&monitor, &ClipboardMonitor::textCopied);
    QSignalSpy links(&monitor, &ClipboardMonitor::urlCopied);

    // Not held: nothing is watched.
    clipboard.copy(QStringLiteral("https://vimeo.com/1"));
    EXPECT_EQ(clipboard.starts, 0);
    EXPECT_EQ(texts.count(), 0);

    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "");
    // A repeated request by a consumer that already holds the watch is accepted and changes
    // nothing. One release is therefore enough at the end.
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "");
    EXPECT_EQ(clipboard.starts, 1) << "one watch for the consumers together";

    struct Copy {
        const char* name;
        QString copied;
        QString text;  // announced text; empty: none
        QString link;  // announced link; empty: none
        std::chrono::milliseconds later{0};
    };
    // The rows share one monitor and depend on their order. The vimeo link is announced at 0 s,
    // held back at 59 s and announced again at 61 s. The youtube link in between is announced
    // although the vimeo link's minute is still running, so each link has a minute of its own.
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
        // Time moves before the copy, so the row's delay counts towards its own result.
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
    // Checked before the late report below, so that report is known to come after the stop.
    EXPECT_EQ(clipboard.stops, 1);
    texts.clear();
    clipboard.report(QStringLiteral("https://vimeo.com/2"));
    EXPECT_EQ(texts.count(), 0);
}

// Only a clean absolute web address is a link: a link holding a control or a format character is
// not offered, to the capture engine or to the radar, while such characters in the prose around a
// clean link leave it offered.
TEST(ClipboardWatcher, ATextWithControlOrFormatCharactersIsNoLink)
{
    auto source = std::make_shared<TestClipboardSource>();
    FakeClock clock;
    ClipboardMonitorService monitor(source, clock.timeSource());
    QSignalSpy links(&monitor, &ClipboardMonitor::urlCopied);
    // An ASSERT, because without a running watch the rows that expect no link would pass for the
    // wrong reason.
    ASSERT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::floatingCapture)), "");

    const QString clean = QStringLiteral("https://www.youtube.com/watch?v=abcdefghij");
    struct Copy {
        const char* name;
        QString copied;
        QString link;  // offered link; empty: none
    };
    // Builds a numbered link with something put after it: with(0, {}) ends in abcdefghij0. The
    // clock does not move in this test, so a link used twice would be held back by the
    // once-a-minute rule. The differing numbers make sure that an absent link is due to its
    // characters.
    const auto with = [&](int n, const QString& inside) { return clean + QString::number(n) + inside; };
    // Rows come in contrasting kinds. A lone carriage return directly after the link spoils it,
    // though another link follows, while the line end "\r\n" in the prose row merely ends it. The
    // left-to-right mark and the emoji's joiner stand apart from the link and do no harm. U+E0041
    // takes two QChars, so it is recognised only when the pair is read as one code point.
    const Copy copies[] = {
        {"a clean link", with(0, {}), with(0, {})},
        {"a NUL inside", with(1, QString(QChar(0))) + QStringLiteral("x"), {}},
        {"a terminal escape", with(2, QStringLiteral("\x1b[2J\x1b]0;owned\x07")), {}},
        {"a lone carriage return", with(3, QStringLiteral("\rhttps://vimeo.com/1")), {}},
        {"a right-to-left override", with(4, QStringLiteral("\u202Efdp.exe")), {}},
        {"a zero-width space", with(5, QStringLiteral("\u200B")), {}},
        {"a left-to-right mark in the prose around it", QStringLiteral("\u200Esee ") + with(6, {}), with(6, {})},
        {"an emoji's zero-width joiner in the prose", QString::fromUcs4(U"\U0001F469\u200D\U0001F4BB look ") + with(10, {}) + QStringLiteral(" \u200F!"), with(10, {})},
        {"a format character beyond the first plane", with(7, QString::fromUcs4(U"\U000E0041")), {}},
        {"a DEL", with(8, QStringLiteral("\x7f")), {}},
        {"prose over lines and tabs", QStringLiteral("look:\n\t") + with(9, {}) + QStringLiteral("\r\nbye"), with(9, {})},
        {"another scheme", QStringLiteral("ftp://www.youtube.com/watch?v=abcdefghijk"), {}},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.name);
        links.clear();
        source->copy(c.copied);
        EXPECT_EQ(links.count(), c.link.isEmpty() ? 0 : 1);
        if (!c.link.isEmpty() && links.count() == 1) {
            EXPECT_EQ(links.at(0).at(0).toString(), c.link);
        }
        // The direct call has to agree with the signal, with no value standing for no link. It is
        // made just after the copy announced the same link, so the once-a-minute rule does not
        // apply to it.
        EXPECT_EQ(monitor.normalizeEligibleMediaUrl(c.copied).value_or(QString()), c.link);
    }
}

TEST(ClipboardWatcher, WhatTheClipboardHeldBeforeTheStartIsNoCopyButALaterCopyOfItIs)
{
    auto source = std::make_shared<TestClipboardSource>();
    // Set as a field and not through copy(), so it stands for content that was there before the
    // watch began.
    source->text = QStringLiteral("https://vimeo.com/76979871");
    // Makes the source report that old content when the watch starts, which the monitor must not
    // take for a new copy.
    source->echoOnStart = true;
    FakeClock clock;
    ClipboardMonitorService monitor(source, clock.timeSource());
    QSignalSpy texts(&monitor, &ClipboardMonitor::textCopied);
    QSignalSpy links(&monitor, &ClipboardMonitor::urlCopied);
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::floatingCapture)), "");
    EXPECT_EQ(texts.count(), 0) << "the runner's echo of the old content";
    EXPECT_EQ(links.count(), 0);

    // The same text now counts, so the monitor does not simply ignore whatever equals the old
    // content. The clock has not moved either: the link is announced because the swallowed echo
    // did not start its minute.
    source->copy(QStringLiteral("https://vimeo.com/76979871"));
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(links.count(), 1);
}

// Covers both ways a request can be refused: the source does not start, or the monitor is already
// disposed. The first is temporary, the second lasts.
TEST(ClipboardWatcher, AFailedStartOrADisposedWatcherRefusesTheConsumer)
{
    auto source = std::make_shared<TestClipboardSource>();
    TestClipboardSource& clipboard = *source;
    clipboard.refuses = true;
    // Built without a time source, since nothing here depends on the minute between links.
    ClipboardMonitorService monitor(source);
    EXPECT_FALSE(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)).empty());
    EXPECT_FALSE(monitor.isRunning());
    // The failed consumer was not kept: a later try starts the watch anew.
    clipboard.refuses = false;
    // Succeeds on the same monitor, so a refused start leaves nothing behind that blocks the next
    // one.
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "");
    EXPECT_TRUE(monitor.isRunning());

    EXPECT_EQ(failureOf(monitor.dispose()), "");
    EXPECT_FALSE(monitor.isRunning());
    // Disposal stops the watch although the consumer never released it.
    EXPECT_EQ(clipboard.stops, 1);
    EXPECT_EQ(failureOf(monitor.acquire(ClipboardMonitorConsumer::radar)), "ClipboardMonitorService has been disposed");
}

} // namespace
} // namespace tarvo::test
