/*
 * Turns the JSON of a browser hand-off into a typed envelope, or throws a FormatException carrying
 * a short code at the first rule broken. The inbox entry point checks the outer wrapper and passes
 * the intent and recipe on to fromJson, which reads the selection, the compatibility block and the
 * recipe in that order. Each reader checks its own fields; a last step then compares them with one
 * another, as what a recipe may carry depends on its kind, the selection mode and the schema.
 * Because faults are thrown, a caller never receives a half-filled envelope. The order of the
 * checks decides which code is reported when several things are wrong.
 */
#include "features/browser/domain/entities/browser_download_envelope.h"

#include "core/errors/general_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <cmath>

namespace tarvo {

namespace {

// Being noreturn, it lets a function end in a fault without a return value, and code after a
// failed check can rely on the check having passed.
[[noreturn]] void envelopeFault(const char* code) { throw FormatException(QString::fromLatin1(code)); }

// Any key outside both lists fails the object, so a new field must be added to the caller's list
// before senders may use it. Only presence is tested: a required key whose value is null passes,
// which "trim" and "mimeType" rely on.
bool hasExactKeys(const QJsonObject& object, const QStringList& required, const QStringList& optional = {})
{
    for (const QString& key : required)
        if (!object.contains(key))
            return false;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!required.contains(it.key()) && !optional.contains(it.key()))
            return false;
    return true;
}

bool isNullOrAbsent(const QJsonObject& object, const QString& key)
{
    return !object.contains(key) || object.value(key).isNull();
}

// JSON numbers are doubles; an integer is one without a fraction that a double holds exactly.
std::optional<qint64> integerIn(const QJsonValue& value, qint64 low, qint64 high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range is tested before the cast, because converting a double that does not fit into
    // qint64 is undefined. 5.0 gives 5; 5.5 gives none.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    const auto i = static_cast<qint64>(d);
    if (i < low || i > high)
        return std::nullopt;
    return i;
}

// The first character must be a letter or digit, so a token can begin neither with a dash, which a
// command line could read as an option, nor with a dot.
const QRegularExpression& tokenPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    return pattern;
}

bool isToken(const QJsonValue& value, int maxLength)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    return !text.isEmpty() && text.size() <= maxLength && tokenPattern().match(text).hasMatch();
}

// Absent, null or a token; throws `code` otherwise.
std::optional<QString> optionalToken(const QJsonObject& object, const QString& key, int maxLength, const char* code)
{
    // A missing key and null both mean "not given". Empty text does not: it is no token and ends
    // in the fault.
    if (isNullOrAbsent(object, key))
        return std::nullopt;
    if (!isToken(object.value(key), maxLength))
        envelopeFault(code);
    return object.value(key).toString();
}

bool matchesId(const QJsonValue& value, const QString& prefix)
{
    if (!value.isString())
        return false;
    // The prefix is escaped so that it is matched literally. With "opt" the pattern takes "opt_"
    // followed by 24 lower-case hexadecimal digits; upper-case digits fail.
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(prefix)
                                     + QStringLiteral("_[0-9a-f]{24}$"));
    return pattern.match(value.toString()).hasMatch();
}

// Beyond being a strict http or https address with a host, the text may hold no user name or
// password and no fragment, so an address ending in "#t=10" is refused.
bool isWebUrlText(const QString& text, int maxLength)
{
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()
           && url.userInfo().isEmpty() && !url.hasFragment();
}

bool isWebUrl(const QJsonValue& value, int maxLength)
{
    return value.isString() && isWebUrlText(value.toString(), maxLength);
}

// Header values must not contain these characters, since a line break would end the header line
// and start another.
bool hasLineBreakOrNul(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

std::optional<QString> optionalDisplayText(const QJsonObject& object, const QString& key, int maxLength,
                                           const char* code)
{
    if (isNullOrAbsent(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (!value.isString())
        envelopeFault(code);
    // The length is measured after trimming, and the trimmed text is what gets stored. Text of
    // blanks alone is a fault and not the same as an absent field.
    const QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty() || trimmed.size() > maxLength || hasLineBreakOrNul(trimmed))
        envelopeFault(code);
    return trimmed;
}

// Takes a bare type such as "video/mp4", each side at most 63 characters; parameters after a
// semicolon do not match. Empty text counts as valid.
bool isMimeType(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]{0,62}/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]{0,62}$"));
    return text.isEmpty() || (text.size() <= 128 && pattern.match(text).hasMatch());
}

// An array of distinct tokens; null reads as empty when `nullIsEmpty`.
QStringList tokenArray(const QJsonValue& value, int maxCount, int maxLength, bool nullIsEmpty, const char* code)
{
    // Without nullIsEmpty, a missing key arrives as undefined and fails the array test below, so
    // the field is then mandatory, though it may be an empty array.
    if (nullIsEmpty && (value.isNull() || value.isUndefined()))
        return {};
    if (!value.isArray() || value.toArray().size() > maxCount)
        envelopeFault(code);
    QStringList out;
    for (const QJsonValue& entry : value.toArray()) {
        // A repeated entry is a fault and is not silently dropped; the comparison is
        // case-sensitive.
        if (!isToken(entry, maxLength) || out.contains(entry.toString()))
            envelopeFault(code);
        out.append(entry.toString());
    }
    return out;
}

// The names are in lower case because parseHeaders lower-cases a name before looking it up. One
// that is not listed, such as "cookie" or "authorization", makes the whole recipe fail.
const QStringList& allowedHeaderNames()
{
    static const QStringList names{
        QStringLiteral("accept"),           QStringLiteral("accept-language"),
        QStringLiteral("cache-control"),    QStringLiteral("content-type"),
        QStringLiteral("dnt"),              QStringLiteral("origin"),
        QStringLiteral("pragma"),           QStringLiteral("priority"),
        QStringLiteral("referer"),          QStringLiteral("sec-ch-ua"),
        QStringLiteral("sec-ch-ua-mobile"), QStringLiteral("sec-ch-ua-platform"),
        QStringLiteral("sec-fetch-dest"),   QStringLiteral("sec-fetch-mode"),
        QStringLiteral("sec-fetch-site"),   QStringLiteral("sec-fetch-user"),
        QStringLiteral("upgrade-insecure-requests"), QStringLiteral("user-agent"),
        QStringLiteral("x-requested-with")};
    return names;
}

BrowserHeaderList parseHeaders(const QJsonValue& value)
{
    constexpr int kLimit = 16384;
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isObject())
        envelopeFault("recipe_headers_invalid");
    const QJsonObject object = value.toObject();
    if (object.size() > 32)
        envelopeFault("recipe_headers_invalid");
    BrowserHeaderList out;
    qint64 total = 0;
    // QJsonObject orders its keys; the stored map follows that order.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString name = it.key().toLower();
        if (!allowedHeaderNames().contains(name))
            envelopeFault("recipe_headers_invalid");
        // JSON keys differ by case while header names do not: "Referer" and "referer" can both be
        // in the object but would become the same header.
        for (const auto& seen : out)
            if (seen.first == name)
                envelopeFault("recipe_headers_invalid");
        if (!it.value().isString())
            envelopeFault("recipe_headers_invalid");
        const QString headerValue = it.value().toString();
        const qint64 bytes = headerValue.toUtf8().size();
        if (headerValue.isEmpty() || bytes > kLimit || hasLineBreakOrNul(headerValue))
            envelopeFault("recipe_headers_invalid");
        // Names count towards the limit as well, in UTF-8 bytes. A "referer" value of 16384 bytes
        // passes the check on its own, yet with the 7 bytes of its name the total is 16391 and it
        // fails.
        total += name.toUtf8().size() + bytes;
        if (total > kLimit)
            envelopeFault("recipe_headers_invalid");
        out.append({name, headerValue});
    }
    return out;
}

// The added dot keeps the match on label borders: "m.youtube.com" lies under "youtube.com",
// "notyoutube.com" does not. The comparison is case-sensitive, so callers lower-case the host
// first.
bool hostIsOrUnder(const QString& host, const QString& domain)
{
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

// The names are matched with their case and must agree with those browserRecipeKindName gives; a
// new kind needs an entry in both.
BrowserRecipeKind parseKind(const QJsonValue& value)
{
    static const QList<std::pair<const char*, BrowserRecipeKind>> kinds{
        {"direct", BrowserRecipeKind::direct}, {"hls", BrowserRecipeKind::hls},
        {"dash", BrowserRecipeKind::dash},     {"f4m", BrowserRecipeKind::f4m},
        {"ytdlp", BrowserRecipeKind::ytdlp},   {"resolved", BrowserRecipeKind::resolved}};
    if (value.isString())
        for (const auto& [name, kind] : kinds)
            if (value.toString() == QLatin1String(name))
                return kind;
    // Reached by a value that is no string as well as by an unknown name.
    envelopeFault("recipe_invalid");
}

} // namespace

QString browserRecipeKindName(BrowserRecipeKind kind)
{
    switch (kind) {
    case BrowserRecipeKind::direct: return QStringLiteral("direct");
    case BrowserRecipeKind::hls: return QStringLiteral("hls");
    case BrowserRecipeKind::dash: return QStringLiteral("dash");
    case BrowserRecipeKind::f4m: return QStringLiteral("f4m");
    case BrowserRecipeKind::ytdlp: return QStringLiteral("ytdlp");
    case BrowserRecipeKind::resolved: return QStringLiteral("resolved");
    }
    return {};
}

bool isYouTubePageHost(const QString& lowerHost) { return hostIsOrUnder(lowerHost, QStringLiteral("youtube.com")); }

// The short-link host is matched exactly, without subdomains, and is left out of
// isYouTubePageHost.
bool isYouTubeHost(const QString& lowerHost)
{
    return isYouTubePageHost(lowerHost) || lowerHost == QLatin1String("youtu.be");
}

// The name must be passed in lower case, as parseHeaders stores it. It also refuses repeated
// names, so for a parsed recipe the first match is the only one.
std::optional<QString> BrowserDownloadRecipe::header(const QString& lowerName) const
{
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return std::nullopt;
}

namespace {

// The selection of the intent: video or audio, the container, the operation, the codecs and the
// trim; the audio options it names go to audioOptionIds.
BrowserDownloadSelection readEnvelopeSelection(const QJsonObject& intent, QStringList& audioOptionIds)
{
    BrowserDownloadSelection chosen;
    const QJsonValue selectionValue = intent.value(QStringLiteral("selection"));
    // toObject gives an empty object for any other type, so the isObject test below is what tells
    // a wrong type apart.
    const QJsonObject selection = selectionValue.toObject();
    if (!selectionValue.isObject()
        || !hasExactKeys(selection,
                         {QStringLiteral("mode"), QStringLiteral("audioOptionIds"), QStringLiteral("container"),
                          QStringLiteral("operation"), QStringLiteral("trim")},
                         {QStringLiteral("videoOptionId"), QStringLiteral("targetVideoCodec"),
                          QStringLiteral("targetAudioCodec")}))
        envelopeFault("selection_shape_invalid");
    const QJsonValue mode = selection.value(QStringLiteral("mode"));
    if (mode == QJsonValue(QStringLiteral("video")))
        chosen.mode = BrowserSelectionMode::video;
    else if (mode == QJsonValue(QStringLiteral("audio")))
        chosen.mode = BrowserSelectionMode::audio;
    else
        envelopeFault("selection_policy_invalid");
    // The mode and the video option must agree: video needs an id of the "opt" form, audio must
    // leave it out or null.
    if (chosen.mode == BrowserSelectionMode::video) {
        if (!matchesId(selection.value(QStringLiteral("videoOptionId")), QStringLiteral("opt")))
            envelopeFault("selection_policy_invalid");
    } else if (!isNullOrAbsent(selection, QStringLiteral("videoOptionId"))) {
        envelopeFault("selection_policy_invalid");
    }
    const QJsonValue container = selection.value(QStringLiteral("container"));
    static const QStringList containers{QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm"),
                                        QStringLiteral("mp3"), QStringLiteral("m4a")};
    // The container is checked against one list for both modes; nothing here ties an audio
    // selection to an audio container.
    if (!isToken(container, 16) || !containers.contains(container.toString()))
        envelopeFault("selection_policy_invalid");
    chosen.container = container.toString();
    const QJsonValue operation = selection.value(QStringLiteral("operation"));
    if (operation == QJsonValue(QStringLiteral("remux")))
        chosen.operation = BrowserDownloadOperation::remux;
    else if (operation == QJsonValue(QStringLiteral("transcode")))
        chosen.operation = BrowserDownloadOperation::transcode;
    else
        envelopeFault("selection_policy_invalid");
    chosen.targetVideoCodec =
        optionalToken(selection, QStringLiteral("targetVideoCodec"), 80, "selection_policy_invalid");
    chosen.targetAudioCodec =
        optionalToken(selection, QStringLiteral("targetAudioCodec"), 80, "selection_policy_invalid");
    // These ids are not kept in the envelope. They go back to the caller, which needs them to
    // check that the recipe brings audio when the intent asked for it.
    audioOptionIds =
        tokenArray(selection.value(QStringLiteral("audioOptionIds")), 16, 80, false, "audio_options_invalid");
    const QJsonValue trimValue = selection.value(QStringLiteral("trim"));
    // The key itself is mandatory, and null is how a sender says that nothing is trimmed.
    if (!trimValue.isNull()) {
        const QJsonObject trim = trimValue.toObject();
        if (!trimValue.isObject()
            || !hasExactKeys(trim, {QStringLiteral("startMs"), QStringLiteral("endMs"), QStringLiteral("accuracy")}))
            envelopeFault("trim_invalid");
        const auto start = integerIn(trim.value(QStringLiteral("startMs")), 0, 604800000);
        const auto end = integerIn(trim.value(QStringLiteral("endMs")), 1, 604800000);
        // The end must lie after the start: 0 to 1 is the shortest range accepted, and 5000 to
        // 5000 is a fault. Both stop at 604800000 ms, which is seven days.
        if (!start || !end || *end <= *start)
            envelopeFault("trim_invalid");
        const QJsonValue accuracy = trim.value(QStringLiteral("accuracy"));
        BrowserDownloadTrim parsed{.startMs = *start, .endMs = *end};
        if (accuracy == QJsonValue(QStringLiteral("fast")))
            parsed.accuracy = BrowserTrimAccuracy::fast;
        else if (accuracy == QJsonValue(QStringLiteral("exact")))
            parsed.accuracy = BrowserTrimAccuracy::exact;
        else
            envelopeFault("trim_invalid");
        chosen.trim = parsed;
    }
    return chosen;
}

// The recipe's schema from the intent's compatibility block (checked against the recipe's kind
// later); the downloader capabilities it requires go to capabilities.
int readEnvelopeCompatibility(const QJsonObject& intent, QStringList& capabilities)
{
    const QJsonValue compatibilityValue = intent.value(QStringLiteral("recipeCompatibility"));
    const QJsonObject compatibility = compatibilityValue.toObject();
    if (!compatibilityValue.isObject()
        || !hasExactKeys(compatibility, {QStringLiteral("recipeSchema"), QStringLiteral("analyzerId"),
                                         QStringLiteral("analyzerVersion"),
                                         QStringLiteral("requiredDownloaderCapabilities")}))
        envelopeFault("recipe_compatibility_invalid");
    const auto recipeSchema = integerIn(compatibility.value(QStringLiteral("recipeSchema")), 1, 2);
    // Differs from a token in taking "+" where a token takes "_": "1.4.0+7" passes, "1.4_0" does
    // not.
    static const QRegularExpression versionPattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.+-]*$"));
    const QJsonValue analyzerVersion = compatibility.value(QStringLiteral("analyzerVersion"));
    if (!recipeSchema || !isToken(compatibility.value(QStringLiteral("analyzerId")), 128) || !analyzerVersion.isString()
        || analyzerVersion.toString().size() > 64 || !versionPattern.match(analyzerVersion.toString()).hasMatch())
        envelopeFault("recipe_compatibility_invalid");
    // The list is only checked for form and handed on; whether the downloader has these
    // capabilities is not decided here.
    capabilities =
        tokenArray(compatibility.value(QStringLiteral("requiredDownloaderCapabilities")), 32, 128, false,
                   "recipe_compatibility_invalid");
    return *recipeSchema;
}

// The recipe's fields, each checked on its own; the mime type is read after the checks of its kind.
BrowserDownloadRecipe readEnvelopeRecipe(const QJsonObject& recipe)
{
    BrowserDownloadRecipe r;
    // The headers are read before the kind, so a recipe with both wrong reports the headers.
    r.headers = parseHeaders(recipe.value(QStringLiteral("headers")));
    r.kind = parseKind(recipe.value(QStringLiteral("kind")));
    r.videoFormatId = optionalToken(recipe, QStringLiteral("videoFormatId"), 80, "recipe_format_invalid");
    r.audioFormatIds = tokenArray(recipe.value(QStringLiteral("audioFormatIds")), 4, 80, true, "recipe_format_invalid");
    r.audioLanguage = optionalToken(recipe, QStringLiteral("audioLanguage"), 80, "recipe_format_invalid");
    const QJsonValue audioSources = recipe.value(QStringLiteral("audioSourceUrls"));
    if (!audioSources.isNull() && !audioSources.isUndefined()) {
        // Up to four distinct addresses pass this point, but checkEnvelopeRecipeKind later allows
        // one at most, and that only for the resolved kind.
        if (!audioSources.isArray() || audioSources.toArray().size() > 4)
            envelopeFault("recipe_format_invalid");
        for (const QJsonValue& entry : audioSources.toArray()) {
            if (!isWebUrl(entry, 16384) || r.audioSourceUrls.contains(entry.toString()))
                envelopeFault("recipe_format_invalid");
            r.audioSourceUrls.append(entry.toString());
        }
    }
    r.videoCodec = optionalToken(recipe, QStringLiteral("videoCodec"), 80, "recipe_format_invalid");
    r.audioCodec = optionalToken(recipe, QStringLiteral("audioCodec"), 80, "recipe_format_invalid");
    if (!isNullOrAbsent(recipe, QStringLiteral("audioMimeType"))) {
        const QJsonValue value = recipe.value(QStringLiteral("audioMimeType"));
        // Empty text passes the MIME rule as it is.
        if (!value.isString() || (!value.toString().isEmpty() && !isMimeType(value.toString())))
            envelopeFault("recipe_invalid");
        // Empty text is stored as a value, not as none, so the rules by kind treat the field as
        // present.
        r.audioMimeType = value.toString();
    }
    r.title = optionalDisplayText(recipe, QStringLiteral("title"), 512, "recipe_invalid");
    r.qualityLabel = optionalDisplayText(recipe, QStringLiteral("qualityLabel"), 80, "recipe_invalid");
    // The source address is the one address a recipe cannot do without; null or empty text is a
    // fault, unlike for the page below.
    if (!isWebUrl(recipe.value(QStringLiteral("sourceUrl")), 16384))
        envelopeFault("recipe_invalid");
    r.sourceUrl = recipe.value(QStringLiteral("sourceUrl")).toString();
    const QJsonValue page = recipe.value(QStringLiteral("pageUrl"));
    // Null, a missing key and empty text all leave the page unset. Any other value must be a web
    // address, with half the length limit of the source.
    if (!page.isNull() && !page.isUndefined() && !(page.isString() && page.toString().isEmpty())) {
        if (!isWebUrl(page, 8192))
            envelopeFault("recipe_page_invalid");
        r.pageUrl = page.toString();
    }
    return r;
}

// What each kind of recipe allows of the fields beside it.
void checkEnvelopeRecipeKind(const BrowserDownloadRecipe& r, const BrowserDownloadSelection& selection, int recipeSchema,
                             const QStringList& audioOptionIds)
{
    const bool video = selection.mode == BrowserSelectionMode::video;
    // The adaptive kinds are those that name their streams by format id; the rest, direct, hls and
    // f4m, are described by the source address alone.
    const bool adaptive = r.kind == BrowserRecipeKind::ytdlp || r.kind == BrowserRecipeKind::dash
                          || r.kind == BrowserRecipeKind::resolved;
    // A recipe found on a YouTube page must be of the ytdlp or resolved kind; a direct or hls one
    // is refused there whatever its source.
    if (r.pageUrl && isYouTubeHost(QUrl(*r.pageUrl).host().toLower()) && r.kind != BrowserRecipeKind::ytdlp
        && r.kind != BrowserRecipeKind::resolved)
        envelopeFault("recipe_invalid");
    // The schema follows from the kind, so an hls recipe that claims schema 2 fails just as a dash
    // recipe with schema 1 does.
    if (recipeSchema != (adaptive ? 2 : 1))
        envelopeFault("recipe_compatibility_invalid");
    if (r.kind == BrowserRecipeKind::ytdlp) {
        // This kind may carry no request headers at all, not even those on the allowed list.
        if (!r.headers.isEmpty())
            envelopeFault("recipe_headers_invalid");
        const QUrl source(r.sourceUrl);
        const QString host = source.host().toLower();
        // Only https sources on YouTube, Instagram or Facebook hosts are taken for this kind,
        // which is stricter than the general address rule that also lets http through.
        if (source.scheme() != QLatin1String("https")
            || !(isYouTubeHost(host) || hostIsOrUnder(host, QStringLiteral("instagram.com"))
                 || hostIsOrUnder(host, QStringLiteral("facebook.com"))))
            envelopeFault("recipe_invalid");
    }
    // An audio download must name at least one audio format and no video format.
    if (adaptive && !video && (r.videoFormatId || r.audioFormatIds.isEmpty()))
        envelopeFault("recipe_format_invalid");
    // A video download must name its video format. If the intent chose audio options, the recipe
    // must also give an audio format or a language: one option with neither is a fault, while an
    // empty option list lets a video without sound through.
    if (adaptive && video
        && (!r.videoFormatId || (!audioOptionIds.isEmpty() && r.audioFormatIds.isEmpty() && !r.audioLanguage)))
        envelopeFault("recipe_format_invalid");
    if ((r.kind == BrowserRecipeKind::ytdlp || r.kind == BrowserRecipeKind::dash)
        && (!r.audioSourceUrls.isEmpty() || r.videoCodec || r.audioCodec || r.audioMimeType))
        envelopeFault("recipe_format_invalid");
    // The separate audio address, its single format id and its MIME type come together or not at
    // all. One address with one format and a MIME type passes; one address with two formats fails,
    // and so does a MIME type without an address.
    if (r.kind == BrowserRecipeKind::resolved
        && (r.audioSourceUrls.size() > 1 || (r.audioSourceUrls.size() == 1 && r.audioFormatIds.size() != 1)
            || r.audioMimeType.has_value() != (r.audioSourceUrls.size() == 1)))
        envelopeFault("recipe_format_invalid");
    // The title, quality label, headers and page are not in this list, so these kinds may still
    // carry them.
    if (!adaptive
        && (r.videoFormatId || r.audioLanguage || r.videoCodec || r.audioCodec || r.audioMimeType
            || !r.audioFormatIds.isEmpty() || !r.audioSourceUrls.isEmpty()))
        envelopeFault("recipe_format_invalid");
}

} // namespace

BrowserDownloadEnvelope BrowserDownloadEnvelope::fromJson(const QJsonObject& json, int handoffVersion,
                                                          std::optional<qint64> encodedBytes)
{
    // A byte count given by the caller replaces measuring; otherwise the size is that of the
    // object written as compact JSON, which can differ from the text it was read from.
    const qint64 size =
        encodedBytes ? *encodedBytes : QJsonDocument(json).toJson(QJsonDocument::Compact).size();
    if (size < 1 || size > kMaxEncodedBytes)
        envelopeFault("envelope_size_invalid");
    if (!hasExactKeys(json, {QStringLiteral("intent"), QStringLiteral("recipe")}))
        envelopeFault("envelope_shape_invalid");

    BrowserDownloadEnvelope envelope;
    envelope.handoffVersion = handoffVersion;

    // The intent.
    const QJsonValue intentValue = json.value(QStringLiteral("intent"));
    const QJsonObject intent = intentValue.toObject();
    if (!intentValue.isObject()
        || !hasExactKeys(intent, {QStringLiteral("schemaVersion"), QStringLiteral("type"), QStringLiteral("intentId"),
                                  QStringLiteral("analysisId"), QStringLiteral("candidateId"),
                                  QStringLiteral("catalogRevision"), QStringLiteral("selection"),
                                  QStringLiteral("recipeCompatibility"), QStringLiteral("userGestureId")}))
        envelopeFault("intent_shape_invalid");
    // integerIn gives none for a bad value, and none compares unequal to 1, so a missing or
    // fractional schema version fails here too. The revision is tested only for being in range.
    if (integerIn(intent.value(QStringLiteral("schemaVersion")), 1, 1) != 1
        || intent.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("DownloadIntent"))
        || !matchesId(intent.value(QStringLiteral("intentId")), QStringLiteral("intent"))
        || !matchesId(intent.value(QStringLiteral("analysisId")), QStringLiteral("analysis"))
        || !matchesId(intent.value(QStringLiteral("candidateId")), QStringLiteral("candidate"))
        || !matchesId(intent.value(QStringLiteral("userGestureId")), QStringLiteral("gesture"))
        || !integerIn(intent.value(QStringLiteral("catalogRevision")), 1, 1000000))
        envelopeFault("intent_identity_invalid");
    // Of the identifiers just checked only these two are kept; the candidate, the gesture and the
    // revision are validated and then dropped.
    envelope.intentId = intent.value(QStringLiteral("intentId")).toString();
    envelope.analysisId = intent.value(QStringLiteral("analysisId")).toString();

    // Filled by the selection reader and used once, when the recipe is compared with the
    // selection.
    QStringList audioOptionIds;
    envelope.selection = readEnvelopeSelection(intent, audioOptionIds);
    const int recipeSchema = readEnvelopeCompatibility(intent, envelope.requiredDownloaderCapabilities);

    const QJsonValue recipeValue = json.value(QStringLiteral("recipe"));
    const QJsonObject recipe = recipeValue.toObject();
    if (!recipeValue.isObject()
        || !hasExactKeys(recipe, {QStringLiteral("kind"), QStringLiteral("sourceUrl"), QStringLiteral("mimeType")},
                         {QStringLiteral("pageUrl"), QStringLiteral("headers"), QStringLiteral("videoFormatId"),
                          QStringLiteral("audioFormatIds"), QStringLiteral("audioSourceUrls"),
                          QStringLiteral("audioLanguage"), QStringLiteral("videoCodec"), QStringLiteral("audioCodec"),
                          QStringLiteral("audioMimeType"), QStringLiteral("title"), QStringLiteral("qualityLabel")}))
        envelopeFault("recipe_shape_invalid");
    envelope.recipe = readEnvelopeRecipe(recipe);
    // This needs the selection, the schema and the whole recipe, so it must come after all three
    // readers.
    checkEnvelopeRecipeKind(envelope.recipe, envelope.selection, recipeSchema, audioOptionIds);

    const QJsonValue mime = recipe.value(QStringLiteral("mimeType"));
    // Null leaves the recipe's field as it was; empty text is accepted and stored.
    if (!mime.isNull()) {
        if (!mime.isString() || !isMimeType(mime.toString()))
            envelopeFault("recipe_invalid");
        envelope.recipe.mimeType = mime.toString();
    }
    return envelope;
}

BrowserDownloadEnvelope BrowserDownloadEnvelope::fromInboxJson(const QJsonObject& request, const QString& handoffId)
{
    // The optional keys are merely permitted in the wrapper: their values are neither checked here
    // nor copied into the envelope.
    if (!hasExactKeys(request, {QStringLiteral("v"), QStringLiteral("id"), QStringLiteral("intent"), QStringLiteral("recipe")},
                      {QStringLiteral("cookies"), QStringLiteral("sensitiveHeaders"),
                       QStringLiteral("requestHeaderScopes"), QStringLiteral("_ack"),
                       QStringLiteral("_acceptBeforeEpochMs")}))
        envelopeFault("handoff_shape_invalid");
    const auto version = integerIn(request.value(QStringLiteral("v")), 2, 3);
    if (!version)
        envelopeFault("handoff_version_invalid");
    // The id inside the request must equal the one the caller expects, so a request stored under
    // another id is refused. A value that is no string never matches.
    if (request.value(QStringLiteral("id")) != QJsonValue(handoffId))
        envelopeFault("handoff_identity_invalid");
    // Only the two inner objects are passed on, because fromJson refuses any further key. With no
    // byte count given, the size limit applies to these two alone, without cookies or other
    // wrapper fields.
    return fromJson(QJsonObject{{QStringLiteral("intent"), request.value(QStringLiteral("intent"))},
                                {QStringLiteral("recipe"), request.value(QStringLiteral("recipe"))}},
                    int(*version));
}

} // namespace tarvo
