#include "features/browser/domain/rules/page_video_scanner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <utility>
#include <vector>

namespace tarvo {

namespace {

struct ScanPatterns {
    VideoPlatform platform;
    QStringList patterns;
};

// Host dots escaped; every pattern unanchored and matched without regard to case.
const std::vector<ScanPatterns>& scanPatternTable()
{
    static const std::vector<ScanPatterns> table{
        {VideoPlatform::youtube,
         {QStringLiteral(R"(youtube\.com/watch\?)"), QStringLiteral(R"(youtube\.com/shorts/)"), QStringLiteral(R"(youtu\.be/)"),
          QStringLiteral(R"(youtube\.com/embed/)")}},
        {VideoPlatform::tiktok,
         {QStringLiteral(R"(tiktok\.com/@[^/]+/video/)"), QStringLiteral(R"(vt\.tiktok\.com/)"), QStringLiteral(R"(tiktok\.com/t/)")}},
        {VideoPlatform::instagram, {QStringLiteral(R"(instagram\.com/(p|reel|tv)/)")}},
        {VideoPlatform::facebook,
         {QStringLiteral(R"(facebook\.com/.*/videos/)"), QStringLiteral(R"(facebook\.com/watch)"), QStringLiteral(R"(facebook\.com/reel/)"),
          QStringLiteral(R"(fb\.watch/)")}},
        {VideoPlatform::twitter, {QStringLiteral(R"((x|twitter)\.com/[^/]+/status/)")}},
        {VideoPlatform::vimeo, {QStringLiteral(R"(vimeo\.com/\d+)"), QStringLiteral(R"(player\.vimeo\.com/video/)")}},
        {VideoPlatform::dailymotion, {QStringLiteral(R"(dailymotion\.com/video/)"), QStringLiteral(R"(dai\.ly/)")}},
        {VideoPlatform::reddit, {QStringLiteral(R"(reddit\.com/.*/comments/)")}},
        {VideoPlatform::soundcloud, {QStringLiteral(R"(soundcloud\.com/[^/]+/[^/]+)")}},
        {VideoPlatform::bilibili, {QStringLiteral(R"(bilibili\.com/video/(BV|av))")}},
    };
    return table;
}

QString scanAlternation()
{
    QStringList all;
    for (const ScanPatterns& row : scanPatternTable())
        all << row.patterns;
    return all.join(u'|');
}

} // namespace

QString PageVideoScannerService::dedupKey(const QString& url)
{
    // A watch page names its video in "v": links to two videos are two links, while the rest of
    // the query (a start time, a playlist, tracking) still folds copies of one link together.
    // The same key is computed in the page script.
    static const QRegularExpression videoParameter(QStringLiteral("[?&]v=([^&#]*)"));
    const QString video = videoParameter.match(url).captured(1);
    QString key = url;
    if (const qsizetype query = key.indexOf(u'?'); query >= 0)
        key.truncate(query);
    if (const qsizetype fragment = key.indexOf(u'#'); fragment >= 0)
        key.truncate(fragment);
    while (key.endsWith(u'/'))
        key.chop(1);
    key = key.toLower();
    return video.isEmpty() ? key : key + QStringLiteral("?v=") + video;
}

VideoPlatform PageVideoScannerService::detectPlatform(const QString& url)
{
    static const std::vector<std::pair<VideoPlatform, QRegularExpression>> compiled = [] {
        std::vector<std::pair<VideoPlatform, QRegularExpression>> rows;
        for (const ScanPatterns& row : scanPatternTable())
            for (const QString& pattern : row.patterns)
                rows.emplace_back(row.platform, QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
        return rows;
    }();
    const QString lower = url.toLower();
    for (const auto& [platform, expression] : compiled)
        if (expression.match(lower).hasMatch())
            return platform;
    return VideoPlatform::unknown;
}

QString PageVideoScannerService::titleFromUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return url;
    const QString path = parsed.path(QUrl::FullyEncoded);
    if (path.isEmpty() || path == u"/")
        return parsed.host();
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return parsed.host();
    return QUrl::fromPercentEncoding(pieces.last().toUtf8());
}

QString PageVideoScannerService::generateScanScript() const
{
    // The alternation reaches the page as a JSON string, so its backslashes arrive unchanged.
    const QString pattern = QString::fromUtf8(QJsonDocument(QJsonArray{scanAlternation()}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    return QStringLiteral(R"JS((function() {
  var results = [];
  var seen = {};
  var pattern = new RegExp(%1, 'i');
  function addResult(url, title, sourceType) {
    if (!url || typeof url !== 'string') return;
    url = url.trim();
    if (!url || url === '#') return;
    if (url.indexOf('http') !== 0) return;
    var key = url.split('?')[0].split('#')[0].replace(/\/+$/, '').toLowerCase();
    var video = /[?&]v=([^&#]*)/.exec(url);
    if (video && video[1]) key += '?v=' + video[1];
    if (seen[key]) return;
    if (!pattern.test(url)) return;
    seen[key] = true;
    results.push({url: url, title: title || '', sourceType: sourceType});
  }
  try {
    document.querySelectorAll('a[href]').forEach(function(a) {
      addResult(a.href, (a.textContent || '').trim().substring(0, 200), 'link');
    });
  } catch (e) {}
  try {
    document.querySelectorAll('video[src], video source[src]').forEach(function(v) {
      addResult(v.src || v.getAttribute('src'), '', 'embed');
    });
  } catch (e) {}
  try {
    document.querySelectorAll('iframe[src]').forEach(function(f) { addResult(f.src, '', 'embed'); });
  } catch (e) {}
  try {
    document.querySelectorAll('meta[property="og:video"], meta[property="og:video:url"]').forEach(function(m) {
      addResult(m.getAttribute('content'), document.title, 'meta');
    });
  } catch (e) {}
  return JSON.stringify(results);
})())JS")
        .arg(pattern);
}

QList<DetectedVideoLink> PageVideoScannerService::parseResults(const QString& raw) const
{
    QString text = raw.trimmed();
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        text = text.mid(1, text.size() - 2);
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        text = text.mid(1, text.size() - 2);
        text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    }
    if (text.isEmpty() || text == u"[]")
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<DetectedVideoLink> links;
    QSet<QString> seen;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        const QJsonValue urlValue = object.value(QStringLiteral("url"));
        if (!urlValue.isUndefined() && !urlValue.isString())
            return {};
        const QString url = urlValue.toString().trimmed();
        if (url.isEmpty())
            continue;
        const QString key = dedupKey(url);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const VideoPlatform platform = detectPlatform(url);
        if (platform == VideoPlatform::unknown)
            continue;
        const QJsonValue titleValue = object.value(QStringLiteral("title"));
        if (!titleValue.isUndefined() && !titleValue.isString())
            return {};
        const QString title = titleValue.toString().trimmed();
        links.append({url, title.isEmpty() ? titleFromUrl(url) : title, platform});
    }
    return links;
}

} // namespace tarvo
