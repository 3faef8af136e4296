/*
 * Holds the table of subtitle languages and turns the various tags a track may carry into that
 * table's keys. Free-form tags go through normaliseSubtitleLanguage first, which tries keys, then
 * short codes, then aliases; the key it returns is what the name and code lookups expect. Those
 * lookups match keys alone, so a short code or alias passed straight to them is treated as
 * unknown. Unknown languages are not an error: their tag travels through unchanged and serves as
 * its own name and code. Both tables are built on first use and never modified afterwards.
 */
#include "features/converter/domain/entities/subtitle_languages.h"

namespace tarvo {

// A list of pairs rather than a map, because the row order is itself part of the data and a keyed
// container would lose it. The reference stays valid for the rest of the program, and the searches
// below simply walk the rows from the top.
const QList<QPair<QString, SubtitleLanguage>>& subtitleLanguages()
{
    // Rows are sorted by English name, not by key, which is why "ben" (Bangla) comes before "baq"
    // (Basque). A new language goes in at its alphabetical place, above the "und" row. Keys and
    // codes must be lower case, since tags are lower-cased before they are compared, and each must
    // stay unique, because the first match wins. The code is not always two letters: Filipino uses
    // "fil" for both key and code, and the "und" row uses "sub".
    static const QList<QPair<QString, SubtitleLanguage>> table{
        {QStringLiteral("afr"), {QStringLiteral("Afrikaans"), QStringLiteral("Afrikaans"), QStringLiteral("af")}},
        {QStringLiteral("alb"), {QStringLiteral("Albanian"), QStringLiteral("Shqip"), QStringLiteral("sq")}},
        {QStringLiteral("amh"), {QStringLiteral("Amharic"), QStringLiteral("አማርኛ"), QStringLiteral("am")}},
        {QStringLiteral("ara"), {QStringLiteral("Arabic"), QStringLiteral("العربية"), QStringLiteral("ar")}},
        {QStringLiteral("arm"), {QStringLiteral("Armenian"), QStringLiteral("Հայերեն"), QStringLiteral("hy")}},
        {QStringLiteral("aze"), {QStringLiteral("Azerbaijani"), QStringLiteral("Azərbaycan"), QStringLiteral("az")}},
        {QStringLiteral("ben"), {QStringLiteral("Bangla"), QStringLiteral("বাংলা"), QStringLiteral("bn")}},
        {QStringLiteral("baq"), {QStringLiteral("Basque"), QStringLiteral("Euskara"), QStringLiteral("eu")}},
        {QStringLiteral("bel"), {QStringLiteral("Belarusian"), QStringLiteral("Беларуская"), QStringLiteral("be")}},
        {QStringLiteral("bos"), {QStringLiteral("Bosnian"), QStringLiteral("Bosanski"), QStringLiteral("bs")}},
        {QStringLiteral("bul"), {QStringLiteral("Bulgarian"), QStringLiteral("Български"), QStringLiteral("bg")}},
        {QStringLiteral("bur"), {QStringLiteral("Burmese"), QStringLiteral("မြန်မာ"), QStringLiteral("my")}},
        {QStringLiteral("cat"), {QStringLiteral("Catalan"), QStringLiteral("Català"), QStringLiteral("ca")}},
        {QStringLiteral("chi"), {QStringLiteral("Chinese"), QStringLiteral("中文"), QStringLiteral("zh")}},
        {QStringLiteral("hrv"), {QStringLiteral("Croatian"), QStringLiteral("Hrvatski"), QStringLiteral("hr")}},
        {QStringLiteral("cze"), {QStringLiteral("Czech"), QStringLiteral("Čeština"), QStringLiteral("cs")}},
        {QStringLiteral("dan"), {QStringLiteral("Danish"), QStringLiteral("Dansk"), QStringLiteral("da")}},
        {QStringLiteral("dut"), {QStringLiteral("Dutch"), QStringLiteral("Nederlands"), QStringLiteral("nl")}},
        {QStringLiteral("eng"), {QStringLiteral("English"), QStringLiteral("English"), QStringLiteral("en")}},
        {QStringLiteral("epo"), {QStringLiteral("Esperanto"), QStringLiteral("Esperanto"), QStringLiteral("eo")}},
        {QStringLiteral("est"), {QStringLiteral("Estonian"), QStringLiteral("Eesti"), QStringLiteral("et")}},
        {QStringLiteral("fil"), {QStringLiteral("Filipino"), QStringLiteral("Filipino"), QStringLiteral("fil")}},
        {QStringLiteral("fin"), {QStringLiteral("Finnish"), QStringLiteral("Suomi"), QStringLiteral("fi")}},
        {QStringLiteral("fre"), {QStringLiteral("French"), QStringLiteral("Français"), QStringLiteral("fr")}},
        {QStringLiteral("glg"), {QStringLiteral("Galician"), QStringLiteral("Galego"), QStringLiteral("gl")}},
        {QStringLiteral("geo"), {QStringLiteral("Georgian"), QStringLiteral("ქართული"), QStringLiteral("ka")}},
        {QStringLiteral("ger"), {QStringLiteral("German"), QStringLiteral("Deutsch"), QStringLiteral("de")}},
        {QStringLiteral("gre"), {QStringLiteral("Greek"), QStringLiteral("Ελληνικά"), QStringLiteral("el")}},
        {QStringLiteral("guj"), {QStringLiteral("Gujarati"), QStringLiteral("ગુજરાતી"), QStringLiteral("gu")}},
        {QStringLiteral("hau"), {QStringLiteral("Hausa"), QStringLiteral("Hausa"), QStringLiteral("ha")}},
        {QStringLiteral("heb"), {QStringLiteral("Hebrew"), QStringLiteral("עברית"), QStringLiteral("he")}},
        {QStringLiteral("hin"), {QStringLiteral("Hindi"), QStringLiteral("हिन्दी"), QStringLiteral("hi")}},
        {QStringLiteral("hun"), {QStringLiteral("Hungarian"), QStringLiteral("Magyar"), QStringLiteral("hu")}},
        {QStringLiteral("ice"), {QStringLiteral("Icelandic"), QStringLiteral("Íslenska"), QStringLiteral("is")}},
        {QStringLiteral("ind"), {QStringLiteral("Indonesian"), QStringLiteral("Indonesia"), QStringLiteral("id")}},
        {QStringLiteral("gle"), {QStringLiteral("Irish"), QStringLiteral("Gaeilge"), QStringLiteral("ga")}},
        {QStringLiteral("ita"), {QStringLiteral("Italian"), QStringLiteral("Italiano"), QStringLiteral("it")}},
        {QStringLiteral("jpn"), {QStringLiteral("Japanese"), QStringLiteral("日本語"), QStringLiteral("ja")}},
        {QStringLiteral("jav"), {QStringLiteral("Javanese"), QStringLiteral("Basa Jawa"), QStringLiteral("jv")}},
        {QStringLiteral("kan"), {QStringLiteral("Kannada"), QStringLiteral("ಕನ್ನಡ"), QStringLiteral("kn")}},
        {QStringLiteral("kaz"), {QStringLiteral("Kazakh"), QStringLiteral("Қазақ"), QStringLiteral("kk")}},
        {QStringLiteral("khm"), {QStringLiteral("Khmer"), QStringLiteral("ខ្មែរ"), QStringLiteral("km")}},
        {QStringLiteral("kor"), {QStringLiteral("Korean"), QStringLiteral("한국어"), QStringLiteral("ko")}},
        {QStringLiteral("kur"), {QStringLiteral("Kurdish"), QStringLiteral("Kurdî"), QStringLiteral("ku")}},
        {QStringLiteral("kir"), {QStringLiteral("Kyrgyz"), QStringLiteral("Кыргызча"), QStringLiteral("ky")}},
        {QStringLiteral("lao"), {QStringLiteral("Lao"), QStringLiteral("ລາວ"), QStringLiteral("lo")}},
        {QStringLiteral("lav"), {QStringLiteral("Latvian"), QStringLiteral("Latviešu"), QStringLiteral("lv")}},
        {QStringLiteral("lit"), {QStringLiteral("Lithuanian"), QStringLiteral("Lietuvių"), QStringLiteral("lt")}},
        {QStringLiteral("ltz"), {QStringLiteral("Luxembourgish"), QStringLiteral("Lëtzebuergesch"), QStringLiteral("lb")}},
        {QStringLiteral("mac"), {QStringLiteral("Macedonian"), QStringLiteral("Македонски"), QStringLiteral("mk")}},
        {QStringLiteral("mlg"), {QStringLiteral("Malagasy"), QStringLiteral("Malagasy"), QStringLiteral("mg")}},
        {QStringLiteral("may"), {QStringLiteral("Malay"), QStringLiteral("Bahasa Melayu"), QStringLiteral("ms")}},
        {QStringLiteral("mal"), {QStringLiteral("Malayalam"), QStringLiteral("മലയാളം"), QStringLiteral("ml")}},
        {QStringLiteral("mlt"), {QStringLiteral("Maltese"), QStringLiteral("Malti"), QStringLiteral("mt")}},
        {QStringLiteral("mao"), {QStringLiteral("Maori"), QStringLiteral("Te Reo Māori"), QStringLiteral("mi")}},
        {QStringLiteral("mar"), {QStringLiteral("Marathi"), QStringLiteral("मराठी"), QStringLiteral("mr")}},
        {QStringLiteral("mon"), {QStringLiteral("Mongolian"), QStringLiteral("Монгол"), QStringLiteral("mn")}},
        {QStringLiteral("nep"), {QStringLiteral("Nepali"), QStringLiteral("नेपाली"), QStringLiteral("ne")}},
        {QStringLiteral("nor"), {QStringLiteral("Norwegian"), QStringLiteral("Norsk"), QStringLiteral("no")}},
        {QStringLiteral("pus"), {QStringLiteral("Pashto"), QStringLiteral("پښتو"), QStringLiteral("ps")}},
        {QStringLiteral("per"), {QStringLiteral("Persian"), QStringLiteral("فارسی"), QStringLiteral("fa")}},
        {QStringLiteral("pol"), {QStringLiteral("Polish"), QStringLiteral("Polski"), QStringLiteral("pl")}},
        {QStringLiteral("por"), {QStringLiteral("Portuguese"), QStringLiteral("Português"), QStringLiteral("pt")}},
        {QStringLiteral("pan"), {QStringLiteral("Punjabi"), QStringLiteral("ਪੰਜਾਬੀ"), QStringLiteral("pa")}},
        {QStringLiteral("rum"), {QStringLiteral("Romanian"), QStringLiteral("Română"), QStringLiteral("ro")}},
        {QStringLiteral("rus"), {QStringLiteral("Russian"), QStringLiteral("Русский"), QStringLiteral("ru")}},
        {QStringLiteral("srp"), {QStringLiteral("Serbian"), QStringLiteral("Српски"), QStringLiteral("sr")}},
        {QStringLiteral("snd"), {QStringLiteral("Sindhi"), QStringLiteral("سنڌي"), QStringLiteral("sd")}},
        {QStringLiteral("sin"), {QStringLiteral("Sinhala"), QStringLiteral("සිංහල"), QStringLiteral("si")}},
        {QStringLiteral("slo"), {QStringLiteral("Slovak"), QStringLiteral("Slovenčina"), QStringLiteral("sk")}},
        {QStringLiteral("slv"), {QStringLiteral("Slovenian"), QStringLiteral("Slovenščina"), QStringLiteral("sl")}},
        {QStringLiteral("som"), {QStringLiteral("Somali"), QStringLiteral("Soomaali"), QStringLiteral("so")}},
        {QStringLiteral("spa"), {QStringLiteral("Spanish"), QStringLiteral("Español"), QStringLiteral("es")}},
        {QStringLiteral("sun"), {QStringLiteral("Sundanese"), QStringLiteral("Basa Sunda"), QStringLiteral("su")}},
        {QStringLiteral("swa"), {QStringLiteral("Swahili"), QStringLiteral("Kiswahili"), QStringLiteral("sw")}},
        {QStringLiteral("swe"), {QStringLiteral("Swedish"), QStringLiteral("Svenska"), QStringLiteral("sv")}},
        {QStringLiteral("tgk"), {QStringLiteral("Tajik"), QStringLiteral("Тоҷикӣ"), QStringLiteral("tg")}},
        {QStringLiteral("tam"), {QStringLiteral("Tamil"), QStringLiteral("தமிழ்"), QStringLiteral("ta")}},
        {QStringLiteral("tel"), {QStringLiteral("Telugu"), QStringLiteral("తెలుగు"), QStringLiteral("te")}},
        {QStringLiteral("tha"), {QStringLiteral("Thai"), QStringLiteral("ไทย"), QStringLiteral("th")}},
        {QStringLiteral("tur"), {QStringLiteral("Turkish"), QStringLiteral("Türkçe"), QStringLiteral("tr")}},
        {QStringLiteral("ukr"), {QStringLiteral("Ukrainian"), QStringLiteral("Українська"), QStringLiteral("uk")}},
        {QStringLiteral("urd"), {QStringLiteral("Urdu"), QStringLiteral("اردو"), QStringLiteral("ur")}},
        {QStringLiteral("uzb"), {QStringLiteral("Uzbek"), QStringLiteral("Oʻzbekcha"), QStringLiteral("uz")}},
        {QStringLiteral("vie"), {QStringLiteral("Vietnamese"), QStringLiteral("Tiếng Việt"), QStringLiteral("vi")}},
        {QStringLiteral("wel"), {QStringLiteral("Welsh"), QStringLiteral("Cymraeg"), QStringLiteral("cy")}},
        {QStringLiteral("xho"), {QStringLiteral("Xhosa"), QStringLiteral("isiXhosa"), QStringLiteral("xh")}},
        {QStringLiteral("yid"), {QStringLiteral("Yiddish"), QStringLiteral("ייִדיש"), QStringLiteral("yi")}},
        {QStringLiteral("yor"), {QStringLiteral("Yoruba"), QStringLiteral("Yorùbá"), QStringLiteral("yo")}},
        {QStringLiteral("zul"), {QStringLiteral("Zulu"), QStringLiteral("isiZulu"), QStringLiteral("zu")}},
        {QStringLiteral("und"), {QStringLiteral("Other / unknown"), QString(), QStringLiteral("sub")}},
    };
    return table;
}

// Needed because some languages have two three-letter codes and the main table is keyed by just
// one of them. Each pair reads from the other code to the table key.
const QList<QPair<QString, QString>>& subtitleLanguageAliases()
{
    // Every right-hand value must be a key of the main table, because normaliseSubtitleLanguage
    // returns it without looking it up again. A misspelt target would give a key for which no name
    // or short code is found. Languages with a single three-letter code, such as "spa", need no
    // entry here.
    static const QList<QPair<QString, QString>> aliases{
        {QStringLiteral("sqi"), QStringLiteral("alb")},
        {QStringLiteral("hye"), QStringLiteral("arm")},
        {QStringLiteral("eus"), QStringLiteral("baq")},
        {QStringLiteral("mya"), QStringLiteral("bur")},
        {QStringLiteral("zho"), QStringLiteral("chi")},
        {QStringLiteral("ces"), QStringLiteral("cze")},
        {QStringLiteral("nld"), QStringLiteral("dut")},
        {QStringLiteral("fra"), QStringLiteral("fre")},
        {QStringLiteral("kat"), QStringLiteral("geo")},
        {QStringLiteral("deu"), QStringLiteral("ger")},
        {QStringLiteral("ell"), QStringLiteral("gre")},
        {QStringLiteral("isl"), QStringLiteral("ice")},
        {QStringLiteral("mkd"), QStringLiteral("mac")},
        {QStringLiteral("msa"), QStringLiteral("may")},
        {QStringLiteral("mri"), QStringLiteral("mao")},
        {QStringLiteral("fas"), QStringLiteral("per")},
        {QStringLiteral("ron"), QStringLiteral("rum")},
        {QStringLiteral("slk"), QStringLiteral("slo")},
        {QStringLiteral("cym"), QStringLiteral("wel")},
    };
    return aliases;
}

// Finds a row by its key and returns a copy of the language, so the caller may keep or change it
// without touching the table. The comparison is exact: "ger" finds German, while "de", "deu" and
// "GER" all give nullopt. Callers holding a raw tag should normalise it first.
std::optional<SubtitleLanguage> subtitleLanguage(const QString& key)
{
    // A linear scan over fewer than a hundred short rows; the references in the loop avoid copying
    // the strings of rows that do not match.
    for (const auto& [k, language] : subtitleLanguages())
        if (k == key)
            return language;
    return std::nullopt;
}

// Tries the cheapest reading first and falls through to the next: key, short code, alias, and
// finally the tag itself. " DE " becomes "de", is no key, matches the code of the German row and
// gives "ger"; "deu" passes both table searches and is turned into "ger" by the alias list.
// Running a result through again gives the same result, so normalising twice does no harm.
QString normaliseSubtitleLanguage(const QString& tag)
{
    // Trimming and lower-casing come before every comparison, since the tables hold lower-case
    // text without spaces. A tag of nothing but spaces becomes empty here and is caught by the
    // next check.
    const QString t = tag.trimmed().toLower();
    if (t.isEmpty())
        return QStringLiteral("und");
    // Tests whether a row exists, not what it holds, so "und" passes even though its native name
    // is empty.
    if (subtitleLanguage(t))
        return t;
    // Compares against the code column and returns the row's key. The catch-all row takes part as
    // well, so the tag "sub" gives "und", which undoes what subtitleLanguageCode does for that
    // key.
    for (const auto& [key, language] : subtitleLanguages())
        if (language.code == t)
            return key;
    // The names are swapped compared with the loop above: here the first element is the alias
    // being searched for and the second is the table key to return.
    for (const auto& [alias, key] : subtitleLanguageAliases())
        if (alias == t)
            return key;
    // An unlisted tag is kept rather than turned into "und", so the information is not lost:
    // "pt-BR" comes out as "pt-br". Callers must therefore not assume that the result is a key of
    // the table.
    return t;
}

// Falls back to its argument, so there is text to show for a language outside the table. "ger"
// gives "German", but "deu" gives "deu", because aliases are not resolved here.
QString subtitleLanguageEnglishName(const QString& key)
{
    const std::optional<SubtitleLanguage> language = subtitleLanguage(key);
    return language ? language->english : key;
}

// "ger" gives "de" and "und" gives "sub". A key outside the table is returned as it is, so the
// result can be longer than two letters, and an empty key gives an empty code.
QString subtitleLanguageCode(const QString& key)
{
    const std::optional<SubtitleLanguage> language = subtitleLanguage(key);
    // The optional is tested before it is read; reading an empty one through the arrow would be
    // undefined behaviour.
    return language ? language->code : key;
}

} // namespace tarvo
