#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// One audio-only format of an analysis, as AudioTrack::collect reads it.
struct AudioFormatEntry {
    std::optional<double> abr;
    std::optional<QString> language;
    std::optional<int> languagePreference;
};

// One audio language a source offers.
struct AudioTrack {
    QString code; // language tag, trimmed
    bool isOriginal = false;
    std::optional<double> bestAbr; // kbit/s

    // The bit rate takes no part in equality.
    bool operator==(const AudioTrack& other) const
    {
        return code == other.code && isOriginal == other.isOriginal;
    }

    // Groups audio formats by language; empty when fewer than two languages are offered.
    static QList<AudioTrack> collect(const QList<AudioFormatEntry>& formats);
    // Every language tag the audio formats carry, trimmed, once each in order of first appearance;
    // unlike collect, a single language counts.
    static QStringList languages(const QList<AudioFormatEntry>& formats);
    // The preferred language (exact, then base tag), else the original, else the first track.
    static std::optional<AudioTrack> pickDefault(const QList<AudioTrack>& tracks,
                                                 const std::optional<QString>& preferredLanguage = std::nullopt);
    // The native name of the language, else of its base tag, else the code itself.
    QString displayName() const;

    QJsonObject toJson() const;
    static std::optional<AudioTrack> fromJson(const QJsonObject& object);
    // "AudioTrack(en, original, 128kbps)".
    QString toString() const;
};

size_t qHash(const AudioTrack& t, size_t seed = 0);

} // namespace tarvo
