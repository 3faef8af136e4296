// Three players saving their resume point every 5 seconds into a preferences store of 2,000 keys:
// the time each save costs the calling (GUI) thread, with the coalesced set beside the plain set
// that writes the whole file on the calling thread, in the same run.
#include "core/storage/preferences_store.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tarvo;

constexpr int kKeys = 2000;
constexpr int kPlayers = 3;

std::unique_ptr<PreferencesStore> filledStore(const QString& path)
{
    auto store = std::make_unique<PreferencesStore>(path);
    store->batch([](PreferencesStore& s) {
        for (int i = 0; i < kKeys; ++i)
            s.setString(QStringLiteral("player_prefs_%1").arg(i, 40, 10, QLatin1Char('0')),
                        QStringLiteral("{\"speed\":1.0,\"volume\":0.8,\"subtitleFontSize\":32.0,\"subtitleDelay\":0}"));
    });
    return store;
}

QString progressEntry(qint64 position)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("positionMs"), double(position)},
                                                       {QStringLiteral("durationMs"), 3600000.0},
                                                       {QStringLiteral("updatedAt"), 1700000000000.0}})
                                 .toJson(QJsonDocument::Compact));
}

// One round: each of the three players saves once (what 5 seconds of playback ask).
void BM_ResumePointPlainSet(benchmark::State& state)
{
    QTemporaryDir dir;
    auto store = filledStore(dir.filePath(QStringLiteral("prefs.json")));
    qint64 position = 0;
    for (auto _ : state) {
        for (int player = 0; player < kPlayers; ++player)
            store->setString(QStringLiteral("watch_progress_%1").arg(player + 1), progressEntry(position += 5000));
    }
    state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_ResumePointPlainSet)->Unit(benchmark::kMicrosecond);

void BM_ResumePointCoalescedSet(benchmark::State& state)
{
    QTemporaryDir dir;
    auto store = filledStore(dir.filePath(QStringLiteral("prefs.json")));
    qint64 position = 0;
    for (auto _ : state) {
        for (int player = 0; player < kPlayers; ++player)
            store->setStringCoalesced(QStringLiteral("watch_progress_%1").arg(player + 1), progressEntry(position += 5000));
    }
    state.SetItemsProcessed(state.iterations() * kPlayers);
    // Outside the timed loop: what is left pending reaches the file.
    store->flushPendingWrites();
}
BENCHMARK(BM_ResumePointCoalescedSet)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
