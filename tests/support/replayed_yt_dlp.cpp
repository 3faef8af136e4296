/*
 * Wires the real link analysis to a scripted yt-dlp from the fixtures. The test and the fake
 * program talk through two files in the temporary environment: a scenario of answers keyed by
 * address, and a log with one JSON object a line. Their paths travel in environment variables, so
 * they must be set before a run starts.
 */
#include "support/replayed_yt_dlp.h"

#include "core/services/circuit_breaker_service.h"
#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo::test {

namespace {

void writeReplayScenario(const QString& path, const QJsonObject& answers)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(answers).toJson());
}

} // namespace

ReplayedYtDlp::ReplayedYtDlp(TempEnvironment& env)
    : m_scenario(env.path(QStringLiteral("replayed-yt-dlp-scenario.json"))), m_log(env.path(QStringLiteral("replayed-yt-dlp-runs.jsonl")))
{
    // These variables belong to the whole process, so two instances alive together would share the
    // later one's files, and destroying either unsets them for both.
    qputenv("FAKE_YTDLP_SCENARIO", m_scenario.toUtf8());
    qputenv("FAKE_YTDLP_LOG", m_log.toUtf8());
    // Writes an empty object, so the scenario file exists before an answer is given.
    writeReplayScenario(m_scenario, m_answers);
    QDir().mkpath(env.path(QStringLiteral("replayed-yt-dlp-tmp")));
    YtDlpDataSourceDependencies deps;
    deps.tools = YtDlpTools::fixed(fixturesDir() + QStringLiteral("/link_analysis/fake_yt_dlp.py"), std::nullopt,
                                   QStringLiteral("2023.03.04"));
    deps.circuitBreaker = std::make_shared<CircuitBreakerService>();
    deps.authTempDir = env.path(QStringLiteral("replayed-yt-dlp-tmp"));
    auto source = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
    // gallery-dl is missing here: an address yt-dlp fails is not tried again there.
    GalleryDlDataSourceDependencies gallery;
    // No binary path and a refused repair together keep gallery-dl out of the analysis.
    gallery.binaryPath = [](BinaryType) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    gallery.triggerRepair = [](BinaryType) -> QCoro::Task<bool> { co_return false; };
    analysis = std::make_shared<ExtractVideoInfoUseCase>(source, std::make_shared<GalleryDlDataSourceImpl>(std::move(gallery)),
                                                         std::make_shared<CircuitBreakerService>(),
                                                         [](const ExtractionFailureReport&) {});
}

ReplayedYtDlp::~ReplayedYtDlp()
{
    qunsetenv("FAKE_YTDLP_SCENARIO");
    qunsetenv("FAKE_YTDLP_LOG");
}

void ReplayedYtDlp::answer(const QString& url, const QJsonObject& answer)
{
    // A second answer for the same address replaces the first, and the file is rewritten whole
    // from `m_answers`.
    m_answers.insert(url, answer);
    writeReplayScenario(m_scenario, m_answers);
}

QList<QJsonObject> ReplayedYtDlp::runs() const
{
    QList<QJsonObject> out;
    // Before the first logged run there may be no file, which gives an empty list.
    QFile file(m_log);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out << QJsonDocument::fromJson(line).object();
    return out;
}

// Looks for the bare argument "--cookies"; a joined "--cookies=file" would not count.
bool ReplayedYtDlp::hadCookieFile(const QJsonObject& run) { return run.value(QStringLiteral("argv")).toArray().contains(QStringLiteral("--cookies")); }

} // namespace tarvo::test
