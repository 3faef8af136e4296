/*
 * Picks a readable title for a download by trying sources from most to least specific: the site's
 * title, the description, then a phrase built from the uploader, the platform or the upload date.
 * Each text is cleaned first, and the later tests rely on that cleaned form. A Facebook title that
 * is a counter followed by the post text is caught before the ordinary title test, which would
 * accept it. The last fallback is the bare media kind, so a result is guaranteed.
 */
#include "features/downloads/domain/rules/download_output_metadata_policy.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace tarvo {

namespace {

// Returns one line of text with single spaces, or nullopt when no visible text is left; callers
// can therefore treat a present value as non-empty.
std::optional<QString> clean(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t]+"));
    static const QRegularExpression spaces(QStringLiteral("\\s{2,}"));
    static const QRegularExpression invisible(QStringLiteral("[\\x{200B}-\\x{200F}\\x{2060}\\x{FEFF}]"));
    QString cleaned = *text;
    // Breaks become spaces before runs of spaces are collapsed, so "A", a line feed, a space and
    // "B" end up as "A B" with one space.
    cleaned.replace(breaks, QStringLiteral(" "));
    cleaned.replace(spaces, QStringLiteral(" "));
    cleaned = cleaned.trimmed();
    // Zero-width characters are removed only in a copy, to see whether anything visible remains.
    // The returned text keeps them, since some scripts and emoji need joiners.
    if (cleaned.isEmpty() || QString(cleaned).remove(invisible).trimmed().isEmpty())
        return std::nullopt;
    return cleaned;
}

QString kindWord(MediaType type)
{
    switch (type) {
    case MediaType::video: return QStringLiteral("Video");
    case MediaType::audio: return QStringLiteral("Audio");
    case MediaType::image: return QStringLiteral("Image");
    case MediaType::subtitle: return QStringLiteral("Subtitle");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("Video");
}

QString platformLabel(const QString& platform)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("dailymotion"), QStringLiteral("Dailymotion")},
        {QStringLiteral("facebook"), QStringLiteral("Facebook")},
        {QStringLiteral("instagram"), QStringLiteral("Instagram")},
        {QStringLiteral("pinterest"), QStringLiteral("Pinterest")},
        {QStringLiteral("reddit"), QStringLiteral("Reddit")},
        {QStringLiteral("soundcloud"), QStringLiteral("SoundCloud")},
        {QStringLiteral("tiktok"), QStringLiteral("TikTok")},
        {QStringLiteral("twitter"), QStringLiteral("Twitter")},
        {QStringLiteral("vimeo"), QStringLiteral("Vimeo")},
        {QStringLiteral("youtube"), QStringLiteral("YouTube")},
    };
    if (const auto it = labels.constFind(platform.toLower()); it != labels.constEnd())
        return *it;
    // A platform without an entry just gets its first letter raised: "bilibili" becomes
    // "Bilibili".
    return platform.left(1).toUpper() + platform.mid(1);
}

bool onlyHashtags(const QString& text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList pieces = text.split(whitespace, Qt::SkipEmptyParts);
    // Text without any pieces does not count as hashtags. "#fun #cats" gives true, "#fun day"
    // gives false.
    if (pieces.isEmpty())
        return false;
    for (const QString& piece : pieces)
        if (!piece.startsWith(QLatin1Char('#')))
            return false;
    return true;
}

// Cut by code points, so a surrogate pair is never split.
QString shorten(const QString& text)
{
    const QList<uint> codePoints = text.toUcs4();
    // The limit counts code points, not UTF-16 units, so 200 emoji pass uncut.
    if (codePoints.size() <= 200)
        return text;
    // 197 code points plus three dots make exactly 200.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), 197) + QStringLiteral("...");
}

// True when the title is a counter followed by the description. Example: "12K views | Sunny day at
// the lake" with description "Sunny day at the lake" is found at 12, and the part before it
// contains "views". Descriptions under 8 units are refused, as so short a text could turn up in a
// title by chance.
bool isFacebookEngagementTitle(const std::optional<QString>& platform, const std::optional<QString>& title,
                               const std::optional<QString>& description)
{
    if (!platform || platform->compare(QStringLiteral("facebook"), Qt::CaseInsensitive) != 0 || !title || !description
        || description->size() < 8)
        return false;
    const qsizetype at = title->indexOf(*description);
    // -1 means the description is not in the title, and 0 means nothing stands before it to hold a
    // counter.
    if (at < 1)
        return false;
    static const QRegularExpression counter(QStringLiteral("\\b(views?|reactions?|comments?|likes?)\\b"));
    // The pattern is lower case, so the prefix is lowered first. Only the prefix is searched; the
    // word "likes" in the post itself must not count.
    return counter.match(title->left(at).toLower()).hasMatch();
}

} // namespace

// Also true for missing or blank text, so callers may pass an optional as it is.
bool DownloadOutputMetadataPolicy::isGenericTitle(const std::optional<QString>& text)
{
    const std::optional<QString> cleaned = clean(text);
    if (!cleaned)
        return true;
    static const QSet<QString> generic{QStringLiteral("download"), QStringLiteral("image"),
                                       QStringLiteral("media"),    QStringLiteral("post"),
                                       QStringLiteral("untitled"), QStringLiteral("video")};
    // The whole text must equal the word: "Video" is generic, "Video tour" is not.
    if (generic.contains(cleaned->toLower()))
        return true;
    // An opaque storage key or file id: long, mixed case, and digits or separators.
    static const QRegularExpression extension(QStringLiteral("\\.[a-z0-9]{1,8}$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression opaque(QStringLiteral("^[A-Za-z0-9_-]{40,}$"));
    QString stem = *cleaned;
    // The extension goes first because the opaque pattern allows no dot; otherwise a file id
    // ending in ".mp4" would pass as a real title.
    stem.remove(extension);
    if (!opaque.match(stem).hasMatch())
        return false;
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    static const QRegularExpression lower(QStringLiteral("[a-z]"));
    static const QRegularExpression other(QStringLiteral("[0-9_-]"));
    // All three kinds of character are required, so a long single word in lower case is still
    // accepted as a title.
    return stem.contains(upper) && stem.contains(lower) && stem.contains(other);
}

QString DownloadOutputMetadataPolicy::resolveTitle(MediaType mediaType, const QString& platform,
                                                   const std::optional<QString>& title,
                                                   const std::optional<QString>& description,
                                                   const std::optional<QDateTime>& uploadDate,
                                                   const std::optional<QString>& uploader)
{
    const std::optional<QString> cleanTitle = clean(title);
    const std::optional<QString> cleanDescription = clean(description);
    // The platform name is cleaned like the texts: an extractor name read with a stray space or line break
    // still names Facebook.
    const std::optional<QString> cleanPlatform = clean(platform);
    // Must come before the title test: a counter title is not generic and would be returned there.
    if (isFacebookEngagementTitle(cleanPlatform, cleanTitle, cleanDescription))
        return shorten(*cleanDescription);
    // The title is returned at full length; only descriptions are shortened.
    if (cleanTitle && !isGenericTitle(cleanTitle))
        return *cleanTitle;
    if (cleanDescription && !isGenericTitle(cleanDescription) && !onlyHashtags(*cleanDescription))
        return shorten(*cleanDescription);
    const QString kind = kindWord(mediaType);
    if (const auto by = clean(uploader))
        return kind + QStringLiteral(" by ") + *by;
    if (cleanPlatform && cleanPlatform->toLower() != QStringLiteral("unknown"))
        return platformLabel(*cleanPlatform) + QLatin1Char(' ') + kind.toLower();
    if (uploadDate && uploadDate->isValid()) {
        const QDate d = uploadDate->date();
        // Zero padding keeps the width fixed: a video from 5 March 2024 gives "Video 2024-03-05".
        return kind + QStringLiteral(" %1-%2-%3")
                          .arg(d.year(), 4, 10, QLatin1Char('0'))
                          .arg(d.month(), 2, 10, QLatin1Char('0'))
                          .arg(d.day(), 2, 10, QLatin1Char('0'));
    }
    return kind;
}

} // namespace tarvo
