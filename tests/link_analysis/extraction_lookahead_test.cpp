// Analyses started ahead for links waiting their turn: the request that comes for each takes that
// run, finished or not, once; a request with other options, or one whose run was left too long,
// runs afresh.
#include "features/downloads/domain/usecases/extraction_lookahead.h"
#include "support/await.h"
#include "support/fake_clock.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Each run is a promise the test settles; the runs are kept in the order they started.
struct Runs {
    QStringList urls;
    QList<std::shared_ptr<QPromise<Result<VideoInfo>>>> pending;

    ExtractionLookahead::Analysis analysis()
    {
        return [this](QString url, std::optional<QString>, ExtractVideoInfoOptions options) {
            urls << url + (options.proxyUrl ? QStringLiteral(" via proxy") : QString());
            auto promise = std::make_shared<QPromise<Result<VideoInfo>>>();
            promise->start();
            pending << promise;
            return promise->future();
        };
    }
    void settle(int index, const QString& title)
    {
        VideoInfo info;
        info.title = title;
        pending[index]->addResult(Result<VideoInfo>::success(info));
        pending[index]->finish();
    }
};

} // namespace

TEST(ExtractionLookaheadTest, ARunStartedAheadIsTakenOnceByTheSameRequest)
{
    auto clock = std::make_shared<test::FakeClock>();
    Runs runs;
    ExtractionLookahead ahead(runs.analysis(), clock);

    ahead.start("https://vimeo.com/1", std::nullopt, {});
    ahead.start(" https://vimeo.com/1", std::nullopt, {});
    EXPECT_EQ(runs.urls.size(), 1) << "the same request started twice runs once";
    // Still running when its turn comes.
    const QFuture<Result<VideoInfo>> taken = ahead.call("https://vimeo.com/1", std::nullopt, {});
    EXPECT_EQ(ahead.waiting(), 0);
    runs.settle(0, "one");
    EXPECT_EQ(test::awaitFuture(taken).dataOrNull()->title, "one");

    // Finished long before its turn, it is still taken; once.
    ahead.start("https://vimeo.com/2", std::nullopt, {});
    runs.settle(1, "two");
    clock->advance(1min);
    EXPECT_EQ(test::awaitFuture(ahead.call("https://vimeo.com/2", std::nullopt, {})).dataOrNull()->title, "two");
    EXPECT_EQ(runs.urls.size(), 2);
    const QFuture<Result<VideoInfo>> again = ahead.call("https://vimeo.com/2", std::nullopt, {});
    EXPECT_EQ(runs.urls.size(), 3);
    EXPECT_FALSE(again.isFinished());

    // Other options (the settings changed meanwhile) ask for another analysis.
    ahead.start("https://vimeo.com/3", std::nullopt, {});
    ahead.call("https://vimeo.com/3", std::nullopt, ExtractVideoInfoOptions{.proxyUrl = QString("http://127.0.0.1:9")});
    EXPECT_EQ(runs.urls.mid(3), (QStringList{"https://vimeo.com/3", "https://vimeo.com/3 via proxy"}));

    // A run nobody took for longer than it is kept goes when the next one starts.
    clock->advance(ExtractionLookahead::kKeep + 1s);
    ahead.start("https://vimeo.com/4", std::nullopt, {});
    EXPECT_EQ(ahead.waiting(), 1);
    ahead.call("https://vimeo.com/3", std::nullopt, {});
    EXPECT_EQ(runs.urls.mid(5), (QStringList{"https://vimeo.com/4", "https://vimeo.com/3"}));
}

TEST(ExtractionLookaheadTest, TheOldestUntakenRunGoesPastTheLimit)
{
    auto clock = std::make_shared<test::FakeClock>();
    Runs runs;
    ExtractionLookahead ahead(runs.analysis(), clock);
    for (int i = 0; i <= ExtractionLookahead::kLimit; ++i) {
        ahead.start(QStringLiteral("https://vimeo.com/%1").arg(i), std::nullopt, {});
        clock->advance(1s);
    }
    EXPECT_EQ(ahead.waiting(), ExtractionLookahead::kLimit);
    const qsizetype before = runs.urls.size();
    ahead.call("https://vimeo.com/1", std::nullopt, {});
    EXPECT_EQ(runs.urls.size(), before) << "a younger run is still there";
    ahead.call("https://vimeo.com/0", std::nullopt, {});
    EXPECT_EQ(runs.urls.size(), before + 1) << "the oldest went";
}
