/*
 * Turns one offered quality into a JSON object and back, into a readable text, and into a hash.
 * The four functions cover the same thirteen fields as the struct, so a field added there has to
 * be added in each of them. Equality needs no such care, since it is defaulted in the struct.
 */
#include "features/settings/domain/entities/quality.h"

#include "core/utils/json_fields.h"
#include "core/utils/text_form.h"
#include "core/utils/value_hash.h"

namespace tarvo {

QJsonObject Quality::toJson() const
{
    // These keys are the stored form and must match the ones fromJson reads, letter for letter.
    // The media type goes out as its stored name, not as a number, so reordering the enumeration
    // does not change saved objects.
    return QJsonObject{
        {QStringLiteral("qualityText"), qualityText},
        {QStringLiteral("size"), size},
        {QStringLiteral("encryptedUrl"), encryptedUrl},
        {QStringLiteral("mediaType"), toDbString(mediaType)},
        {QStringLiteral("isYouTube"), toJsonValue(isYouTube)},
        {QStringLiteral("conversionKey"), toJsonValue(conversionKey)},
        {QStringLiteral("vcodec"), toJsonValue(vcodec)},
        {QStringLiteral("acodec"), toJsonValue(acodec)},
        {QStringLiteral("fps"), toJsonValue(fps)},
        {QStringLiteral("isVideoOnly"), isVideoOnly},
        {QStringLiteral("isAudioOnly"), isAudioOnly},
        {QStringLiteral("tbr"), toJsonValue(tbr)},
        {QStringLiteral("filesizeBytes"), toJsonValue(filesizeBytes)},
    };
}

std::optional<Quality> Quality::fromJson(const QJsonObject& object)
{
    // The reader remembers whether a read failed, which lets the fields be filled in one run
    // without a check after each.
    JsonFieldReader r(object);
    Quality q;
    q.qualityText = r.text(QStringLiteral("qualityText"));
    q.size = r.text(QStringLiteral("size"));
    q.encryptedUrl = r.text(QStringLiteral("encryptedUrl"));
    q.mediaType = mediaTypeFromDbString(object.value(QStringLiteral("mediaType")).toString());
    q.isYouTube = r.optBoolean(QStringLiteral("isYouTube"));
    q.conversionKey = r.optText(QStringLiteral("conversionKey"));
    q.vcodec = r.optText(QStringLiteral("vcodec"));
    q.acodec = r.optText(QStringLiteral("acodec"));
    q.fps = r.optNumber(QStringLiteral("fps"));
    // The two flags are plain bools, so they take a default of false, the same as the struct's
    // initialisers; the optional fields can stay unset instead.
    q.isVideoOnly = r.boolean(QStringLiteral("isVideoOnly"), false);
    q.isAudioOnly = r.boolean(QStringLiteral("isAudioOnly"), false);
    q.tbr = r.optNumber(QStringLiteral("tbr"));
    q.filesizeBytes = r.optInteger(QStringLiteral("filesizeBytes"));
    // Checked once, after the last read through r, so that a failure in any of those reads
    // discards the whole object and no half-filled quality is returned.
    if (!r.ok())
        return std::nullopt;
    return q;
}

QString Quality::toString() const
{
    using namespace text_form;
    // Optional fields and bools pass through of() to become text, while the three strings are
    // given as they are.
    return record(QStringLiteral("Quality"),
                  {{"qualityText", qualityText},
                   {"size", size},
                   {"encryptedUrl", encryptedUrl},
                   {"mediaType", QStringLiteral("MediaType.") + toDbString(mediaType)},
                   {"conversionKey", of(conversionKey)},
                   {"isYouTube", of(isYouTube)},
                   {"vcodec", of(vcodec)},
                   {"acodec", of(acodec)},
                   {"fps", of(fps)},
                   {"isVideoOnly", of(isVideoOnly)},
                   {"isAudioOnly", of(isAudioOnly)},
                   {"tbr", of(tbr)},
                   {"filesizeBytes", of(filesizeBytes)}});
}

// Hashes the fields that the defaulted equality compares, so equal qualities get equal hashes, as
// QHash and QSet require. Hashing something that equality ignores would break that rule.
size_t qHash(const Quality& q, size_t seed)
{
    return hashFields(seed, q.qualityText, q.size, q.encryptedUrl, q.mediaType, q.conversionKey, q.isYouTube,
                      q.vcodec, q.acodec, q.fps, q.isVideoOnly, q.isAudioOnly, q.tbr, q.filesizeBytes);
}

} // namespace tarvo
