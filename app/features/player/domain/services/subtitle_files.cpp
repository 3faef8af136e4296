/*
 * Finds subtitle files beside a video and words the labels for subtitles and audio tracks. scan
 * walks one folder and hands each plain file name to fromFileName, which decides whether it
 * belongs to the video and reads language and extension from the rest of the name. Two separate
 * tables serve the two kinds of label: two-letter codes for file names, three-letter codes for
 * audio tracks.
 */
#include "features/player/domain/services/subtitle_files.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace tarvo {

QString SubtitleFiles::languageName(const QString& code)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("en"), QStringLiteral("English")},    {QStringLiteral("vi"), QStringLiteral("Vietnamese")},
        {QStringLiteral("zh"), QStringLiteral("Chinese")},    {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},     {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("fr"), QStringLiteral("French")},     {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese")}, {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("ar"), QStringLiteral("Arabic")},     {QStringLiteral("hi"), QStringLiteral("Hindi")},
        {QStringLiteral("id"), QStringLiteral("Indonesian")}, {QStringLiteral("th"), QStringLiteral("Thai")},
        {QStringLiteral("it"), QStringLiteral("Italian")}};
    // An unknown code gives an empty text, which fromFileName takes as the sign to show the code
    // itself.
    return names.value(code.toLower());
}

// Splits what follows the base name at its dots. For base "Clip", "Clip.en.srt" leaves ".en.srt"
// and the parts "", "en" and "srt", so the language is the last part but one; "Clip.srt" leaves
// only "" and "srt" and gets the plain label.
std::optional<ExternalSubtitle> SubtitleFiles::fromFileName(const QString& folder, const QString& fileName, const QString& baseName)
{
    // This comparison minds case, unlike the extension check below.
    if (!fileName.startsWith(baseName))
        return std::nullopt;
    const QString rest = fileName.mid(baseName.size());
    const QString lower = rest.toLower();
    static const QStringList extensions{QStringLiteral(".srt"), QStringLiteral(".vtt"), QStringLiteral(".ass"), QStringLiteral(".ssa")};
    if (std::none_of(extensions.begin(), extensions.end(), [&lower](const QString& e) { return lower.endsWith(e); }))
        return std::nullopt;
    const QStringList parts = rest.split(QLatin1Char('.'));
    ExternalSubtitle entry;
    entry.path = folder + QLatin1Char('/') + fileName;
    // Taken from the name as written, so "Clip.SRT" gives "SRT". The extension check has already
    // ensured there is a dot to split at.
    entry.extension = parts.last();
    if (parts.size() < 3) {
        entry.label = QStringLiteral("Subtitle");
    } else {
        entry.languageCode = parts.at(parts.size() - 2);
        const QString name = languageName(entry.languageCode);
        // A code without a name, such as "nb", is labelled "NB".
        entry.label = name.isEmpty() ? entry.languageCode.toUpper() : name;
    }
    return entry;
}

// Returns nothing when keepGoing stops it, which differs from an empty list for a folder without
// subtitles. An empty keepGoing lets the scan run to its end.
std::optional<QList<ExternalSubtitle>> SubtitleFiles::scan(const QString& folder, const QString& baseName,
                                                           const std::function<bool()>& keepGoing)
{
    QList<ExternalSubtitle> found;
    // No subdirectory flag is given, so only the folder itself is read. The entries come in no set
    // order, and a caller that needs one must sort.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        if (keepGoing && !keepGoing())
            return std::nullopt;
        it.next();
        const QFileInfo info = it.fileInfo();
        // The System filter also lets through entries that are not regular files, so they are
        // dropped here together with symbolic links.
        if (info.isSymLink() || !info.isFile())
            continue;
        if (std::optional<ExternalSubtitle> entry = fromFileName(folder, info.fileName(), baseName))
            found << *entry;
    }
    return found;
}

// Unlike languageName, an unknown code comes back unchanged, so the result is empty only for an
// empty code.
QString SubtitleFiles::isoToLanguageName(const QString& code)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("eng"), QStringLiteral("English")},    {QStringLiteral("jpn"), QStringLiteral("Japanese")},
        {QStringLiteral("kor"), QStringLiteral("Korean")},     {QStringLiteral("zho"), QStringLiteral("Chinese")},
        {QStringLiteral("cmn"), QStringLiteral("Chinese")},    {QStringLiteral("yue"), QStringLiteral("Cantonese")},
        {QStringLiteral("ara"), QStringLiteral("Arabic")},     {QStringLiteral("vie"), QStringLiteral("Vietnamese")},
        {QStringLiteral("fra"), QStringLiteral("French")},     {QStringLiteral("deu"), QStringLiteral("German")},
        {QStringLiteral("spa"), QStringLiteral("Spanish")},    {QStringLiteral("por"), QStringLiteral("Portuguese")},
        {QStringLiteral("ita"), QStringLiteral("Italian")},    {QStringLiteral("rus"), QStringLiteral("Russian")},
        {QStringLiteral("hin"), QStringLiteral("Hindi")},      {QStringLiteral("tha"), QStringLiteral("Thai")},
        {QStringLiteral("ind"), QStringLiteral("Indonesian")}, {QStringLiteral("msa"), QStringLiteral("Malay")},
        {QStringLiteral("nld"), QStringLiteral("Dutch")},      {QStringLiteral("pol"), QStringLiteral("Polish")},
        {QStringLiteral("swe"), QStringLiteral("Swedish")},    {QStringLiteral("tur"), QStringLiteral("Turkish")},
        {QStringLiteral("und"), QStringLiteral("Undetermined")}};
    return names.value(code.toLower(), code);
}

// Language comes first, then title, then number: "eng" gives "English (eng)" even when a title is
// set.
QString SubtitleFiles::audioTrackLabel(const QString& language, const QString& title, int index)
{
    if (!language.isEmpty())
        return isoToLanguageName(language) + QStringLiteral(" (") + language + QStringLiteral(")");
    if (!title.isEmpty())
        return title;
    // The index counts from zero and the label from one, so index 0 is "Track 1".
    return QStringLiteral("Track ") + QString::number(index + 1);
}

} // namespace tarvo
