/*
 * Turns the download list into support material: groups of failed downloads, the saved set of
 * dismissed ids, and a plain-text diagnostics report. Grouping and report selection share one
 * helper that filters failed entries and sorts them newest first. The notifier keeps dismissed ids
 * in memory, reads them from the store when it is built and writes the list back on dismissal.
 * Failure details go through credential redaction before they become part of a report line, and
 * the same redaction is the fallback for an address that cannot be parsed.
 */
#include "features/support/domain/support_failures.h"

#include "core/config/brand_config.h"
#include "core/storage/preferences_store.h"
#include "core/utils/pii_scrubber.h"
#include "features/downloads/domain/entities/download_error_code.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace tarvo {

namespace {

const QString kRedacted = QStringLiteral("[REDACTED]");

// A message that yields no code still gets the name "unknown", so group keys and report lines have
// no gap.
QString failureCodeName(const DownloadEntity& download)
{
    const std::optional<DownloadErrorCode> code = DownloadErrorCodeX::fromStoredMessage(download.errorMessage);
    return code ? name(*code) : QStringLiteral("unknown");
}

// The title wins over the filename whenever it is set, even when it is empty. Trimming and
// lower-casing put " Clip A" and "clip a" in one group.
QString groupTitle(const DownloadEntity& download)
{
    return (download.title ? *download.title : download.filename).trimmed().toLower();
}

QList<DownloadEntity> failedNewestFirst(const QList<DownloadEntity>& downloads, const QSet<qint64>& skip)
{
    QList<DownloadEntity> failed;
    for (const DownloadEntity& download : downloads)
        if (download.status == DownloadStatus::failed && !skip.contains(download.id))
            failed << download;
    // The stable sort keeps downloads with equal updatedAt in their incoming order, so groups do
    // not shuffle between calls.
    std::stable_sort(failed.begin(), failed.end(),
                     [](const DownloadEntity& a, const DownloadEntity& b) { return a.updatedAt > b.updatedAt; });
    return failed;
}

} // namespace

// Follows the order of the entries; the list has the form that
// DismissedFailuresNotifier::dismiss() takes, so a whole group can be dismissed at once.
QList<qint64> FailureGroup::ids() const
{
    QList<qint64> ids;
    ids.reserve(entries.size());
    for (const DownloadEntity& entry : entries)
        ids << entry.id;
    return ids;
}

QList<FailureGroup> groupRecentFailures(const QList<DownloadEntity>& downloads, const QList<qint64>& dismissed)
{
    const QSet<qint64> skip(dismissed.begin(), dismissed.end());
    QList<FailureGroup> groups;
    // Maps a key to a position in groups and not to a pointer, because appending may move the
    // list's elements.
    QHash<QString, qsizetype> indexOf;
    // Newest first here means that groups come out ordered by their newest failure, and the first
    // entry of a group is its newest.
    for (const DownloadEntity& download : failedNewestFirst(downloads, skip)) {
        // A download from "site" without a known code and titled " My Clip " gets the key
        // "site|unknown|my clip".
        const QString key = download.platform + QLatin1Char('|') + failureCodeName(download) + QLatin1Char('|') + groupTitle(download);
        const auto found = indexOf.constFind(key);
        if (found == indexOf.constEnd()) {
            indexOf.insert(key, groups.size());
            groups.append(FailureGroup{{download}});
        } else {
            groups[*found].entries << download;
        }
    }
    return groups;
}

QList<DownloadEntity> failuresForReport(const QList<DownloadEntity>& downloads)
{
    // The empty skip set keeps dismissed failures in the report; mid() copes with fewer than eight
    // entries.
    return failedNewestFirst(downloads, {}).mid(0, 8);
}

DismissedFailuresNotifier::DismissedFailuresNotifier(std::shared_ptr<PreferencesStore> store) : m_store(std::move(store))
{
    // Without a store the ids live in memory alone, and dismiss() and restoreAll() return false.
    if (!m_store)
        return;
    // Ids are stored as text. Elements that are not whole numbers and repeats are dropped: "7",
    // "x", "7" loads as the single id 7.
    for (const QString& element : m_store->getStringList(kKey).value_or(QStringList{})) {
        bool ok = false;
        const qint64 id = element.toLongLong(&ok);
        if (ok && !m_ids.contains(id))
            m_ids << id;
    }
}

bool DismissedFailuresNotifier::dismiss(const QList<qint64>& ids)
{
    for (qint64 id : ids)
        if (!m_ids.contains(id))
            m_ids << id;
    // Emitted before the write, so listeners see the new ids even if saving fails; the return
    // value tells about saving alone.
    Q_EMIT stateChanged();
    if (!m_store)
        return false;
    // The stored list is replaced as a whole, so it must be built from m_ids and not from the ids
    // just passed in.
    QStringList texts;
    for (qint64 id : m_ids)
        texts << QString::number(id);
    return m_store->setStringList(kKey, texts);
}

bool DismissedFailuresNotifier::restoreAll()
{
    m_ids.clear();
    Q_EMIT stateChanged();
    return m_store && m_store->remove(kKey);
}

// Works in two passes: header values first, then query values in the text the first pass produced.
// "Cookie: a=1; b=2" becomes "Cookie: [REDACTED]" as a whole.
QString redactCredentials(const QString& text)
{
    // A header value runs to the end of its line or to a quote that closes it.
    static const QRegularExpression header(
        QStringLiteral(R"((?i)\b(cookie|set-cookie|authorization|proxy-authorization|x-api-key|x-auth-token)(\s*[:=]\s*)[^\r\n"']+)"));
    static const QRegularExpression queryValue(QStringLiteral(R"(([?&;])([A-Za-z0-9_.\-]+)=([^&#\s"';]*))"));
    QString out;
    // Marks the end of the input already copied; the text between two matches is taken over
    // unchanged.
    qsizetype last = 0;
    for (auto it = header.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart(0) - last);
        out += m.captured(1) + m.captured(2) + kRedacted;
        last = m.capturedEnd(0);
    }
    out += QStringView(text).mid(last);

    QString result;
    last = 0;
    for (auto it = queryValue.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A skipped match leaves last where it is, so the next copy carries it along untouched.
        if (!isSensitiveKey(m.captured(2)) || m.captured(3).isEmpty())
            continue;
        result += QStringView(out).mid(last, m.capturedStart(3) - last);
        result += kRedacted;
        last = m.capturedEnd(3);
    }
    result += QStringView(out).mid(last);
    return result;
}

QString redactedFailingUrl(const QString& url)
{
    // Text without a scheme, or that does not parse, has no reliable query part, so it gets the
    // text-based redaction instead.
    QUrl parsed(url.trimmed());
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return redactCredentials(url);
    parsed.setUserInfo(QString());
    if (parsed.hasQuery()) {
        QUrlQuery query(parsed);
        // The encoded form keeps existing escapes, so items that are not redacted go back as they
        // came.
        QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
        // The name is decoded just for the test, so "%74oken" is checked as "token".
        for (auto& item : items)
            if (isSensitiveKey(QUrl::fromPercentEncoding(item.first.toUtf8())) && !item.second.isEmpty())
                item.second = kRedacted;
        QUrlQuery cleaned;
        cleaned.setQueryItems(items);
        parsed.setQuery(cleaned.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return parsed.toString(QUrl::FullyEncoded);
}

QString supportOsVersion()
{
    return QStringLiteral("linux ") + QSysInfo::prettyProductName();
}

SupportReport SupportReport::build(int maxConcurrentDownloads, QString engine, const QList<DownloadEntity>& failures,
                                   QString localeKey, bool proxyEnabled, std::vector<std::pair<QString, QString>> binaries)
{
    SupportReport report;
    report.appVersion = AppConstants::appVersion();
    report.osVersion = supportOsVersion();
    report.localeKey = std::move(localeKey);
    report.binaries = std::move(binaries);
    report.engine = std::move(engine);
    report.proxyEnabled = proxyEnabled;
    report.parallelDownloads = maxConcurrentDownloads;
    // Takes the failures in the order given and sets no limit; failuresForReport() supplies the
    // newest eight.
    for (const DownloadEntity& failure : failures)
        report.recentFailures << describeFailure(failure);
    return report;
}

QString SupportReport::describeFailure(const DownloadEntity& download)
{
    // Redaction has to come before the whitespace is collapsed, because a header value ends at its
    // line break; on a joined line it would swallow the details that follow. It also precedes the
    // cut, so the patterns see whole values.
    QString detail = redactCredentials(DownloadErrorCodeX::detailFromStoredMessage(download.errorMessage).value_or(QString()));
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    detail = detail.trimmed().replace(whitespace, QStringLiteral(" "));
    // Exactly 240 characters stay whole; 241 or more become 240 plus an ellipsis.
    if (detail.size() > 240)
        detail = detail.left(240) + QChar(0x2026);
    const QString separator = QStringLiteral(" \u00B7 ");
    QString line = download.platform + separator + failureCodeName(download);
    if (!detail.isEmpty())
        line += separator + detail;
    return line;
}

QString SupportReport::toPlainText() const
{
    QStringList lines;
    lines << QStringLiteral("--- ") + BrandConfig::current().displayName() + QStringLiteral(" diagnostics ---");
    lines << QStringLiteral("App:      ") + appVersion;
    lines << QStringLiteral("OS:       ") + osVersion;
    lines << QStringLiteral("Language: ") + localeKey;
    lines << QStringLiteral("Engine:   ") + engine;
    lines << QStringLiteral("Proxy:    ") + (proxyEnabled ? QStringLiteral("on") : QStringLiteral("off"));
    lines << QStringLiteral("Parallel: ") + QString::number(parallelDownloads);
    // Nine padded characters and a space match the ten-character labels above, so the values line
    // up. A longer tool name is not cut and pushes its status to the right.
    for (const auto& [tool, status] : binaries)
        lines << tool.leftJustified(9, QLatin1Char(' ')) + QLatin1Char(' ') + status;
    if (!recentFailures.isEmpty()) {
        lines << QString() << QStringLiteral("Recent failures:");
        for (const QString& failure : recentFailures)
            lines << QStringLiteral("  - ") + failure;
    }
    QString text = lines.join(QLatin1Char('\n'));
    // An empty status on the last line would otherwise leave its padding at the end.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace tarvo
