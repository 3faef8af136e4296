#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tarvo {

// A language a subtitle track can be named by.
struct SubtitleLanguage {
    QString english;
    // In its own script; empty for the catch-all row.
    QString native;
    // The two-letter code where the language has one: exported file names and the speech engine.
    QString code;
    bool operator==(const SubtitleLanguage&) const = default;
};

// The languages by their three-letter bibliographic key ("ger", not "deu"), in picker order;
// "und", the undetermined language, is last.
const QList<QPair<QString, SubtitleLanguage>>& subtitleLanguages();
// Terminology codes ("deu") to the keys above.
const QList<QPair<QString, QString>>& subtitleLanguageAliases();

// The key of a tag read from a media file or typed: a key, a short code or an alias; "und" for a
// blank tag; anything else lower-cased and trimmed.
QString normaliseSubtitleLanguage(const QString& tag);
std::optional<SubtitleLanguage> subtitleLanguage(const QString& key);
// The English name, or the key itself outside the table.
QString subtitleLanguageEnglishName(const QString& key);
// The short code, or the key itself outside the table.
QString subtitleLanguageCode(const QString& key);

} // namespace tarvo
