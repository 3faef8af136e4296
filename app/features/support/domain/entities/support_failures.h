#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace tarvo {

// Failed downloads that count as one problem: same platform, code and title. Newest first.
struct FailureGroup {
    QList<DownloadEntity> entries;

    const DownloadEntity& latest() const { return entries.front(); }
    QList<qint64> ids() const;
    int count() const { return static_cast<int>(entries.size()); }
    bool operator==(const FailureGroup&) const = default;
};

// The failed downloads that are not dismissed, grouped by platform, code and trimmed lower-cased
// title (the file name without a title), groups in the order of their newest member.
QList<FailureGroup> groupRecentFailures(const QList<DownloadEntity>& downloads, const QList<qint64>& dismissed);

// The newest failed downloads, dismissed ones included, that a report describes (at most 8).
QList<DownloadEntity> failuresForReport(const QList<DownloadEntity>& downloads);

// What the diagnostics report carries, a snapshot made when asked for.
struct SupportReport {
    QString appVersion;
    QString osVersion;
    QString localeKey;
    std::vector<std::pair<QString, QString>> binaries; // "yt-dlp", "ffmpeg", "deno" in that order
    QString engine;
    bool proxyEnabled = false;
    int parallelDownloads = 0;
    QStringList recentFailures;

    bool operator==(const SupportReport&) const = default;

    static SupportReport build(int maxConcurrentDownloads, QString engine, const QList<DownloadEntity>& failures,
                               QString localeKey, bool proxyEnabled, std::vector<std::pair<QString, QString>> binaries);
    // "<platform> · <code>[ · <detail>]": the detail on one line, without credential values, at most
    // 240 characters before the ellipsis.
    static QString describeFailure(const DownloadEntity& download);
    QString toPlainText() const;
};

// "linux " and the distribution's own name for itself.
QString supportOsVersion();

// The subject a ticket or a mail about that failed download opens with: its stored platform and the
// name of the code its stored message starts with ("youtube — loginRequired"), or "failed" when the
// message names none. Support reads the code; the words in the user's language are in the message.
QString failureSubject(const DownloadEntity& download);

// The failing address as it may leave the device: no user information, then redactCredentials.
QString redactedFailingUrl(const QString& url);
// The text with credentials replaced: cookie and authorization header values (as "Name: value",
// in a Python or JSON dictionary, escaped JSON or a list), bearer tokens, the user information of
// every address and the values of query parameters that carry credentials; paths, names and
// everything else stay.
QString redactCredentials(const QString& text);
// A query parameter whose value is a credential (tokens, sessions, passwords, signatures of
// signed addresses), compared as the scrubber compares keys.
bool isCredentialParameter(const QString& name);

} // namespace tarvo
