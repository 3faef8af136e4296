#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace tarvo::test {

// What a run of the stand-in below answers when its Python condition over `args` (the run's
// arguments) holds: its output, its error text and its exit code.
struct YtDlpStandInAnswer {
    QString condition;
    QByteArray output;
    QByteArray errorText;
    int exitCode = 0;
};

// A "yt-dlp" in the folder (to go first on the program's PATH) for a platform the web engine
// reaches through its resolver rules, which do not reach yt-dlp: each run is logged to runLog as one
// JSON line (its "argv"); the first answer whose condition holds is given; every other run is
// Debian's yt-dlp in the same process, with the mapped host names resolved to 127.0.0.1 at their
// ports and the test authority trusted beside the system's. False when the file cannot be written.
bool writeMappedYtDlp(const QString& folder, const QMap<QString, quint16>& mappedHosts, const QList<YtDlpStandInAnswer>& answers,
                      const QString& runLog);

// The JSON lines of a run log (one object a run), oldest first.
QList<QJsonObject> mappedYtDlpRuns(const QString& runLog);

} // namespace tarvo::test
