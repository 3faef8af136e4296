#include "features/support/domain/entities/support_failures.h"

#include "core/config/brand_config.h"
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

QString failureCodeName(const DownloadEntity& download)
{
    const std::optional<DownloadErrorCode> code = DownloadErrorCodeX::fromStoredMessage(download.errorMessage);
    return code ? name(*code) : QStringLiteral("unknown");
}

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
    std::stable_sort(failed.begin(), failed.end(),
                     [](const DownloadEntity& a, const DownloadEntity& b) { return a.updatedAt > b.updatedAt; });
    return failed;
}

} // namespace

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
    QHash<QString, qsizetype> indexOf;
    for (const DownloadEntity& download : failedNewestFirst(downloads, skip)) {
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
    return failedNewestFirst(downloads, {}).mid(0, 8);
}

bool isCredentialParameter(const QString& name)
{
    if (isSensitiveKey(name))
        return true;
    // Signed addresses (cloud storage, CDNs) carry their credential under these names.
    static const QSet<QString> names{QStringLiteral("sig"),           QStringLiteral("signature"),     QStringLiteral("key"),
                                     QStringLiteral("auth"),          QStringLiteral("authtoken"),     QStringLiteral("xamzsignature"),
                                     QStringLiteral("xamzcredential"), QStringLiteral("xamzsecuritytoken"), QStringLiteral("policy"),
                                     QStringLiteral("keypairid"),     QStringLiteral("xgoogsignature"), QStringLiteral("xgoogcredential"),
                                     QStringLiteral("hmac"),          QStringLiteral("jwt"),           QStringLiteral("pwd"),
                                     QStringLiteral("pass")};
    return names.contains(reducedKeyName(name));
}

namespace {

// Replaces one capture of every match (the value), keeping the rest of the match.
QString maskCaptures(const QString& text, const QRegularExpression& pattern, const QList<int>& valueGroups)
{
    QString out;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (int group : valueGroups) {
            if (m.capturedStart(group) < 0 || m.capturedLength(group) == 0)
                continue;
            out += QStringView(text).mid(last, m.capturedStart(group) - last);
            out += kRedacted;
            last = m.capturedEnd(group);
            break;
        }
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

QString redactCredentials(const QString& text)
{
    // A header's value in any of the forms a log shows it: "Name: value" to the end of the line, a
    // Python or JSON dictionary's quoted value (escaped JSON too) or list of values.
    static const QRegularExpression header(QStringLiteral(
        R"((?i)\b(?:set-cookie|cookie|proxy-authorization|authorization|x-api-key|x-auth-token)\\?["']?\s*[:=]\s*)"
        R"((?:\\"((?:(?!\\")[^\r\n])*)|"((?:[^"\\\r\n]|\\.)*)|'([^'\r\n]*)|\[([^\]\r\n]*)|([^\r\n"'\[][^\r\n"']*)))"));
    // A bearer token wherever it stands.
    static const QRegularExpression bearer(QStringLiteral(R"((?i)\bbearer\s+([A-Za-z0-9._~+/=-]+))"));
    // The user information of any address ("scheme://user:password@host").
    static const QRegularExpression userInfo(QStringLiteral(R"((?i)\b[a-z][a-z0-9+.-]*://([^/?#\s@"'<>\[\]]+)@)"));
    static const QRegularExpression queryValue(QStringLiteral(R"(([?&;])([A-Za-z0-9_.%\-]+)=([^&#\s"';]*))"));
    QString out = maskCaptures(text, header, {1, 2, 3, 4, 5});
    out = maskCaptures(out, bearer, {1});
    out = maskCaptures(out, userInfo, {1});

    QString result;
    qsizetype last = 0;
    for (auto it = queryValue.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!isCredentialParameter(QUrl::fromPercentEncoding(m.captured(2).toUtf8())) || m.captured(3).isEmpty())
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
    // No user information at all in a ticket, then the report's own scrubbing.
    QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return redactCredentials(url);
    parsed.setUserInfo(QString());
    return redactCredentials(parsed.toString(QUrl::FullyEncoded));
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
    for (const DownloadEntity& failure : failures)
        report.recentFailures << describeFailure(failure);
    return report;
}

QString failureSubject(const DownloadEntity& download)
{
    const std::optional<DownloadErrorCode> code = DownloadErrorCodeX::fromStoredMessage(download.errorMessage);
    return download.platform + QStringLiteral(" \u2014 ") + (code ? name(*code) : QStringLiteral("failed"));
}

QString SupportReport::describeFailure(const DownloadEntity& download)
{
    QString detail = redactCredentials(DownloadErrorCodeX::detailFromStoredMessage(download.errorMessage).value_or(QString()));
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    detail = detail.trimmed().replace(whitespace, QStringLiteral(" "));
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
    for (const auto& [tool, status] : binaries)
        lines << tool.leftJustified(9, QLatin1Char(' ')) + QLatin1Char(' ') + status;
    if (!recentFailures.isEmpty()) {
        lines << QString() << QStringLiteral("Recent failures:");
        for (const QString& failure : recentFailures)
            lines << QStringLiteral("  - ") + failure;
    }
    QString text = lines.join(QLatin1Char('\n'));
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace tarvo
