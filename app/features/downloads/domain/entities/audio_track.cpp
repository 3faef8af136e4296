/*
 * Reduces the audio formats of an analysis to one track per language, picks the track to preselect
 * and gives it a readable name. The list from collect is meant for pickDefault, whose last
 * fallback relies on its order: originals first, then by code. Tracks also convert to and from
 * JSON.
 */
#include "features/downloads/domain/entities/audio_track.h"

#include "core/utils/json_fields.h"
#include "core/utils/value_hash.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

struct NativeName {
    const char* code;
    const char* name;
};

// Regional entries such as "zh-Hant" stand beside their base tag because displayName looks for the
// full tag before the base.
constexpr NativeName kNativeNames[] = {
    {"ar", "العربية"}, {"bn", "বাংলা"}, {"cs", "Čeština"}, {"da", "Dansk"}, {"de", "Deutsch"},
    {"el", "Ελληνικά"}, {"en", "English"}, {"es", "Español"}, {"fa", "فارسی"}, {"kn", "ಕನ್ನಡ"},
    {"fi", "Suomi"}, {"fil", "Filipino"}, {"fr", "Français"}, {"he", "עברית"}, {"hi", "हिन्दी"},
    {"hu", "Magyar"}, {"id", "Bahasa Indonesia"}, {"it", "Italiano"}, {"ja", "日本語"}, {"ru", "Русский"},
    {"ko", "한국어"}, {"ml", "മലയാളം"}, {"mr", "मराठी"}, {"ms", "Bahasa Melayu"}, {"nl", "Nederlands"},
    {"no", "Norsk"}, {"pl", "Polski"}, {"pt", "Português"}, {"ro", "Română"}, {"zh-Hans", "简体中文"},
    {"sv", "Svenska"}, {"ta", "தமிழ்"}, {"te", "తెలుగు"}, {"th", "ไทย"}, {"tr", "Türkçe"},
    {"uk", "Українська"}, {"ur", "اردو"}, {"vi", "Tiếng Việt"}, {"zh", "中文"}, {"zh-Hant", "繁體中文"},
};

std::optional<QString> nativeNameOf(const QString& code)
{
    for (const auto& n : kNativeNames)
        if (code == QString::fromUtf8(n.code))
            return QString::fromUtf8(n.name);
    return std::nullopt;
}

} // namespace

QList<AudioTrack> AudioTrack::collect(const QList<AudioFormatEntry>& formats)
{
    QList<AudioTrack> tracks; // in order of first appearance
    QHash<QString, qsizetype> indexByTag;
    // For example, "en" at 128, "en" at 160 with preference 10 and "de" at 96 become an original
    // "en" track at 160 followed by "de" at 96.
    for (const AudioFormatEntry& f : formats) {
        const QString tag = f.language.value_or(QString()).trimmed();
        if (tag.isEmpty())
            continue;
        // Only a preference above 0 marks the original; a missing one counts as 0.
        const bool marksOriginal = f.languagePreference.value_or(0) > 0;
        auto it = indexByTag.constFind(tag);
        if (it == indexByTag.constEnd()) {
            // The size before the append is the new track's position. These positions hold only
            // until the sort below, after which the hash is no longer used.
            indexByTag.insert(tag, tracks.size());
            tracks.append(AudioTrack{tag, marksOriginal, f.abr});
            continue;
        }
        AudioTrack& t = tracks[*it];
        // A missing bit rate counts as 0, so a known rate replaces it and is never replaced by it.
        if (f.abr.value_or(0) > t.bestAbr.value_or(0))
            t.bestAbr = f.abr;
        t.isOriginal = t.isOriginal || marksOriginal;
    }
    // With fewer than two languages there is nothing to choose between.
    if (tracks.size() < 2)
        return {};
    std::stable_sort(tracks.begin(), tracks.end(), [](const AudioTrack& a, const AudioTrack& b) {
        if (a.isOriginal != b.isOriginal)
            return a.isOriginal;
        return a.code < b.code;
    });
    return tracks;
}

QStringList AudioTrack::languages(const QList<AudioFormatEntry>& formats)
{
    QStringList tags;
    for (const AudioFormatEntry& f : formats) {
        const QString tag = f.language.value_or(QString()).trimmed();
        if (!tag.isEmpty() && !tags.contains(tag))
            tags.append(tag);
    }
    return tags;
}

std::optional<AudioTrack> AudioTrack::pickDefault(const QList<AudioTrack>& tracks,
                                                  const std::optional<QString>& preferredLanguage)
{
    if (tracks.isEmpty())
        return std::nullopt;
    const QString p = preferredLanguage.value_or(QString()).trimmed().toLower();
    if (!p.isEmpty()) {
        for (const AudioTrack& t : tracks)
            if (t.code.toLower() == p)
                return t;
        // Only the track's code is shortened: a preferred "pt" finds "pt-BR", but a preferred
        // "pt-BR" doesn't find "pt". The exact pass runs over all tracks first, so a plain "pt"
        // wins even when it comes later.
        for (const AudioTrack& t : tracks)
            if (t.code.toLower().section(QLatin1Char('-'), 0, 0) == p)
                return t;
    }
    for (const AudioTrack& t : tracks)
        if (t.isOriginal)
            return t;
    return tracks.first();
}

QString AudioTrack::displayName() const
{
    if (auto name = nativeNameOf(code))
        return *name;
    // "en-US" has no entry of its own and shows as "English".
    if (auto name = nativeNameOf(code.section(QLatin1Char('-'), 0, 0)))
        return *name;
    return code;
}

QJsonObject AudioTrack::toJson() const
{
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("isOriginal"), isOriginal},
                       {QStringLiteral("bestAbr"), toJsonValue(bestAbr)}};
}

std::optional<AudioTrack> AudioTrack::fromJson(const QJsonObject& object)
{
    JsonFieldReader r(object);
    AudioTrack t{r.text(QStringLiteral("code")), r.boolean(QStringLiteral("isOriginal"), false),
                 r.optNumber(QStringLiteral("bestAbr"))};
    // Checked once after the three reads, so a track is returned only when the reader accepted
    // them all.
    if (!r.ok())
        return std::nullopt;
    return t;
}

QString AudioTrack::toString() const
{
    QString text = QStringLiteral("AudioTrack(") + code;
    if (isOriginal)
        text += QStringLiteral(", original");
    if (bestAbr)
        text += QStringLiteral(", %1kbps").arg(qint64(std::round(*bestAbr)));
    return text + QLatin1Char(')');
}

size_t qHash(const AudioTrack& t, size_t seed)
{
    // Leaves out the bit rate as operator== does; otherwise equal tracks could hash differently.
    return hashFields(seed, t.code, t.isOriginal);
}

} // namespace tarvo
