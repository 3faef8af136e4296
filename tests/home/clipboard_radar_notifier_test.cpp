/*
 * Tests the notifier that turns copied links into preview cards, with both of its neighbours under
 * the test's control. Copies come from a recorded monitor, and each preview request is parked as
 * an open promise until the test answers it. That gap between request and answer is where the
 * tests disable, dismiss or fail things. State is read straight from the notifier after the event
 * loop has had a moment to deliver the answer.
 */
#include "core/logging/app_logger.h"
#include "features/home/presentation/history/clipboard_radar_notifier.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDirIterator>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The shared watcher, recorded: it answers acquire and release as told.
class RecordingMonitor : public ClipboardMonitor {
public:
    QFuture<void> acquire(ClipboardMonitorConsumer) override
    {
        // Counted before the outcome is chosen, so a refused start is counted as well.
        ++acquires;
        return failAcquire ? QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("no clipboard")))
                           : QtFuture::makeReadyFuture();
    }
    QFuture<void> release(ClipboardMonitorConsumer) override
    {
        ++releases;
        return QtFuture::makeReadyFuture();
    }
    std::optional<QString> normalizeEligibleMediaUrl(const QString& text) const override
    {
        return text.startsWith("https://") ? std::optional(text) : std::nullopt;
    }
    void allowRetry(const QString&) override {}
    void resetDedup() override {}
    // Plays one copy by the user: the text signal goes out every time, the link signal after it
    // only for an eligible link. A link therefore reaches listeners twice.
    void copy(const QString& text)
    {
        Q_EMIT textCopied(text);
        if (const auto link = normalizeEligibleMediaUrl(text))
            Q_EMIT urlCopied(*link);
    }

    int acquires = 0;
    int releases = 0;
    bool failAcquire = false;
};

// Wires the notifier to the recorded monitor, a preview fetch that waits for the test and a
// callback that notes when the setting is stored as off.
class ClipboardRadarTest : public TempEnvTest {
protected:
    // The callbacks touch members declared after radar, so they must not be called until the
    // fixture is fully built.
    ClipboardRadarTest()
        : radar(
              monitor,
              [this](const QString& url) {
                  requests << url;
                  // QPromise can only be moved, so it is shared to let the list hold it and hand
                  // it out later.
                  auto promise = std::make_shared<QPromise<VideoPreview>>();
                  promise->start();
                  pending << promise;
                  return promise->future();
              },
              [this]() -> QCoro::Task<> {
                  settingStoredOff = true;
                  co_return;
              })
    {
    }

    // Answers the oldest open request, so one must be pending. The short wait runs the event loop,
    // which lets the notifier take up the result before the test goes on.
    void answer(VideoPreview preview)
    {
        auto promise = pending.takeFirst();
        promise->addResult(preview);
        promise->finish();
        QTest::qWait(20);
    }

    // Declared before radar, which receives it in its constructor.
    RecordingMonitor monitor;
    ClipboardRadarNotifier radar;
    QStringList requests;
    QList<std::shared_ptr<QPromise<VideoPreview>>> pending;
    bool settingStoredOff = false;
};

// A preview with title, thumbnail and fetched metadata, which is what the tests accept as rich.
const VideoPreview kRich{.title = QStringLiteral("A title"),
                         .thumbnailUrl = QStringLiteral("https://img.test/t.jpg"),
                         .hasFetchedMetadata = true};

// The first link gets a rich answer and is not fetched again; the second gets a poor one and is.
TEST_F(ClipboardRadarTest, ALinkCopiedTwiceIsFetchedOnceUnlessItsPreviewCameBackPoor)
{
    awaitTask(radar.setEnabled(true));
    EXPECT_EQ(monitor.acquires, 1);
    monitor.copy("https://www.youtube.com/watch?v=1");
    EXPECT_EQ(requests.size(), 1) << "the text and the link stream carry the same link";
    EXPECT_TRUE(radar.state().isLoading);
    EXPECT_EQ(radar.state().platformLabel, "YouTube");
    answer(kRich);
    EXPECT_TRUE(radar.state().hasRichInfo());
    monitor.copy("https://www.youtube.com/watch?v=1");
    EXPECT_EQ(requests.size(), 1);

    monitor.copy("https://vid.test/2");
    // A thumbnail address of blanks counts as none, so the title alone does not make a card.
    answer({.title = QStringLiteral("Only a title"), .thumbnailUrl = QStringLiteral("  "), .hasFetchedMetadata = true});
    EXPECT_TRUE(radar.state().previewUnavailable);
    EXPECT_FALSE(radar.state().preview);
    monitor.copy("https://vid.test/2");
    // Three requests: one for the first link and two for the second.
    EXPECT_EQ(requests.size(), 3) << "a poor preview is fetched again";

    // Plain text keeps the card and only updates the copied text.
    const ClipboardRadarState before = radar.state();
    monitor.copy("hunter2-P@ssw0rd!");
    EXPECT_EQ(radar.state().clipboardText, "hunter2-P@ssw0rd!");
    EXPECT_EQ(radar.state().url, before.url);
}

// Covers both ways to abandon a request and shows that a late answer does not bring the card back.
TEST_F(ClipboardRadarTest, DisablingOrDismissingDropsAPreviewInFlight)
{
    awaitTask(radar.setEnabled(true));
    monitor.copy("https://vid.test/1");
    awaitTask(radar.setEnabled(false));
    // The request was made before detection went off, so its promise is still open and is answered
    // only now.
    answer(kRich);
    EXPECT_EQ(radar.state(), ClipboardRadarState::disabled());
    EXPECT_EQ(monitor.releases, 1);

    // A link asked for directly still previews while detection is off.
    radar.previewUrl("  https://vid.test/3 ");
    // The blanks around the address are trimmed.
    EXPECT_EQ(radar.state().url, "https://vid.test/3");
    EXPECT_FALSE(radar.state().isEnabled);
    radar.dismiss();
    answer(kRich);
    EXPECT_EQ(radar.state(), ClipboardRadarState::disabled());
    monitor.copy("https://vid.test/4");
    // The two are the copied link and the one asked for directly; the last copy adds none.
    EXPECT_EQ(requests.size(), 2) << "copies are ignored while disabled";
}

TEST_F(ClipboardRadarTest, AWatcherThatCannotStartSwitchesTheSettingOff)
{
    // Has to be set before enabling, since enabling is what acquires the monitor.
    monitor.failAcquire = true;
    awaitTask(radar.setEnabled(true));
    EXPECT_EQ(radar.state(), ClipboardRadarState::startFailed());
    EXPECT_TRUE(settingStoredOff);
}

// Sends a secret along as plain text and inside a link, then searches every file found under the
// temporary root for it.
TEST_F(ClipboardRadarTest, CopiedTextReachesNoFile)
{
    awaitTask(radar.setEnabled(true));
    monitor.copy("hunter2-P@ssw0rd!");
    monitor.copy("https://vid.test/secret?token=hunter2-P@ssw0rd!");
    // The fetch is made to fail so that the error path runs as well, with a link that carries the
    // secret.
    pending.first()->setException(std::make_exception_ptr(std::runtime_error("offline")));
    pending.first()->finish();
    QTest::qWait(20);
    QDirIterator files(env.root(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("hunter2")) << file.fileName().toStdString();
    }
}

// The host is compared by whole labels: box.com ends in the letters x.com and is still Box. An
// unlisted host shows its own name with a capital, as streamsite.example gives Streamsite, while
// localhost and text that is no address fall back to Web.
TEST(ClipboardRadarPlatform, LabelsByHost)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://youtu.be/x", "YouTube"},       {"https://m.tiktok.com/v", "TikTok"},
        {"https://x.com/a/status/1", "X"},       {"https://box.com/file", "Box"},
        {"https://fb.watch/abc", "Facebook"},    {"https://www.nicovideo.jp/watch/sm9", "Niconico"},
        {"https://streamsite.example/v", "Streamsite"}, {"http://localhost/v", "Web"},
        {"not a url", "Web"},
    };
    for (const auto& [url, label] : cases)
        EXPECT_EQ(ClipboardRadarNotifier::detectPlatform(url), label) << url;
}

} // namespace
