/*
 * Reads the texts a program shows through the accessibility driver and reports those that look
 * like internals leaking out. The driver's output becomes ShownText records, one JSON object a
 * line; each value then goes through a fixed series of patterns, and dotted words are also checked
 * against the English translation file. Values that pass are compared with the seeded names, to
 * find an "&" that went missing. An empty reading is itself reported as a fault, so an empty
 * result means that texts were read and none matched.
 */
#include "support/raw_texts_check.h"

#include "support/inner_session.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace tarvo::test {

namespace {

// `keys` holds full dotted paths, `sections` only the first segments, taken from the top level of
// the file.
struct KnownKeys {
    QSet<QString> keys;
    QSet<QString> sections;
};

// Walks nested objects and records the leaves: {"a": {"b": "x"}} gives "a.b". Anything that is not
// an object counts as a leaf, arrays included.
void collectKeys(const QJsonObject& object, const QString& prefix, QSet<QString>& keys)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isObject())
            collectKeys(it.value().toObject(), prefix + it.key() + QLatin1Char('.'), keys);
        else
            keys.insert(prefix + it.key());
    }
}

// The English file names every key the program looks up; its top level names the areas a key
// starts with, which tells a key missing from the file from a file or host name of the same shape.
const KnownKeys& knownKeys()
{
    // Read once per process and kept. If the resource cannot be opened both sets stay empty, and
    // then no token counts as a key.
    static const KnownKeys known = [] {
        KnownKeys k;
        QFile file(QStringLiteral(":/assets/translations/en.json"));
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            collectKeys(root, QString(), k.keys);
            for (auto it = root.begin(); it != root.end(); ++it)
                k.sections.insert(it.key());
        }
        return k;
    }();
    return known;
}

bool looksLikeKey(const QString& token)
{
    const KnownKeys& known = knownKeys();
    if (known.keys.contains(token))
        return true;
    // A token the file lacks is judged by shape. Were "home" a section, "home.a.b" would count for
    // its three segments and "home.emptyTitle" for its capital, while "home.txt" would pass as a
    // file name.
    const QStringList segments = token.split(QLatin1Char('.'));
    if (!known.sections.contains(segments.first()))
        return false;
    if (segments.size() >= 3)
        return true;
    for (qsizetype i = 1; i < segments.size(); ++i)
        for (const QChar c : segments.at(i))
            if (c.isUpper())
                return true;
    return false;
}

// Gives the first reason that fits, or an empty string; the order of the checks decides which one
// a value with several gets.
QString whyRaw(const QString& value)
{
    // A dotted word that no address, path or sentence leads into.
    static const QRegularExpression dotted(QStringLiteral(R"((?<![\w./:@-])([a-z][A-Za-z0-9_]*(?:\.[A-Za-z][A-Za-z0-9_]*)+)(?![\w/@-]|\.\w))"));
    // Goes through all dotted words, since a harmless file name may stand before a key in the same
    // text.
    for (auto it = dotted.globalMatch(value); it.hasNext();) {
        const QString token = it.next().captured(1);
        if (looksLikeKey(token))
            return QStringLiteral("a text key shown as itself (") + token + QLatin1Char(')');
    }
    // Matches "structured:" or a form like "word:12:" anywhere, but a lower-case UUID only when it
    // is the whole value.
    static const QRegularExpression internal(
        QStringLiteral(R"(\bstructured:|\b[a-z][a-z_]*:\d+:|^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$)"));
    if (internal.match(value).hasMatch())
        return QStringLiteral("an internal id");
    // Finds "%1" and "{name}". The look-behind leaves out "a%20b", where the percent sign follows
    // a letter.
    static const QRegularExpression placeholder(QStringLiteral(R"((?<![\w%])%\d+\b|\{[A-Za-z_][A-Za-z0-9_]*\})"));
    if (const QRegularExpressionMatch m = placeholder.match(value); m.hasMatch())
        return QStringLiteral("a placeholder left unfilled (") + m.captured(0) + QLatin1Char(')');
    // Exactly six decimals match, as in "3.141593", and so does "1.5e+07"; "1.2345678" has seven
    // and does not.
    static const QRegularExpression sixDecimals(QStringLiteral(R"((?<![\d.])\d+\.\d{6}(?!\d)|\b\d\.\d+e[+-]\d+)"));
    if (const QRegularExpressionMatch m = sixDecimals.match(value); m.hasMatch())
        return QStringLiteral("a number at the default precision (") + m.captured(0) + QLatin1Char(')');
    static const QRegularExpression exception(QStringLiteral(R"(\bstd::[a-z_]+|\b[A-Z][A-Za-z]*Exception\b)"));
    if (const QRegularExpressionMatch m = exception.match(value); m.hasMatch())
        return QStringLiteral("an exception's class name (") + m.captured(0) + QLatin1Char(')');
    return {};
}

} // namespace

QList<ShownText> shownTextsOfWindows(const QProcessEnvironment& environment, const QString& window)
{
    QStringList arguments{QStringLiteral("raw-texts")};
    if (!window.isEmpty())
        arguments << window;
    QList<ShownText> out;
    for (const QString& line : runAtspiDriver(arguments, environment).output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        // A line that does not parse as a JSON object, or holds an empty one, is passed over.
        if (o.isEmpty())
            continue;
        out.append({o.value(QLatin1String("role")).toString(), o.value(QLatin1String("window")).toString(),
                    o.value(QLatin1String("kind")).toString(), o.value(QLatin1String("value")).toString()});
    }
    return out;
}

QStringList rawTextFaults(const QList<ShownText>& texts, const QStringList& seededNames)
{
    // What a button makes of a name with "&": it underlines the next letter and drops the mark.
    QList<std::pair<QString, QString>> eaten;
    // "R&B" is paired with "RB", "A & B" with "A  B", both spaces kept. Names without the mark
    // need no entry.
    for (const QString& name : seededNames)
        if (name.contains(QLatin1Char('&')))
            eaten.append({name, QString(name).remove(QLatin1Char('&'))});
    QStringList faults;
    for (const ShownText& t : texts) {
        QString why = whyRaw(t.value);
        // A value that also holds the whole name is not blamed, and a reason found earlier is
        // never replaced.
        for (const auto& [name, without] : std::as_const(eaten))
            if (why.isEmpty() && t.value.contains(without) && !t.value.contains(name))
                why = QStringLiteral("\"") + name + QStringLiteral("\" with its & taken as a shortcut mark");
        if (why.isEmpty())
            continue;
        const QString line = why + QStringLiteral(": \"") + t.value + QStringLiteral("\" (") + t.kind + QStringLiteral(" of a ") +
                             t.role + QStringLiteral(" in \"") + t.window + QStringLiteral("\")");
        // The same text in the same kind, role and window is reported once.
        if (!faults.contains(line))
            faults << line;
    }
    return faults;
}

QStringList rawTextsShown(const QProcessEnvironment& environment, const QStringList& seededNames, const QString& window)
{
    const QList<ShownText> texts = shownTextsOfWindows(environment, window);
    // A reader that read nothing would let every screen pass.
    if (texts.isEmpty())
        return {QStringLiteral("the reader read no text in ") + (window.isEmpty() ? QStringLiteral("any window") : window)};
    return rawTextFaults(texts, seededNames);
}

} // namespace tarvo::test
