/*
 * Gathers the paths of completed downloads, probes them on the thread pool, and collects ids after
 * each chunk in the awaiting coroutine, so the result set needs no lock.
 */
#include "features/downloads/data/services/missing_download_files.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

namespace tarvo {

namespace {

constexpr qsizetype kChunk = 32;

bool fileExists(const QString& path)
{
    // A directory at the path does not count as the file.
    return QFileInfo(path).isFile();
}

} // namespace

QCoro::Task<QSet<qint64>> findMissingCompletedDownloadFiles(DownloadList downloads, FileExistenceProbe probe)
{
    struct Candidate {
        qint64 id;
        QString path;
    };
    QList<Candidate> candidates;
    for (const DownloadEntity& d : std::as_const(downloads))
        if (d.status == DownloadStatus::completed)
            candidates << Candidate{d.id, QDir(d.savePath).filePath(d.filename)};
    const FileExistenceProbe test = probe ? probe : FileExistenceProbe(fileExists);
    const std::function<bool(const Candidate&)> missing = [test](const Candidate& c) {
        try {
            return !test(c.path);
        } catch (...) {
            // Caught per path, since an exception stored in the future would end the whole search.
            return true;
        }
    };
    QSet<qint64> result;
    for (qsizetype start = 0; start < candidates.size(); start += kChunk) {
        // mid shortens the last chunk: 70 candidates give 32, 32 and 6.
        const QList<Candidate> chunk = candidates.mid(start, kChunk);
        QFuture<bool> probes = QtConcurrent::mapped(chunk, missing);
        co_await probes;
        const QList<bool> answers = probes.results();
        // Results keep the input order, so index i matches its candidate; an absent answer counts
        // as missing.
        for (qsizetype i = 0; i < chunk.size(); ++i)
            if (answers.value(i, true))
                result.insert(chunk[i].id);
    }
    co_return result;
}

} // namespace tarvo
