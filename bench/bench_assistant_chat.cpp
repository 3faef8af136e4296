// The assistant's chat view over a 2,000-message session served by the fake backend on this
// machine, beside a bare QListView of the same texts with word wrap, offscreen, in the same run:
// building the view on the fetched session to its first painted frame, and scrolling through the
// whole session a screen at a time; and a session whose reply is one line of 60,000 characters,
// opened and painted three times.
#include "core/l10n/localization.h"
#include "core/network/backend_service.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "features/assistant/presentation/ai_chat_view.h"
#include "support/fake_backend.h"
#include "support/fake_backend_service.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tarvo;

namespace {

// Indexes 0 to 1999, so 1,000 questions and 1,000 answers.
constexpr int kMessages = 2000;
constexpr QSize kViewSize(900, 700);
// A lower bound: whole words are appended until it is reached, so the reply can run a few
// characters over.
constexpr int kLongReply = 60000;

// The text depends on the index alone, so both lists show the same rows. Even indexes are one-line
// questions; odd ones are answers of four lines with bold, code, list and italic marks, which
// gives rows of differing height and Markdown for the chat view to handle. The parity has to agree
// with the role given in ChatBench.
QString benchChatText(int i)
{
    if (i % 2 == 0)
        return QStringLiteral("Question %1: the download of my playlist stops at the third video, what can I do?").arg(i);
    return QStringLiteral("Answer %1: **First** open the settings and check the `output folder`. Then try again:\n"
                          "- pause the queue\n- resume it\nIf it still stops, send us the log from *Support*.")
        .arg(i);
}

// The data shared by all the benchmarks here: two sessions in the fake backend, a container whose
// backend service points at it, and the plain texts for the bare list. Members are destroyed in
// reverse order, so the container goes while the backend it talks to still exists.
struct ChatBench {
    test::FakeBackend backend;
    ProviderContainer container;
    QStringList texts;

    ChatBench()
    {
        QJsonArray messages;
        for (int i = 0; i < kMessages; ++i) {
            texts << benchChatText(i);
            messages.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("m%1").arg(i)},
                                        {QStringLiteral("role"), i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant")},
                                        {QStringLiteral("content"), texts.last()},
                                        {QStringLiteral("created_at"), QStringLiteral("2026-03-10T11:00:00")}});
        }
        backend.sessions << QJsonObject{{QStringLiteral("id"), QStringLiteral("s1")},
                                        {QStringLiteral("device_id"), QStringLiteral("dev-1")},
                                        {QStringLiteral("title"), QStringLiteral("Long chat")},
                                        {QStringLiteral("status"), QStringLiteral("active")},
                                        {QStringLiteral("created_at"), QStringLiteral("2026-03-10T11:00:00")},
                                        {QStringLiteral("updated_at"), QStringLiteral("2026-03-10T11:00:00")},
                                        {QStringLiteral("messages"), messages}};
        QString reply;
        // The number in each word is the length so far modulo 97, which varies the words without a
        // random source: lengths 0, 6, 12 and 19 give "word0 ", "word6 ", "word12 " and "word19 ".
        // No line break is ever added, so the whole reply is one paragraph to wrap.
        while (reply.size() < kLongReply)
            reply += QStringLiteral("word%1 ").arg(reply.size() % 97);
        backend.sessions << QJsonObject{{QStringLiteral("id"), QStringLiteral("long")},
                                        {QStringLiteral("device_id"), QStringLiteral("dev-1")},
                                        {QStringLiteral("title"), QStringLiteral("Long reply")},
                                        {QStringLiteral("status"), QStringLiteral("active")},
                                        {QStringLiteral("created_at"), QStringLiteral("2026-03-10T11:00:00")},
                                        {QStringLiteral("updated_at"), QStringLiteral("2026-03-10T11:00:00")},
                                        {QStringLiteral("messages"),
                                         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("q")},
                                                                {QStringLiteral("role"), QStringLiteral("user")},
                                                                {QStringLiteral("content"), QStringLiteral("Tell me everything")},
                                                                {QStringLiteral("created_at"), QStringLiteral("2026-03-10T11:00:00")}},
                                                    QJsonObject{{QStringLiteral("id"), QStringLiteral("a")},
                                                                {QStringLiteral("role"), QStringLiteral("assistant")},
                                                                {QStringLiteral("content"), reply},
                                                                {QStringLiteral("created_at"), QStringLiteral("2026-03-10T11:00:00")}}}}};
        // Has to come before the first view, whose fetch would otherwise go to the service the
        // provider normally gives.
        container.overrideWithValue(backendServiceProvider, test::backendServiceOn(backend.baseUrl()));
        // The first view of each session fetches it; later ones build on the kept value.
        for (const QString& id : {QStringLiteral("s1"), QStringLiteral("long")}) {
            AiChatView first(container, Brand::tarvo, id);
            first.resize(kViewSize);
            first.show();
            // Sleeps until events arrive instead of spinning, and ends once the view reports that
            // its messages are shown, which means the fetch is over before anything is timed.
            while (first.shownState() != QLatin1String("messages"))
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
};

ChatBench& chatBench()
{
    // Built on the first call, which comes after main has made the QApplication that the views in
    // the constructor need. The benchmarks call this ahead of their timed loops, so the set-up is
    // not measured.
    static ChatBench bench;
    return bench;
}

// The list does not own the model. Callers declare the model first, so that it is destroyed after
// the list.
std::unique_ptr<QListView> bareList(QStringListModel& model)
{
    auto list = std::make_unique<QListView>();
    list->setModel(&model);
    list->setWordWrap(true);
    list->setUniformItemSizes(false);
    // The scroll bar then counts pixels, as scrollThrough expects when it steps by the viewport's
    // height; in per-item mode the same step would skip hundreds of rows.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setResizeMode(QListView::Adjust);
    list->resize(kViewSize);
    return list;
}

// A screen at a time from the top to the bottom, each one painted.
int scrollThrough(QAbstractScrollArea& area)
{
    QScrollBar* bar = area.verticalScrollBar();
    int screens = 0;
    // The bar clamps values past its end, so the last step still paints the bottom. With a
    // viewport 700 high and a maximum of 1500, the steps are 0, 700, 1400 and 2100, the last shown
    // at 1500: four screens. The maximum is read again on each pass, so a range that changes while
    // rows are laid out is followed. Content that fits gives one screen.
    for (int at = 0;; at += area.viewport()->height()) {
        bar->setValue(at);
        // Paints at once; update() would only schedule a paint, and several steps could merge into
        // one.
        area.viewport()->repaint();
        ++screens;
        if (at >= bar->maximum())
            break;
    }
    return screens;
}

// The session was already fetched by ChatBench, so this times construction, layout and the first
// paint, plus the view's destruction at the end of each pass.
void BM_ChatViewBuild(benchmark::State& state)
{
    ChatBench& bench = chatBench();
    for (auto _ : state) {
        AiChatView view(bench.container, Brand::tarvo, QStringLiteral("s1"));
        view.resize(kViewSize);
        view.show();
        QApplication::processEvents();
        view.list()->viewport()->repaint();
        benchmark::DoNotOptimize(view.model().rowCount());
    }
}

void BM_BareListBuild(benchmark::State& state)
{
    ChatBench& bench = chatBench();
    for (auto _ : state) {
        // The model is made inside the loop because the chat view beside it also builds its own on
        // each pass.
        QStringListModel model(bench.texts);
        std::unique_ptr<QListView> list = bareList(model);
        list->show();
        QApplication::processEvents();
        list->viewport()->repaint();
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void BM_ChatViewScroll(benchmark::State& state)
{
    ChatBench& bench = chatBench();
    // Built once outside the loop, so only scrolling is timed. Each pass starts by setting the bar
    // to 0, which brings the view back to the top.
    AiChatView view(bench.container, Brand::tarvo, QStringLiteral("s1"));
    view.resize(kViewSize);
    view.show();
    QApplication::processEvents();
    int screens = 0;
    for (auto _ : state)
        screens = scrollThrough(*view.list());
    // The two lists have different row heights and so different numbers of screens; the counter
    // lets the times be compared per screen.
    state.counters["screens"] = screens;
}

void BM_BareListScroll(benchmark::State& state)
{
    ChatBench& bench = chatBench();
    QStringListModel model(bench.texts);
    std::unique_ptr<QListView> list = bareList(model);
    list->show();
    QApplication::processEvents();
    int screens = 0;
    for (auto _ : state)
        screens = scrollThrough(*list);
    state.counters["screens"] = screens;
}

// The long reply's view opened to its first frame, then painted three more times.
void BM_ChatViewLongReply(benchmark::State& state)
{
    ChatBench& bench = chatBench();
    for (auto _ : state) {
        AiChatView view(bench.container, Brand::tarvo, QStringLiteral("long"));
        view.resize(kViewSize);
        view.show();
        QApplication::processEvents();
        for (int i = 0; i < 4; ++i)
            view.list()->viewport()->repaint();
        benchmark::DoNotOptimize(view.model().rowCount());
    }
}

} // namespace

BENCHMARK(BM_BareListBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatViewBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatViewScroll)->Unit(benchmark::kMillisecond);
// Measured on wall time, unlike the four above, which go by the main thread's CPU time.
BENCHMARK(BM_ChatViewLongReply)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is constructed, since that is when the platform plugin
    // is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Localization::instance().load(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
