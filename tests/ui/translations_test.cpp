// The shipped translation files as a user meets them: every language has every English key written
// with English's placeholders and valid plural forms, English itself is written rather than made
// from key names, and every character of every language has a glyph in the installed fonts.
#include "core/l10n/localization.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

using namespace tarvo;

namespace {

// Texts that stay as they are in every language: names and units.
const QSet<QString> kSameInEveryLanguage{
    QStringLiteral("OK"),          QStringLiteral("YouTube"),     QStringLiteral("TikTok"),
    QStringLiteral("Bilibili"),    QStringLiteral("Dailymotion"), QStringLiteral("Douyin"),
    QStringLiteral("Facebook"),    QStringLiteral("Instagram"),   QStringLiteral("LinkedIn"),
    QStringLiteral("Pinterest"),   QStringLiteral("Reddit"),      QStringLiteral("SoundCloud"),
    QStringLiteral("Threads"),     QStringLiteral("Vimeo"),       QStringLiteral("X (Twitter)"),
    // YouTube's own name for its tab of short videos.
    QStringLiteral("Shorts"),
    QStringLiteral("K-Pop"),       QStringLiteral("AI"),          QStringLiteral("AI & ChatGPT"),
    QStringLiteral("Lo-Fi Hip Hop"), QStringLiteral("AAC"),       QStringLiteral("MP3"),
    QStringLiteral("Opus"),        QStringLiteral("AV1"),         QStringLiteral("H.264"),
    QStringLiteral("H.265"),       QStringLiteral("VP9"),         QStringLiteral("AVI"),
    QStringLiteral("FLV"),         QStringLiteral("M4V"),         QStringLiteral("MKV"),
    QStringLiteral("MOV"),         QStringLiteral("MP4"),         QStringLiteral("WebM"),
    QStringLiteral("PIN"),         QStringLiteral("FAQ"),         QStringLiteral("HD"),
    QStringLiteral("SD"),          QStringLiteral("{} of {}"),    QStringLiteral("{kbps} kbps"),
    QStringLiteral("{value} MB"),  QStringLiteral("{value} s"),   QStringLiteral("{format} · {bitrate} kbps"),
    QStringLiteral("{label} · {size}"),
    QStringLiteral("{format}"),
    QStringLiteral("{title}: {reason}"), QStringLiteral("{done} of {total}"),
    QStringLiteral("http://host:port"), QStringLiteral("2160p Ultra HD"),
    QStringLiteral("Supported: http://, https://, socks5://")};

// Words that a language writes as English does (loanwords, cognates, names of countries), one
// list per language, "|" between texts.
const std::map<QString, QString> kSpelledAsInEnglish{
    {QStringLiteral("vi"), QStringLiteral("Brazil|Canada|Codec|Proxy|Video|Video {position}")},
    {QStringLiteral("es"), QStringLiteral("Audio|Australia|Chat|Error|Extras|General|Hindi|India|Local|Manual|Normal|Original|"
                                          "Original ({lang})|Proxy")},
    {QStringLiteral("pt"), QStringLiteral("Chat|Cinema|Codec|Downloads|E-mail|Extras|Hindi|Local|Manual|Normal|Original|"
                                          "Original ({lang})|Player|Playlist|Playlists|Proxy|Status|Tags|Volume|"
                                          "{count} item|{count} playlists")},
    {QStringLiteral("de"), QStringLiteral("Audio|Bitrate|Browser|Chat|Codec|Container|Downloads|Extras|Format|Hindi|Info|"
                                          "Japan|Limit|Minute|Name|Name (A–Z)|Name (Z–A)|Normal|Original|Original ({lang})|"
                                          "Passphrase|Player|Playlist|Playlists|Position|Proxy|Region|Status|Stream|"
                                          "Support|System|Tags|Version {}|Video|Video {position}|Videos|Container: {value}")},
    {QStringLiteral("fr"), QStringLiteral("Action|Actions|Active|Assistant|Audio|Canada|Codec|Collection|Contact|"
                                          "Conversation|Date|E-mail|Extras|Football|Format|France|Hindi|Image|Images|Local|Message|Minute|Mode|"
                                          "Notes|Notifications|Original|Page {page}|Pause|Photos|Playlist|Playlists|Position|"
                                          "Proxy|Science|Source|Sources|Suggestions|Support|Tech|Transition|Type|Version {}|"
                                          "Volume|{count} images|{count} messages|{count} minutes|{count} playlists|"
                                          "{} questions")},
    {QStringLiteral("id"), QStringLiteral("Audio|Australia|Edit|File|Folder|Format|India|Info|Lossless|Manual|Mode|Platform|"
                                          "Playlist|Status|Video|Volume|{format} · lossless")},
    {QStringLiteral("tr"), QStringLiteral("HD video|Normal|Platform|Proxy|SD video|Video")},
};

const QStringList kPluralForms{QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"),
                               QStringLiteral("other")};

QJsonObject readLanguage(const QString& language)
{
    QFile file(Localization::translationPath(language));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString error;
    const std::optional<Translation> parsed = Translation::parse(file.readAll(), &error);
    EXPECT_TRUE(parsed.has_value()) << language.toStdString() << ": " << error.toStdString();
    file.seek(0);
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool isPluralObject(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!kPluralForms.contains(it.key()))
            return false;
    return true;
}

// Every text of a translation file in file order: the dotted key and its value (a string, or a
// plural object).
void forEachText(const QJsonObject& node, const QString& prefix,
                 const std::function<void(const QString&, const QJsonValue&)>& visit)
{
    for (auto it = node.begin(); it != node.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it->isObject() && !isPluralObject(*it))
            forEachText(it->toObject(), key, visit);
        else
            visit(key, *it);
    }
}

QStringList placeholders(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral(R"(\{\w*\})"));
    QStringList found;
    for (auto m = placeholder.globalMatch(text); m.hasNext();)
        found << m.next().captured(0);
    found.sort();
    return found;
}

QStringList textsOf(const QJsonValue& value)
{
    if (value.isString())
        return {value.toString()};
    QStringList texts;
    const QJsonObject forms = value.toObject();
    for (auto it = forms.begin(); it != forms.end(); ++it)
        texts << it->toString();
    return texts;
}

class TranslationsTest : public ::testing::Test {
protected:
    void SetUp() override { Localization::setTranslationsFolder(QString()); }
    void TearDown() override { Localization::instance().unload(); }
};

TEST_F(TranslationsTest, EveryLanguageHasEveryKeyWithEnglishPlaceholdersAndPluralForms)
{
    const QJsonObject english = readLanguage(QStringLiteral("en"));
    ASSERT_FALSE(english.isEmpty());
    for (const QString& language : Localization::supportedLanguages()) {
        if (language == QLatin1String("en"))
            continue;
        SCOPED_TRACE(language.toStdString());
        ASSERT_TRUE(Localization::instance().load(language));
        const Translation translation(readLanguage(language));
        const auto spelled = kSpelledAsInEnglish.find(language);
        const QStringList borrowed = spelled == kSpelledAsInEnglish.end()
                                         ? QStringList()
                                         : spelled->second.split(QLatin1Char('|'));
        int keys = 0;
        forEachText(english, QString(), [&](const QString& key, const QJsonValue& englishValue) {
            ++keys;
            const QJsonValue own = translation.find(key);
            const std::string where = language.toStdString() + " " + key.toStdString();
            if (englishValue.isString()) {
                ASSERT_TRUE(own.isString()) << where << ": no text";
                const QString text = own.toString();
                const QString englishText = englishValue.toString();
                EXPECT_FALSE(text.trimmed().isEmpty()) << where << ": empty";
                EXPECT_EQ(placeholders(text), placeholders(englishText)) << where << ": \"" << text.toStdString() << "\"";
                if (text == englishText) {
                    EXPECT_TRUE(kSameInEveryLanguage.contains(text) || borrowed.contains(text))
                        << where << ": still English: \"" << text.toStdString() << "\"";
                }
                // The real lookup shows the language's own text, not the English fallback.
                if (!text.contains(QLatin1Char('@'))) {
                    EXPECT_EQ(Localization::instance().tr(key), text) << where;
                }
                return;
            }
            ASSERT_TRUE(isPluralObject(own)) << where << ": not a plural text";
            const QJsonObject forms = own.toObject();
            ASSERT_TRUE(forms.value(QStringLiteral("other")).isString()) << where << ": no \"other\" form";
            const QStringList englishOther = placeholders(englishValue.toObject().value(QStringLiteral("other")).toString());
            for (auto form = forms.begin(); form != forms.end(); ++form) {
                ASSERT_TRUE(form->isString()) << where << "." << form.key().toStdString();
                const QStringList holes = placeholders(form->toString());
                if (form.key() == QLatin1String("other")) {
                    EXPECT_EQ(holes, englishOther) << where << ".other";
                }
                for (const QString& p : holes) {
                    EXPECT_TRUE(englishOther.contains(p))
                        << where << "." << form.key().toStdString() << ": " << p.toStdString();
                }
            }
            // Counts 0, 1, 2 and many each read as a text of the language with the count in it where
            // the form shows one.
            for (qint64 n : {0, 1, 2, 7}) {
                // The other named values of the text ("{name}") are given too, as every caller gives them.
                TrNamedArgs named{{QStringLiteral("count"), QString::number(n)}};
                for (const QString& hole : englishOther)
                    if (hole != QLatin1String("{count}") && hole.size() > 2)
                        named.push_back({hole.mid(1, hole.size() - 2), QStringLiteral("x")});
                const QString shown = Localization::instance().plural(key, n, named);
                EXPECT_FALSE(shown.contains(QLatin1Char('{'))) << where << " n=" << n << ": " << shown.toStdString();
                EXPECT_FALSE(shown.endsWith(QStringLiteral(".other"))) << where << " n=" << n;
            }
        });
        EXPECT_GT(keys, 1400);
    }
}

// A count of things in English ("{count} files", "About {count} minutes") reads "1 files" for one
// unless the text has its form for one; the few that never show a count of one say why here.
TEST_F(TranslationsTest, EveryEnglishCountOfThingsHasItsFormForOne)
{
    const QSet<QString> neverOne{
        // Shown only for a choice of several: one file has a text of its own.
        QStringLiteral("studioLibrarySurface.deleteManyBody"), QStringLiteral("studioLibrarySurface.deleteManyTitle"),
        // A failure pattern is told only from its third failure on.
        QStringLiteral("diagnostics.patternSummary"),
        // A loop's counts to choose from start at two.
        QStringLiteral("converter.panels.loop.caption"), QStringLiteral("converter.panels.loop.captionWithLength")};
    const QRegularExpression countOfThings(QStringLiteral("\\{count\\} (?:[a-z]+ )?[a-z]+s\\b"));
    QStringList lacking;
    forEachText(readLanguage(QStringLiteral("en")), QString(), [&](const QString& key, const QJsonValue& value) {
        if (value.isString() && countOfThings.match(value.toString()).hasMatch() && !neverOne.contains(key))
            lacking << key + QStringLiteral(": ") + value.toString();
    });
    EXPECT_TRUE(lacking.isEmpty()) << lacking.join(QLatin1Char('\n')).toStdString();
}

// A text made of its key's words ("Search placeholder", "Quick failed body") names where it sits
// rather than saying anything; such texts must never reach a screen.
TEST_F(TranslationsTest, NoEnglishTextIsMerelyItsKeyWords)
{
    // Words that name a text's place on the screen rather than say anything: at the end ("Search
    // placeholder", "Quick failed body") or at the start ("Tab all", "Country au").
    static const QSet<QString> placeAtEnd{
        QStringLiteral("hint"),   QStringLiteral("desc"),   QStringLiteral("description"), QStringLiteral("placeholder"),
        QStringLiteral("tooltip"), QStringLiteral("body"),  QStringLiteral("msg"),         QStringLiteral("short"),
        QStringLiteral("label"),  QStringLiteral("popover"), QStringLiteral("picker"),     QStringLiteral("toast"),
        QStringLiteral("intro"),  QStringLiteral("helper"), QStringLiteral("confirm"),     QStringLiteral("subtitle"),
        QStringLiteral("section"), QStringLiteral("action"), QStringLiteral("toggle")};
    static const QSet<QString> placeAtStart{
        QStringLiteral("meta"),   QStringLiteral("country"), QStringLiteral("greeting"),  QStringLiteral("recurrence"),
        QStringLiteral("rationale"), QStringLiteral("tab"),  QStringLiteral("suggestion"), QStringLiteral("status"),
        QStringLiteral("about"),  QStringLiteral("theme"),  QStringLiteral("mode"),        QStringLiteral("category"),
        QStringLiteral("group"),  QStringLiteral("info"),   QStringLiteral("error"),       QStringLiteral("section"),
        QStringLiteral("card"),   QStringLiteral("hint")};
    // Words split out of a format or unit name: "Mp 3D esc", "Date last 30D ays".
    static const QRegularExpression splitName(QStringLiteral(R"(\d[A-Z] [a-z]|\b(?:Mp|M|Av|H|Vp) \d)"));
    auto keyWords = [](const QString& segment) {
        QString spaced = segment;
        spaced.replace(QRegularExpression(QStringLiteral("([a-z0-9])([A-Z])")), QStringLiteral("\\1 \\2"));
        return spaced.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    auto words = [](const QString& text) {
        QString plain = text.toLower();
        plain.remove(QRegularExpression(QStringLiteral(R"(\{\w*\})")));
        plain.remove(QRegularExpression(QStringLiteral("[^a-z0-9 ]")));
        return plain.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };

    const QJsonObject english = readLanguage(QStringLiteral("en"));
    const Translation translation(english);
    std::vector<std::string> generated;
    forEachText(english, QString(), [&](const QString& key, const QJsonValue& value) {
        const QStringList segments = key.split(QLatin1Char('.'));
        for (const QString& text : textsOf(value)) {
            if (splitName.match(text).hasMatch()) {
                generated.push_back(key.toStdString() + ": \"" + text.toStdString() + "\"");
                continue;
            }
            const QStringList said = words(text);
            for (const QStringList& named :
                 {keyWords(segments.last()), keyWords(segments.mid(segments.size() - 2).join(QLatin1Char(' ')))}) {
                const bool rolePart =
                    !said.isEmpty() && (placeAtStart.contains(said.first()) || placeAtEnd.contains(said.last()));
                if (said.size() >= 2 && said == named && rolePart)
                    generated.push_back(key.toStdString() + ": \"" + text.toStdString() + "\"");
            }
        }
    });
    // A hint or description that repeats its own title or label tells the user nothing more.
    for (const auto& [text, sameAs] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("errorFeedback.hint."), QStringLiteral("errorFeedback.title.")},
             {QStringLiteral("diagnostics.explanation."), QStringLiteral("errorFeedback.title.")}}) {
        const QJsonObject family = translation.find(text.chopped(1)).toObject();
        for (auto it = family.begin(); it != family.end(); ++it)
            if (translation.text(sameAs + it.key()) == it->toString())
                generated.push_back((text + it.key()).toStdString() + ": repeats its title");
    }
    const QJsonObject actions = translation.find(QStringLiteral("diagnostics.action")).toObject();
    for (auto it = actions.begin(); it != actions.end(); ++it)
        if (it.key().endsWith(QStringLiteral("Desc"))
            && actions.value(it.key().chopped(4) + QStringLiteral("Label")).toString() == it->toString())
            generated.push_back("diagnostics.action." + it.key().toStdString() + ": repeats its label");

    for (const std::string& g : generated)
        ADD_FAILURE() << g;
}

// Looks for a glyph of one character among the installed families, the last family that had one
// first: texts of one script mostly come from the same font.
class GlyphFinder {
public:
    explicit GlyphFinder(QStringList families)
    {
        for (const QString& family : families) {
            QFont font(family);
            font.setStyleStrategy(QFont::NoFontMerging);
            m_metrics.push_back(std::make_unique<QFontMetrics>(font));
            m_families << family;
        }
    }
    bool covers(char32_t c)
    {
        if (m_last >= 0 && m_metrics[size_t(m_last)]->inFontUcs4(c))
            return true;
        for (size_t i = 0; i < m_metrics.size(); ++i)
            if (m_metrics[i]->inFontUcs4(c)) {
                m_last = int(i);
                return true;
            }
        return false;
    }

private:
    std::vector<std::unique_ptr<QFontMetrics>> m_metrics;
    QStringList m_families;
    int m_last = -1;
};

TEST_F(TranslationsTest, EveryCharacterOfEveryLanguageHasAGlyphInTheInstalledFonts)
{
    // Only the fonts the setup installs count, so that a machine set up from scratch shows the same.
    QStringList families;
    for (const QString& family : QFontDatabase::families())
        if (family.startsWith(QStringLiteral("Noto")) || family.startsWith(QStringLiteral("DejaVu")))
            families << family;
    ASSERT_FALSE(families.isEmpty()) << "no Noto or DejaVu font installed: run scripts/setup";
    GlyphFinder finder(families);
    for (const QString& language : Localization::supportedLanguages()) {
        SCOPED_TRACE(language.toStdString());
        QSet<char32_t> missing;
        int characters = 0;
        forEachText(readLanguage(language), QString(), [&](const QString&, const QJsonValue& value) {
            for (const QString& text : textsOf(value))
                for (char32_t c : text.toUcs4()) {
                    // Spaces and invisible format marks have no glyph of their own.
                    if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Format)
                        continue;
                    ++characters;
                    if (!finder.covers(c))
                        missing.insert(c);
                }
        });
        EXPECT_GT(characters, 0);
        for (char32_t c : missing)
            ADD_FAILURE() << language.toStdString() << ": no installed font has U+" << std::hex << uint32_t(c);
    }
}

namespace {

// Arrows that point a way along the line: the ones drawn toward the right (forward in a
// left-to-right line) and those drawn toward the left. A glyph keeps its drawn shape in a
// right-to-left line, so such a language writes the mirrored one.
const QString kArrowsToTheRight = QStringLiteral("\u2192\u27F6\u279C\u2794\u21D2\u203A\u25B8");
const QString kArrowsToTheLeft = QStringLiteral("\u2190\u27F5\u21D0\u2039\u25C2");

bool holdsAnyOf(const QString& text, const QString& glyphs)
{
    return std::any_of(glyphs.begin(), glyphs.end(), [&](QChar c) { return text.contains(c); });
}

// Why a right-to-left language's text points the wrong way, empty when it does not: where the
// English points one way, the translation holds no arrow pointing that same way, and it holds
// no arrow where the English has none to say what it means.
QString wrongWayArrow(const QString& english, const QString& rightToLeft)
{
    const bool englishRight = holdsAnyOf(english, kArrowsToTheRight);
    const bool englishLeft = holdsAnyOf(english, kArrowsToTheLeft);
    if (englishRight && holdsAnyOf(rightToLeft, kArrowsToTheRight))
        return QStringLiteral("points right as the English does");
    if (englishLeft && holdsAnyOf(rightToLeft, kArrowsToTheLeft))
        return QStringLiteral("points left as the English does");
    if (!englishRight && !englishLeft && (holdsAnyOf(rightToLeft, kArrowsToTheRight) || holdsAnyOf(rightToLeft, kArrowsToTheLeft)))
        return QStringLiteral("holds an arrow the English does not");
    return {};
}

} // namespace

// An arrow written into a text points the reading way of its language: a right-to-left language
// holds the mirror of the English arrow, never the English one.
TEST_F(TranslationsTest, ARightToLeftLanguagesArrowsPointItsReadingWay)
{
    const struct {
        const char* english;
        const char* translated;
        bool wrong;
    } judged[] = {{"Open \u2192", "\u0627\u0641\u062A\u062D \u2192", true},
                  {"Open \u2192", "\u0627\u0641\u062A\u062D \u2190", false},
                  {"\u2190 Back", "\u2190 \u0631\u062C\u0648\u0639", true},
                  {"Settings \u203A About", "\u0627\u0644\u0625\u0639\u062F\u0627\u062F\u0627\u062A \u2039 \u062D\u0648\u0644", false},
                  {"Settings under About", "\u0627\u0644\u0625\u0639\u062F\u0627\u062F\u0627\u062A \u203A \u062D\u0648\u0644", true},
                  {"Settings under About", "\u0627\u0644\u0625\u0639\u062F\u0627\u062F\u0627\u062A", false}};
    for (const auto& j : judged)
        EXPECT_EQ(!wrongWayArrow(QString::fromUtf8(j.english), QString::fromUtf8(j.translated)).isEmpty(), j.wrong) << j.english;

    const QJsonObject english = readLanguage(QStringLiteral("en"));
    std::map<QString, QStringList> englishTexts;
    forEachText(english, QString(), [&](const QString& key, const QJsonValue& value) { englishTexts[key] = textsOf(value); });
    int rightToLeftLanguages = 0;
    for (const QString& language : Localization::supportedLanguages()) {
        if (Localization::layoutDirection(language) != Qt::RightToLeft)
            continue;
        ++rightToLeftLanguages;
        forEachText(readLanguage(language), QString(), [&](const QString& key, const QJsonValue& value) {
            const QString englishText = englishTexts[key].join(QLatin1Char('\n'));
            for (const QString& text : textsOf(value))
                if (const QString why = wrongWayArrow(englishText, text); !why.isEmpty())
                    ADD_FAILURE() << language.toStdString() << " " << key.toStdString() << ": " << why.toStdString() << ": "
                                  << text.toStdString();
        });
    }
    EXPECT_GT(rightToLeftLanguages, 0);
}

TEST_F(TranslationsTest, LayoutDirectionFollowsTheLanguage)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ja")));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    Localization::instance().unload();
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

} // namespace
