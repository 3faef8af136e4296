#include "features/browser/domain/handoff/browser_recipe_planner.h"

#include "core/errors/general_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

struct RecipeTerms {
    const BrowserDownloadEnvelope& envelope;
    const BrowserDownloadRecipe& recipe = envelope.recipe;
    QString lang = recipe.audioLanguage.value_or(QString());
    QString V = recipe.videoFormatId.value_or(QString());
    QString A = recipe.audioFormatIds.isEmpty() ? QString() : recipe.audioFormatIds.first();
    QString C = envelope.selection.container;

    bool audioMode() const { return envelope.selection.mode == BrowserSelectionMode::audio; }
    QString languageFilter() const
    {
        return lang.isEmpty() ? QString() : QStringLiteral("[language=") + lang + QLatin1Char(']');
    }
    bool isYouTubeRecipe() const
    {
        if (recipe.kind != BrowserRecipeKind::ytdlp && recipe.kind != BrowserRecipeKind::resolved)
            return false;
        return isYouTubePageHost(QUrl(recipe.pageUrl.value_or(recipe.sourceUrl)).host().toLower());
    }
    QString audioSelector() const
    {
        if (lang.isEmpty())
            return A;
        return A + languageFilter() + QStringLiteral("/bestaudio[acodec!=none]") + languageFilter();
    }
    QString audioRetrySelector() const
    {
        return audioSelector() + (lang.isEmpty() ? QStringLiteral("/bestaudio[acodec!=none]") : QString());
    }
    QString videoAudioSelector(const QString& x) const
    {
        if (lang.isEmpty())
            return x + QLatin1Char('+') + A;
        return x + QLatin1Char('+') + A + languageFilter() + QLatin1Char('/') + x
               + QStringLiteral("+bestaudio[acodec!=none]") + languageFilter();
    }
    QString videoRetrySelector() const
    {
        const QString base = recipe.audioFormatIds.isEmpty() ? V : videoAudioSelector(V);
        const auto height = BrowserRecipePlanner::youtubeHeightForItag(recipe.videoFormatId);
        if (!height)
            return base;
        const QString h = QString::number(*height);
        QStringList alternatives{base};
        if (!recipe.audioFormatIds.isEmpty())
            alternatives << V + QStringLiteral("+bestaudio[acodec!=none]") + languageFilter();
        if (C == QLatin1String("mp4"))
            alternatives << QStringLiteral("bestvideo[height<=%1][ext=mp4]+bestaudio[acodec!=none][ext=m4a]").arg(h)
                                + languageFilter();
        else if (C == QLatin1String("webm"))
            alternatives << QStringLiteral("bestvideo[height<=%1][ext=webm]+bestaudio[acodec!=none][ext=webm]").arg(h)
                                + languageFilter();
        alternatives << QStringLiteral("bestvideo[height<=%1]+bestaudio[acodec!=none]").arg(h) + languageFilter();
        if (lang.isEmpty())
            alternatives << QStringLiteral("best[height<=%1]").arg(h);
        return alternatives.join(QLatin1Char('/'));
    }
};

std::optional<QString> watchUrlOf(const QUrl& url)
{
    QString id;
    if (url.path() == QLatin1String("/watch")) {
        id = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    } else {
        static const QRegularExpression shortsOrLive(QStringLiteral("^/(?:shorts|live)/([^/?#]+)"));
        const auto match = shortsOrLive.match(url.path());
        if (!match.hasMatch())
            return std::nullopt;
        id = match.captured(1);
    }
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9_-]{6,32}$"));
    if (!idPattern.match(id).hasMatch())
        return std::nullopt;
    return QStringLiteral("https://www.youtube.com/watch?v=") + id;
}

QString protocolOf(const QString& mime, const QString& url)
{
    if (mime.toLower().contains(QLatin1String("mpegurl"))
        || QUrl(url).path().toLower().endsWith(QLatin1String(".m3u8")))
        return QStringLiteral("m3u8_native");
    return QStringLiteral("https");
}

QString extensionOf(const QString& mime, const QString& url, bool audio)
{
    const QString lower = mime.toLower();
    if (lower.contains(QLatin1String("webm")) || QUrl(url).path().toLower().endsWith(QLatin1String(".webm")))
        return QStringLiteral("webm");
    if (!audio)
        return QStringLiteral("mp4");
    return lower.contains(QLatin1String("mpeg")) ? QStringLiteral("mp3") : QStringLiteral("m4a");
}

QJsonObject formatEntry(const QString& id, const QString& url, const QString& ext, const QString& protocol,
                        const QString& vcodec, const QString& acodec)
{
    return QJsonObject{{QStringLiteral("format_id"), id}, {QStringLiteral("url"), url},
                       {QStringLiteral("ext"), ext},      {QStringLiteral("protocol"), protocol},
                       {QStringLiteral("vcodec"), vcodec}, {QStringLiteral("acodec"), acodec}};
}

} // namespace

std::optional<int> BrowserRecipePlanner::youtubeHeightForItag(const std::optional<QString>& formatId)
{
    if (!formatId)
        return std::nullopt;
    static const QList<std::pair<int, QStringList>> table{
        {144, {QStringLiteral("160"), QStringLiteral("278"), QStringLiteral("394"), QStringLiteral("598")}},
        {240, {QStringLiteral("133"), QStringLiteral("242"), QStringLiteral("395")}},
        {360, {QStringLiteral("134"), QStringLiteral("243"), QStringLiteral("396")}},
        {480, {QStringLiteral("135"), QStringLiteral("212"), QStringLiteral("244"), QStringLiteral("397")}},
        {720,
         {QStringLiteral("136"), QStringLiteral("247"), QStringLiteral("298"), QStringLiteral("302"),
          QStringLiteral("398")}},
        {1080,
         {QStringLiteral("137"), QStringLiteral("248"), QStringLiteral("299"), QStringLiteral("303"),
          QStringLiteral("399")}},
        {1440, {QStringLiteral("271"), QStringLiteral("308"), QStringLiteral("400")}},
        {2160,
         {QStringLiteral("138"), QStringLiteral("272"), QStringLiteral("313"), QStringLiteral("315"),
          QStringLiteral("401")}},
        {4320, {QStringLiteral("402")}}};
    for (const auto& [height, ids] : table)
        if (ids.contains(*formatId))
            return height;
    return std::nullopt;
}

QString BrowserRecipePlanner::qualityKey(const BrowserDownloadEnvelope& envelope)
{
    const RecipeTerms t{envelope};
    const BrowserRecipeKind kind = envelope.recipe.kind;
    if (kind == BrowserRecipeKind::direct || kind == BrowserRecipeKind::hls || kind == BrowserRecipeKind::f4m)
        return t.audioMode() ? QStringLiteral("ytdlp:audio:") + t.C : QStringLiteral("ytdlp:raw:best");
    if (t.audioMode()) {
        if (kind == BrowserRecipeKind::resolved)
            return QStringLiteral("ytdlp:rawaudio:tarvo-audio")
                   + (t.isYouTubeRecipe() ? QLatin1Char('/') + t.audioRetrySelector() : QString()) + QLatin1Char(':')
                   + t.C;
        const QString s = kind == BrowserRecipeKind::ytdlp && t.isYouTubeRecipe() ? t.audioRetrySelector()
                                                                                  : t.audioSelector();
        return QStringLiteral("ytdlp:rawaudio:") + s + QLatin1Char(':') + t.C;
    }
    if (kind == BrowserRecipeKind::resolved)
        return QStringLiteral("ytdlp:raw:")
               + (envelope.recipe.audioSourceUrls.isEmpty() ? QStringLiteral("tarvo-video")
                                                            : QStringLiteral("tarvo-video+tarvo-audio"))
               + (t.isYouTubeRecipe() ? QLatin1Char('/') + t.videoRetrySelector() : QString());
    if (kind == BrowserRecipeKind::ytdlp && t.isYouTubeRecipe())
        return QStringLiteral("ytdlp:raw:") + t.videoRetrySelector();
    if (kind == BrowserRecipeKind::dash && !envelope.recipe.audioFormatIds.isEmpty())
        return QStringLiteral("ytdlp:raw:") + t.V + QLatin1Char('+') + t.A;
    if (!envelope.recipe.audioFormatIds.isEmpty())
        return QStringLiteral("ytdlp:raw:") + t.videoAudioSelector(t.V);
    if (envelope.recipe.audioLanguage)
        return QStringLiteral("ytdlp:raw:%1+bestaudio[language=%2]/%1+bestaudio").arg(t.V, *envelope.recipe.audioLanguage);
    return QStringLiteral("ytdlp:raw:") + t.V;
}

QString BrowserRecipePlanner::formatSelectorOfKey(const QString& qualityKey)
{
    const QStringList parts = qualityKey.split(QLatin1Char(':'));
    if (parts.size() < 3 || parts[0] != QLatin1String("ytdlp")
        || !(parts[1] == QLatin1String("raw") || parts[1] == QLatin1String("rawaudio")
             || parts[1] == QLatin1String("audio")))
        throw FormatException(QStringLiteral("browser_recipe_not_adaptive"));
    if (parts[1] == QLatin1String("audio"))
        return QStringLiteral("bestaudio[acodec!=none]/best[acodec!=none]");
    return parts[2];
}

QString BrowserRecipePlanner::formatSelector(const BrowserDownloadEnvelope& envelope)
{
    return formatSelectorOfKey(qualityKey(envelope));
}

QString BrowserRecipePlanner::retryFormatSelector(const BrowserDownloadEnvelope& envelope)
{
    const RecipeTerms t{envelope};
    if (!t.isYouTubeRecipe())
        return formatSelector(envelope);
    return t.audioMode() ? t.audioRetrySelector() : t.videoRetrySelector();
}

std::optional<QString> BrowserRecipePlanner::retrySourceUrl(const BrowserDownloadEnvelope& envelope)
{
    const BrowserDownloadRecipe& recipe = envelope.recipe;
    if (recipe.kind != BrowserRecipeKind::resolved || !recipe.pageUrl)
        return std::nullopt;
    const QUrl page(*recipe.pageUrl);
    // The scheme as written: the parser lower-cases it, and only an exact "https" page qualifies.
    if (!recipe.pageUrl->startsWith(QLatin1String("https:")) || !page.userInfo().isEmpty()
        || !isYouTubePageHost(page.host().toLower()))
        return std::nullopt;
    if (auto watch = watchUrlOf(page))
        return watch;
    const auto referer = recipe.header(QStringLiteral("referer"));
    if (!referer)
        return std::nullopt;
    const QUrl refererUrl(*referer, QUrl::StrictMode);
    if (!refererUrl.isValid())
        return std::nullopt;
    return watchUrlOf(refererUrl);
}

std::optional<QString> BrowserRecipePlanner::resolvedInfoJson(const BrowserDownloadEnvelope& envelope)
{
    const BrowserDownloadRecipe& recipe = envelope.recipe;
    if (recipe.kind != BrowserRecipeKind::resolved)
        return std::nullopt;
    const QString unknown = QStringLiteral("unknown");
    QJsonArray formats;
    if (envelope.selection.mode == BrowserSelectionMode::audio) {
        formats.append(formatEntry(QStringLiteral("tarvo-audio"), recipe.sourceUrl,
                                   extensionOf(recipe.mimeType, recipe.sourceUrl, true),
                                   protocolOf(recipe.mimeType, recipe.sourceUrl), QStringLiteral("none"),
                                   recipe.audioCodec.value_or(unknown)));
    } else {
        const bool separateAudio = !recipe.audioSourceUrls.isEmpty();
        formats.append(formatEntry(QStringLiteral("tarvo-video"), recipe.sourceUrl,
                                   extensionOf(recipe.mimeType, recipe.sourceUrl, false),
                                   protocolOf(recipe.mimeType, recipe.sourceUrl), recipe.videoCodec.value_or(unknown),
                                   separateAudio ? QStringLiteral("none") : recipe.audioCodec.value_or(unknown)));
        if (separateAudio) {
            const QString audioUrl = recipe.audioSourceUrls.first();
            const QString audioMime = recipe.audioMimeType.value_or(QString());
            formats.append(formatEntry(QStringLiteral("tarvo-audio"), audioUrl, extensionOf(audioMime, audioUrl, true),
                                       protocolOf(audioMime, audioUrl), QStringLiteral("none"),
                                       recipe.audioCodec.value_or(unknown)));
        }
    }
    // Written by hand: the engine reads these members in this order, and QJsonObject sorts keys.
    QByteArray out = "{\"_type\":\"video\",\"id\":";
    const auto quoted = [](const QString& text) {
        QByteArray encoded = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return encoded.mid(1, encoded.size() - 2);
    };
    out += quoted(envelope.analysisId);
    out += ",\"title\":" + quoted(recipe.title.value_or(QStringLiteral("Tarvo Browser media")));
    out += ",\"extractor\":\"TarvoBrowser\",\"extractor_key\":\"TarvoBrowser\",\"formats\":[";
    for (qsizetype i = 0; i < formats.size(); ++i) {
        const QJsonObject f = formats[i].toObject();
        if (i)
            out += ',';
        out += "{";
        const char* keys[] = {"format_id", "url", "ext", "protocol", "vcodec", "acodec"};
        for (int k = 0; k < 6; ++k) {
            if (k)
                out += ',';
            out += '"';
            out += keys[k];
            out += "\":" + quoted(f.value(QLatin1String(keys[k])).toString());
        }
        out += "}";
    }
    out += "]}";
    return QString::fromUtf8(out);
}

} // namespace tarvo
