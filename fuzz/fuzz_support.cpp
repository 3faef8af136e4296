/*
 * Sets up the process the targets run in and gives them file and round-trip helpers. The scratch
 * helpers go through initialise(), which does its work on the first call only, so the folder is
 * created before its path is used.
 */
#include "fuzz_support.h"

#include "features/downloads/domain/entities/video_info.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdlib>
#include <memory>

namespace tarvo::fuzz {
namespace {

std::unique_ptr<QTemporaryDir> g_scratch;

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void initialise()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "tarvo-fuzz";
    static char* argv[] = {name, nullptr};
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler(silence);
    new QCoreApplication(argc, argv);
    g_scratch = std::make_unique<QTemporaryDir>();
    std::atexit([] { g_scratch.reset(); });
}

QString scratchFolder()
{
    initialise();
    return g_scratch->path();
}

QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QString writeScratchFile(const QString& name, const QByteArray& content)
{
    const QString path = scratchFolder() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(content);
    file.close();
    return path;
}

void checkCachedForm(const VideoInfo& info)
{
    const std::optional<VideoInfo> read = VideoInfo::fromJson(info.toJson());
    if (!read)
        std::abort();
    // The comparison is between the two readings, not with info: the first reading may normalise a
    // value, but the second must change nothing more.
    const std::optional<VideoInfo> again = VideoInfo::fromJson(read->toJson());
    if (!again || *again != *read)
        std::abort();
}

} // namespace tarvo::fuzz
