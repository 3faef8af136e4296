#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <concepts>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarvo {

class PreferencesStore;

// One value filled into a text. Whole numbers are written in plain decimal digits whatever the
// language (no grouping, no local digits); texts go in unchanged.
class TrArg {
public:
    TrArg(const QString& text) : m_text(text) {}
    TrArg(const char* text) : m_text(QString::fromUtf8(text)) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    TrArg(T number) : m_text(QString::number(number))
    {
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

using TrNamedArgs = std::vector<std::pair<QString, QString>>;

// One loaded translation file: the JSON object of one language. A key is found as a top-level
// member named by the whole dotted key, else along the nested path of its segments.
class Translation {
public:
    Translation() = default;
    explicit Translation(QJsonObject root) : m_root(std::move(root)) {}
    // Parses a translation document; nullopt with the reason in *error when it is not a JSON object.
    static std::optional<Translation> parse(const QByteArray& json, QString* error = nullptr);

    bool isEmpty() const { return m_root.isEmpty(); }
    QJsonValue find(const QString& key) const;
    std::optional<QString> text(const QString& key) const;

private:
    QJsonObject m_root;
};

// The localisation root: the supported languages, the current language's translation with English
// behind it, and the two lookups every text goes through. Lives on the UI thread.
class Localization : public QObject {
    Q_OBJECT
public:
    static Localization& instance();

    // The 15 supported language codes, English first.
    static const QStringList& supportedLanguages();
    // The supported language for a saved choice or a device locale name ("pt_BR", "in", "nl"):
    // the language part only, "in" counts as "id", English when none matches.
    static QString resolveLanguage(const QString& localeName);
    // The direction a language is written in: right to left for Arabic, left to right otherwise.
    static Qt::LayoutDirection layoutDirection(const QString& language);
    // The start-up choice: the language saved under "locale" if any, else the device's.
    static QString chooseLanguage(const PreferencesStore* store, const QString& deviceLocaleName);
    // Where a language's translation file is read from; a folder for tests, the embedded assets
    // otherwise.
    static QString translationPath(const QString& language);
    static void setTranslationsFolder(const QString& folder);

    // Loads a language. English is always loaded as the fallback. A file that is missing or not
    // valid JSON leaves that language empty (every text then comes from English) and is logged;
    // the application keeps running. The application's layout direction follows the language.
    // Returns whether the language's own file loaded.
    bool load(const QString& language);
    // load() plus the saved choice under "locale"; announces languageChanged.
    bool setLanguage(const QString& language, PreferencesStore* store);
    // Forgets every loaded translation (lookups yield their keys again).
    void unload();

    QString language() const { return m_language; }
    bool isLoaded() const { return m_loaded; }
    QString lastLoadError() const { return m_lastError; }

    // The text of a key: current language, then English, then the key itself; references resolved,
    // then named and positional placeholders filled.
    QString tr(const QString& key, const QStringList& positional = {}, const TrNamedArgs& named = {}) const;
    // The count-chosen form of a plural text: 0 "zero", 1 "one", 2 "two", anything else "other",
    // the same in every language; a missing form falls back to "other".
    QString plural(const QString& key, qint64 count, const TrNamedArgs& named = {}) const;
    // Whether the current language or English has a text for the key.
    bool hasText(const QString& key) const;
    // A fixed English text that a lower layer made (a refusal, a stored failure) in the current
    // language: the key under the section whose English text it is, a placeholder of that text
    // standing for any words, which are carried over. Nullopt when no English text of the section
    // reads so.
    std::optional<QString> fromEnglish(const QString& section, const QString& englishText) const;

Q_SIGNALS:
    void languageChanged(const QString& language);

private:
    Localization() = default;
    QJsonValue findValue(const QString& key) const;
    QString resolveReferences(const QString& text, int depth) const;
    std::optional<QString> plainText(const QString& key) const;

    Translation m_current;
    // The English texts of a section by text, and those with placeholders as patterns; made on
    // first use, forgotten with English.
    struct EnglishIndex {
        QHash<QString, QString> keyByText;
        std::vector<std::pair<QRegularExpression, QString>> patterns;
    };
    mutable QHash<QString, std::shared_ptr<const EnglishIndex>> m_englishIndex;
    Translation m_english;
    QString m_language;
    QString m_lastError;
    bool m_loaded = false;
};

// Fills "{name}" for each named argument in order, then the first remaining "{}" for each
// positional argument in order.
QString fillPlaceholders(QString text, const TrNamedArgs& named, const QStringList& positional);

// The text of a key in the current language with its named placeholders filled: the one lookup
// every screen makes.
inline QString l10n(const QString& key, const TrNamedArgs& named = {})
{
    return Localization::instance().tr(key, {}, named);
}

} // namespace tarvo
