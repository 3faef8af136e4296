/*
 * Writes a Python script named yt-dlp from one template and reads back the log of its runs. The
 * script logs its arguments, tries the canned answers, and otherwise patches name lookup and
 * certificate trust before it calls yt_dlp's own main. Text that becomes a Python value passes
 * through pythonText, while a condition goes in as code.
 */
#include "support/mapped_yt_dlp.h"

#include "support/test_certificate.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo::test {

namespace {

// A JSON string is a Python string literal too.
QString pythonText(const QString& text)
{
    // QJsonDocument takes an array or object at the top, so the text travels in a one-element
    // array whose brackets are then cut off.
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

bool writeMappedYtDlp(const QString& folder, const QMap<QString, quint16>& mappedHosts, const QList<YtDlpStandInAnswer>& answers,
                      const QString& runLog)
{
    QDir().mkpath(folder);
    QString hosts;
    for (auto it = mappedHosts.begin(); it != mappedHosts.end(); ++it)
        hosts += pythonText(it.key()) + QStringLiteral(": %1, ").arg(it.value());
    QString rules;
    // Each block ends in sys.exit, so the first condition that holds wins. An empty list leaves no
    // blocks.
    for (const YtDlpStandInAnswer& answer : answers)
        rules += QStringLiteral("if %1:\n"
                                "    sys.stdout.write(%2)\n"
                                "    sys.stderr.write(%3)\n"
                                "    sys.exit(%4)\n")
                     .arg(answer.condition, pythonText(QString::fromUtf8(answer.output)), pythonText(QString::fromUtf8(answer.errorText)),
                          QString::number(answer.exitCode));
    QFile script(folder + QStringLiteral("/yt-dlp"));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // One arg call fills all four gaps in a single pass; chained calls would also replace a %1
    // that stands inside an answer. The answers come before the import, so a canned run never
    // loads yt_dlp.
    script.write(QStringLiteral(R"(#!/usr/bin/python3
import json, socket, ssl, sys
args = sys.argv[1:]
with open(%1, 'a', encoding='utf-8') as log:
    log.write(json.dumps({'argv': args}) + '\n')
%2
MAPPED = {%3}
AUTHORITY = %4
resolve = socket.getaddrinfo
def mapped(host, port, *rest, **named):
    if host in MAPPED:
        host, port = '127.0.0.1', MAPPED[host]
    return resolve(host, port, *rest, **named)
socket.getaddrinfo = mapped
real_verify = ssl.SSLContext.load_verify_locations
real_default = ssl.SSLContext.load_default_certs
def default_certs(self, *given, **named):
    real_default(self, *given, **named)
    real_verify(self, cafile=AUTHORITY)
def verify_locations(self, *given, **named):
    real_verify(self, *given, **named)
    real_verify(self, cafile=AUTHORITY)
ssl.SSLContext.load_default_certs = default_certs
ssl.SSLContext.load_verify_locations = verify_locations
sys.path.insert(0, '/usr/lib/python3/dist-packages')
from yt_dlp import main
sys.argv[0] = 'yt-dlp'
sys.exit(main())
)")
                     .arg(pythonText(runLog), rules, hosts, pythonText(testCertificate().pemFilePath))
                     .toUtf8());
    script.close();
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

QList<QJsonObject> mappedYtDlpRuns(const QString& runLog)
{
    QList<QJsonObject> runs;
    QFile file(runLog);
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    // The newline after the last record leaves an empty piece, which is skipped rather than read
    // as an empty object.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            runs << QJsonDocument::fromJson(line).object();
    return runs;
}

} // namespace tarvo::test
