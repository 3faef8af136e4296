#pragma once

#include <QList>
#include <QString>

namespace tarvo::test {

// A download row as a test writes it straight into the real program's database.
struct SeededDownload {
    QString url;
    QString filename;
    QString savePath;
    QString status; // "completed", "failed", ...
    QString title;
    QString platform = QStringLiteral("unknown");
    QString downloadMethod = QStringLiteral("unknown");
    QString errorMessage; // none when empty
    qint64 totalBytes = 0;
};

// Writes the downloads into the first SQLite file under home, the program's own once a first run
// has made it. False when there is none or a row is refused.
bool seedProgramDownloads(const QString& home, const QList<SeededDownload>& downloads);

} // namespace tarvo::test
