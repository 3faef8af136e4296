/*
 * Folds white space in a typed name and composes it to NFC, then checks it against folder-name
 * rules and derives its comparison key. The checks run on the finished name, so surplus white
 * space and decomposed letters in the input do not count against the length. The first rule broken
 * throws, and no partial result comes back.
 */
#include "features/library/domain/rules/collection_name_policy.h"

#include "core/errors/general_errors.h"

#include <QRegularExpression>

namespace tarvo {

namespace {

bool isNameSpace(char32_t c)
{
    switch (c) {
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: return true;
    default: break;
    }
    if (c >= 0x2000 && c <= 0x200A)
        return true;
    // What a regular expression's \s matches.
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0xFEFF;
}

// Expects upper case: "COM1" to "COM9" and "LPT1" to "LPT9" match, "COM0" and "COM10" do not.
bool isDeviceName(const QString& upper)
{
    static const QStringList fixed{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                   QStringLiteral("NUL")};
    if (fixed.contains(upper))
        return true;
    if (upper.size() == 4 && (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT"))))
        return upper.at(3) >= QLatin1Char('1') && upper.at(3) <= QLatin1Char('9');
    return false;
}

} // namespace

NormalizedCollectionName CollectionNamePolicy::normalize(const QString& input) const
{
    // Trim and fold every run of white space into one space.
    QString collapsed;
    bool pendingSpace = false;
    for (char32_t c : input.toUcs4()) {
        if (isNameSpace(c)) {
            pendingSpace = true;
            continue;
        }
        // A space is written just before the next visible character, so runs at either end vanish
        // and a run between two words becomes a single space.
        if (pendingSpace && !collapsed.isEmpty())
            collapsed += QLatin1Char(' ');
        pendingSpace = false;
        collapsed += QString::fromUcs4(&c, 1);
    }
    const QString name = collapsed.normalized(QString::NormalizationForm_C);

    if (name.isEmpty())
        throw FormatException(QStringLiteral("Collection name cannot be empty"));
    // Counted in code points, not UTF-16 units: 120 emoji of one code point each are 240 units and
    // still fit.
    if (name.toUcs4().size() > kMaxCodePoints)
        throw FormatException(QStringLiteral("Collection name is limited to 120 characters"));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        throw FormatException(QStringLiteral("Collection name is reserved"));
    for (const QChar ch : name) {
        const ushort u = ch.unicode();
        if (u == '/' || u == '\\' || u < 0x20 || u == 0x7F)
            throw FormatException(QStringLiteral("Collection name contains invalid characters"));
    }
    if (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.')))
        throw FormatException(QStringLiteral("Collection name cannot end with a space or period"));
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // Windows reserves a device name with an extension too, so the part before the first dot is
    // tested: "com1.old" is refused for "COM1".
    if (isDeviceName((dot < 0 ? name : name.left(dot)).toUpper()))
        throw FormatException(QStringLiteral("Collection name is reserved by Windows"));
    return {name, caseFold(name)};
}

QString CollectionNamePolicy::caseFold(const QString& name) const
{
    QString key = name.normalized(QString::NormalizationForm_C).toLower();
    // Pairs that plain lower-casing keeps apart: "Straße" and "STRASSE" both end as "strasse".
    static const std::pair<const char16_t*, const char*> folds[] = {
        {u"\u00DF", "ss"}, {u"\u03C2", "\u03C3"}, {u"\uFB00", "ff"}, {u"\uFB01", "fi"}, {u"\uFB02", "fl"},
        {u"\uFB03", "ffi"}, {u"\uFB04", "ffl"}, {u"\uFB05", "st"}, {u"\uFB06", "st"},
    };
    for (const auto& [from, to] : folds)
        key.replace(QString::fromUtf16(from), QString::fromUtf8(to));
    return key;
}

} // namespace tarvo
