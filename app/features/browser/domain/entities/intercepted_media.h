#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tarvo {

// Where a page's script saw a media item.
enum class InterceptionSource { performance, fetch, xhr, dom, mediaSource, structured };
// What an item is.
enum class MediaCategory { video, audio, hlsStream, dashStream, streamSegment, unknown };

QString interceptionSourceName(InterceptionSource source);
QString mediaCategoryName(MediaCategory category);

// A media request, element or declaration the page's interceptor reported. Two items are the same
// when their deduplication keys are: the address without port, user, fragment and every query
// parameter but the few that pick another rendition.
struct InterceptedMedia {
    QString url;
    std::optional<QString> mimeType;
    std::optional<qint64> size;
    InterceptionSource source = InterceptionSource::performance;
    MediaCategory category = MediaCategory::unknown;
    QString domain;
    std::optional<QString> filename;
    std::optional<bool> supportsRanges;
    std::optional<QString> pageTitle;
    std::optional<QString> pageUrl;
    std::optional<QString> pageThumb;
    QDateTime detectedAt;
    bool isPrimary = false;
    bool isDecorative = false;
    std::optional<double> duration;

    QString deduplicationKey() const;
    bool operator==(const InterceptedMedia& other) const { return deduplicationKey() == other.deduplicationKey(); }
    // Every field equal: what decides whether a refined copy is published.
    bool sameContent(const InterceptedMedia& other) const;

    // One item of an interceptor batch (a JSON object, or text holding one); none for a message
    // to ignore: a segment, no address, or a member of the wrong type.
    static std::optional<InterceptedMedia> fromMessage(const QJsonValue& message, const QDateTime& now);
    // The type a batch item declares (its "type" member), empty when it is no object.
    static QString messageType(const QJsonValue& message);
    // Whether the item says the page declared it as its own.
    static bool messageIsPrimary(const QJsonValue& message);

    static std::optional<double> parseDeclaredDuration(const std::optional<QString>& text);
    static std::optional<QString> extractFilename(const QString& url);
    static QString extractDomain(const QString& url);
    static QString deduplicationKeyOf(const QString& url);
};

inline size_t qHash(const InterceptedMedia& media, size_t seed = 0) { return qHash(media.deduplicationKey(), seed); }

// What a HEAD request told of an item.
struct HeadProbeResult {
    std::optional<qint64> contentLength;
    std::optional<QString> contentType;
    bool acceptsRanges = false;
    bool operator==(const HeadProbeResult&) const = default;
};

// Where an address leads once the probe has followed its redirects, each hop judged for the page.
struct HeadProbeLanding {
    // The last address reached (the address itself when nothing redirected).
    QString url;
    // A hop led where the page may not reach, or to no web address: nothing of it may be fetched.
    bool refused = false;
    // The answer at the end; none when the server gave none or the address was not probed.
    std::optional<HeadProbeResult> answer;
};

// The item refined by a probe's answer: its type and size from the server, its category sharpened.
InterceptedMedia enrichedWithProbe(const InterceptedMedia& media, const HeadProbeResult& probe);
MediaCategory refineMediaCategory(MediaCategory category, const std::optional<QString>& contentType);

} // namespace tarvo
