/*
 * Loads JSON translations and turns dotted keys into finished texts. load() fills two of them, the
 * chosen language and English, and lookups ask the first before the second. tr() then resolves
 * references to other keys and fills placeholders last; with nothing loaded it gives back the key.
 * fromEnglish() goes the other way, from an English text to its key, through an index that lives
 * only as long as the English texts. The number helpers build on these lookups, while
 * textsInEveryLanguage() reads the files itself and leaves the loaded language alone.
 */
#include "core/l10n/localization.h"

#include "core/l10n/compact_number.h"
#include "core/l10n/every_language.h"
#include "core/logging/app_logger.h"
#include "core/storage/preferences_store.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>

namespace tarvo {

namespace {

// Empty means the embedded assets are read.
QString& translationsFolderOverride()
{
    static QString folder;
    return folder;
}

const QString kLocaleKey = QStringLiteral("locale");

} // namespace

// A top-level array is valid JSON but is refused too, because lookups walk an object. *error is
// written only on failure.
std::optional<Translation> Translation::parse(const QByteArray& json, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError
                         ? parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset)
                         : QStringLiteral("the document is not a JSON object");
        return std::nullopt;
    }
    return Translation(doc.object());
}

// The whole key wins over the path: with both a top-level "a.b" and an "a" holding "b", "a.b"
// gives the top-level member. The value may be an object, which is how plural forms are fetched.
QJsonValue Translation::find(const QString& key) const
{
    const auto top = m_root.constFind(key);
    if (top != m_root.constEnd())
        return *top;
    const QStringList segments = key.split(QLatin1Char('.'));
    QJsonValue node(m_root);
    for (const QString& segment : segments) {
        // A path that runs on past a text, such as "a.b.c" where "a.b" is a string, leads nowhere.
        if (!node.isObject())
            return QJsonValue(QJsonValue::Undefined);
        node = node.toObject().value(segment);
    }
    return node;
}

// Only a string counts as a text, an empty one included; numbers and objects do not.
std::optional<QString> Translation::text(const QString& key) const
{
    const QJsonValue value = find(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

Localization& Localization::instance()
{
    // Never deleted, so it can still be read while other statics are destroyed at exit.
    static Localization* root = new Localization();
    return *root;
}

const QStringList& Localization::supportedLanguages()
{
    static const QStringList languages{
        QStringLiteral("en"), QStringLiteral("vi"), QStringLiteral("es"), QStringLiteral("pt"), QStringLiteral("ja"),
        QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("hi"), QStringLiteral("id"),
        QStringLiteral("ko"), QStringLiteral("ru"), QStringLiteral("th"), QStringLiteral("tr"), QStringLiteral("zh")};
    return languages;
}

QString Localization::resolveLanguage(const QString& localeName)
{
    // Cuts at the first separator and lowers the case: "pt_BR" and "PT-br" both give "pt". An
    // empty name gives an empty code, which is not in the list and so ends as English.
    QString code = localeName.section(QRegularExpression(QStringLiteral("[-_.@]")), 0, 0).toLower();
    // The withdrawn ISO 639 code for Indonesian.
    if (code == QLatin1String("in"))
        code = QStringLiteral("id");
    return supportedLanguages().contains(code) ? code : QStringLiteral("en");
}

Qt::LayoutDirection Localization::layoutDirection(const QString& language)
{
    // Resolving first lets "ar_EG" mirror as well, and gives an unsupported language the direction
    // of the English texts it will show.
    return resolveLanguage(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
}

// A saved language that is not supported resolves to English; the device's language is asked only
// when nothing, or an empty string, was saved.
QString Localization::chooseLanguage(const PreferencesStore* store, const QString& deviceLocaleName)
{
    if (store) {
        const std::optional<QString> saved = store->getString(kLocaleKey);
        if (saved && !saved->isEmpty())
            return resolveLanguage(*saved);
    }
    return resolveLanguage(deviceLocaleName);
}

// The code goes into the file name as it stands, so callers pass one from supportedLanguages() or
// resolveLanguage().
QString Localization::translationPath(const QString& language)
{
    const QString file = language + QStringLiteral(".json");
    if (!translationsFolderOverride().isEmpty())
        return translationsFolderOverride() + QLatin1Char('/') + file;
    return QStringLiteral(":/assets/translations/") + file;
}

// Takes effect at the next read; texts already loaded or remembered stay as they are.
void Localization::setTranslationsFolder(const QString& folder)
{
    translationsFolderOverride() = folder;
}

namespace {

// On failure the reason is written without a null check, so error must point to a string.
std::optional<Translation> readTranslation(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    QString parseError;
    auto translation = Translation::parse(file.readAll(), &parseError);
    if (!translation)
        *error = path + QStringLiteral(" is not a valid translation: ") + parseError;
    return translation;
}

} // namespace

// The language is switched even when its file fails: language() then reports "de" and the layout
// follows it, while the texts come from English. Nothing is announced here; setLanguage() does
// that.
bool Localization::load(const QString& language)
{
    const QString lang = resolveLanguage(language);
    m_lastError.clear();
    QString error;
    const std::optional<Translation> english = readTranslation(translationPath(QStringLiteral("en")), &error);
    m_english = english.value_or(Translation());
    // The index holds English texts and their keys, so it must go whenever the English texts are
    // replaced.
    m_englishIndex.clear();
    if (!english)
        appLogger().error(QStringLiteral("[Localization] English texts unavailable"), error);

    // For another language this is overwritten below: an English failure is then only logged, and
    // the result and m_lastError speak of that language's own file.
    bool ok = english.has_value();
    if (lang == QLatin1String("en")) {
        // Left empty so that lookups fall through to m_english instead of holding the same texts
        // twice.
        m_current = Translation();
        m_lastError = error;
    } else {
        QString ownError;
        const std::optional<Translation> own = readTranslation(translationPath(lang), &ownError);
        m_current = own.value_or(Translation());
        ok = own.has_value();
        if (!own) {
            m_lastError = ownError;
            // A broken language file must not take the application down: English serves instead.
            appLogger().warning(QStringLiteral("[Localization] Falling back to English for ") + lang, ownError);
        }
    }
    m_language = lang;
    m_loaded = true;
    // Every window mirrors with the language, including the ones already open.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(layoutDirection(lang));
    return ok;
}

// Stores the resolved code, so "pt_BR" is saved as "pt". The signal comes last, when texts,
// direction and saved choice are in place, and a slot can read the new language at once. Saving
// and announcing also happen when the file failed to load.
bool Localization::setLanguage(const QString& language, PreferencesStore* store)
{
    const bool ok = load(language);
    if (store)
        store->setString(kLocaleKey, m_language);
    Q_EMIT languageChanged(m_language);
    return ok;
}

// Emits no signal, so listeners are not told; the last load error stays readable.
void Localization::unload()
{
    m_current = Translation();
    m_english = Translation();
    m_englishIndex.clear();
    m_language.clear();
    m_loaded = false;
    // Without a GUI application the cast gives null, and there is no layout direction to reset.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

QJsonValue Localization::findValue(const QString& key) const
{
    QJsonValue value = m_current.find(key);
    if (value.isUndefined() || value.isNull())
        value = m_english.find(key);
    return value;
}

// An empty text in the current language still hides the English one; a missing key or a value that
// is not a string falls through.
std::optional<QString> Localization::plainText(const QString& key) const
{
    if (auto own = m_current.text(key))
        return own;
    return m_english.text(key);
}

bool Localization::hasText(const QString& key) const
{
    return plainText(key).has_value();
}

// Replaces each reference by the text of its key, which may hold references itself. In "See
// @:menu.file." the key is "menu.file": the bare form takes a dot only when a letter or digit
// follows, so the full stop stays. A key with an underscore needs the bracketed form.
QString Localization::resolveReferences(const QString& text, int depth) const
{
    // "@:key", "@:(key)", "@.upper:key", "@.lower:key", "@.capitalize:key".
    static const QRegularExpression reference(
        QStringLiteral(R"(@(?:\.(\w+))?:(?:\(([\w.]+)\)|([A-Za-z0-9]+(?:\.[A-Za-z0-9]+)*)))"));
    // The depth limit ends texts that refer to each other in a circle: past depth 8 the text is
    // returned with its references unresolved.
    if (!text.contains(QLatin1Char('@')) || depth > 8)
        return text;
    QString result;
    qsizetype last = 0;
    auto it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString modifier = match.captured(1);
        const QString key = match.captured(2).isEmpty() ? match.captured(3) : match.captured(2);
        const std::optional<QString> found = plainText(key);
        // An unknown key leaves its bare name in the text, without the "@:".
        if (!found) {
            result += key;
            continue;
        }
        // A key with an empty text leaves the reference exactly as written.
        if (found->isEmpty()) {
            result += match.captured(0);
            continue;
        }
        // Nested references are resolved before the modifier is applied, so "upper" covers their
        // text too. An unknown modifier changes nothing.
        QString referenced = resolveReferences(*found, depth + 1);
        if (modifier == QLatin1String("upper"))
            referenced = referenced.toUpper();
        else if (modifier == QLatin1String("lower"))
            referenced = referenced.toLower();
        else if (modifier == QLatin1String("capitalize") && !referenced.isEmpty())
            referenced[0] = referenced.at(0).toUpper();
        result += referenced;
    }
    result += text.mid(last);
    return result;
}

// A named argument replaces all its occurrences, a positional one just a single "{}". With "3" and
// "7", "{} of {}" becomes "3 of {}", the search goes on from index 1, and the result is "3 of 7".
// Surplus values are ignored, and placeholders without a value stay visible.
QString fillPlaceholders(QString text, const TrNamedArgs& named, const QStringList& positional)
{
    for (const auto& [name, value] : named)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    qsizetype from = 0;
    for (const QString& value : positional) {
        const qsizetype at = text.indexOf(QStringLiteral("{}"), from);
        if (at < 0)
            break;
        text.replace(at, 2, value);
        // A value that itself holds "{}" is not filled again.
        from = at + value.size();
    }
    return text;
}

// References are resolved before values are filled in, so an "@:" inside a caller's value is kept
// as plain characters.
QString Localization::tr(const QString& key, const QStringList& positional, const TrNamedArgs& named) const
{
    const std::optional<QString> found = plainText(key);
    if (!found) {
        // A text in plural forms read with its count (the named "count", else the first positional
        // value): the form for that count, as plural() gives it; with a count that is no number
        // ("12+"), its "other" form. Without any value it is no text.
        QJsonValue forms = m_current.find(key);
        if (!forms.isObject())
            forms = m_english.find(key);
        const auto given = std::find_if(named.begin(), named.end(),
                                        [](const auto& pair) { return pair.first == QLatin1String("count"); });
        if (forms.isObject() && (given != named.end() || !positional.isEmpty())) {
            bool ok = false;
            // A named "count" takes precedence over the first positional value.
            const qint64 n = (given != named.end() ? given->second : positional.first()).toLongLong(&ok);
            const std::optional<qint64> count = ok ? std::optional<qint64>(n) : std::nullopt;
            // Only the named arguments are passed on; plural() supplies the count for "{}" itself.
            if (count)
                return plural(key, *count, named);
            const QJsonValue other = forms.toObject().value(QLatin1String("other"));
            if (other.isString())
                return fillPlaceholders(resolveReferences(other.toString(), 0), named, positional);
        }
#ifndef NDEBUG
        // A developer's note only: the program users run says nothing about a missing text.
        if (m_loaded)
            appLogger().debug(QStringLiteral("[Localization] No text for ") + key);
#endif
        return key;
    }
    return fillPlaceholders(resolveReferences(*found, 0), named, positional);
}

// With the English text "Cannot open {file}", the input "Cannot open a.txt" captures "a.txt" as
// file, and tr() fills it into the current language's text for the same key.
std::optional<QString> Localization::fromEnglish(const QString& section, const QString& englishText) const
{
    // A new section gets a null pointer here, which the finished index replaces below through this
    // reference.
    std::shared_ptr<const EnglishIndex>& index = m_englishIndex[section];
    if (!index) {
        static const QRegularExpression placeholder(QStringLiteral(R"(\{(\w+)\})"));
        auto made = std::make_shared<EnglishIndex>();
        const QJsonObject texts = m_english.find(section).toObject();
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            // Only direct string members take part; nested groups and plural objects are left out.
            if (!it->isString())
                continue;
            const QString text = it->toString();
            const QString key = section + QLatin1Char('.') + it.key();
            if (!text.contains(placeholder)) {
                // When two keys share the same English text, the one visited later replaces the
                // earlier.
                made->keyByText.insert(text, key);
                continue;
            }
            // Each placeholder becomes a named group; the rest must read exactly.
            QString pattern = QStringLiteral("^");
            qsizetype from = 0;
            for (auto m = placeholder.globalMatch(text); m.hasNext();) {
                const QRegularExpressionMatch hole = m.next();
                pattern += QRegularExpression::escape(text.mid(from, hole.capturedStart() - from));
                // Needs at least one character, so a text made with an empty value does not match.
                pattern += QStringLiteral("(?<") + hole.captured(1) + QStringLiteral(">.+?)");
                from = hole.capturedEnd();
            }
            pattern += QRegularExpression::escape(text.mid(from)) + QLatin1Char('$');
            // Lets a carried-over value span several lines.
            QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
            // A name that cannot be a regex group, such as "{0}" or one used twice in the text,
            // gives an invalid pattern; that text is then not recognised.
            if (re.isValid())
                made->patterns.emplace_back(std::move(re), key);
        }
        index = std::move(made);
    }
    // Exact texts come first, so a broad pattern cannot claim a text that has its own key.
    if (const auto exact = index->keyByText.constFind(englishText); exact != index->keyByText.constEnd())
        return tr(*exact);
    // The first pattern that fits decides, even if a later one would fit too.
    for (const auto& [pattern, key] : index->patterns) {
        const QRegularExpressionMatch match = pattern.match(englishText);
        if (!match.hasMatch())
            continue;
        TrNamedArgs named;
        // The whole match is listed as a group with an empty name and is skipped.
        for (const QString& name : pattern.namedCaptureGroups())
            if (!name.isEmpty())
                named.emplace_back(name, match.captured(name));
        return tr(key, {}, named);
    }
    return std::nullopt;
}

// With forms "one": "{} file" and "other": "{} files", 1 gives "1 file" and 0, having no "zero"
// form, gives "0 files". Negative counts use "other". All forms come from one language: if its
// object lacks both the category and "other", English is not asked and the key with ".other" is
// returned.
QString Localization::plural(const QString& key, qint64 count, const TrNamedArgs& named) const
{
    const char* category = count == 0 ? "zero" : count == 1 ? "one" : count == 2 ? "two" : "other";
    // The plural object of the current language, or English's when the language has none.
    QJsonValue forms = m_current.find(key);
    if (!forms.isObject())
        forms = m_english.find(key);
    const QJsonObject object = forms.toObject();
    QJsonValue chosen = object.value(QLatin1String(category));
    if (!chosen.isString())
        chosen = object.value(QLatin1String("other"));
    if (!chosen.isString())
        return key + QStringLiteral(".other");
    // The count goes in as the positional value, so "{}" shows it exactly, while "{count}" is
    // filled only if the caller named it.
    return fillPlaceholders(chosen.toString(), named, {QString::number(count)});
}

} // namespace tarvo

namespace tarvo {

// 1234 is divided by 1000 to 1.234 and written "1.2" with a decimal point in every language.
// Counts below a thousand, negative ones included, are written whole.
QString compactNumber(qint64 count)
{
    struct Magnitude {
        qint64 unit;
        const char* key;
    };
    static constexpr Magnitude magnitudes[] = {
        {1'000'000'000, "numbers.billions"}, {1'000'000, "numbers.millions"}, {1'000, "numbers.thousands"}};
    // The largest unit comes first, so 1,500,000 stops at millions and never reaches thousands.
    for (const Magnitude& m : magnitudes)
        if (count >= m.unit)
            return l10n(QString::fromLatin1(m.key),
                        {{QStringLiteral("value"), QString::number(double(count) / double(m.unit), 'f', 1)}});
    return QString::number(count);
}

// The exact count chooses the plural form while "{count}" shows the compact one: 1234 takes
// "other" and shows the thousands text for "1.2".
QString compactViewCount(qint64 count)
{
    return Localization::instance().plural(QStringLiteral("numbers.views"), count,
                                           {{QStringLiteral("count"), compactNumber(count)}});
}

} // namespace tarvo

namespace tarvo {

// A key not asked for before opens and parses the file of each supported language; the result is
// then kept for the life of the process.
QStringList textsInEveryLanguage(const QString& key)
{
    static QHash<QString, QStringList> read;
    const auto found = read.constFind(key);
    if (found != read.constEnd())
        return *found;
    QStringList texts;
    for (const QString& language : Localization::supportedLanguages()) {
        QFile file(Localization::translationPath(language));
        // A language whose file is missing or invalid is left out without a log entry.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const std::optional<Translation> translation = Translation::parse(file.readAll());
        if (!translation)
            continue;
        if (const std::optional<QString> text = translation->text(key); text && !text->isEmpty() && !texts.contains(*text))
            texts.append(*text);
    }
    // A key without any text is remembered as an empty list, so its next lookup reads no files
    // either.
    read.insert(key, texts);
    return texts;
}

} // namespace tarvo
