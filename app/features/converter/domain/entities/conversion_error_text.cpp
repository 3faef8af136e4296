/*
 * Stores a failure as a key with its values and looks up the wording only when it is shown. Text
 * that is not such a key is searched for among the English wordings and otherwise returned
 * unchanged.
 */
#include "features/converter/domain/entities/conversion_error_text.h"

#include "core/l10n/l10n.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace tarvo::conversion_error_text {

namespace {

const QString kPrefix = QStringLiteral("converter.errors.");

} // namespace

QString stored(const QString& name, const QList<QPair<QString, QString>>& values)
{
    QString text = kPrefix + name;
    if (values.isEmpty())
        return text;
    QUrlQuery query;
    for (const auto& [key, value] : values)
        query.addQueryItem(key, value);
    // Full encoding leaves no space in the values, which the pattern in isStored() relies on:
    // "tooBig" with size "5 MB" becomes "converter.errors.tooBig?size=5%20MB".
    return text + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

bool isStored(const QString& storedText)
{
    static const QRegularExpression form(QStringLiteral("^converter\\.errors\\.[A-Za-z0-9]+(\\?[^ ]*)?$"));
    return form.match(storedText).hasMatch();
}

QString shown(const QString& storedText)
{
    if (!isStored(storedText))
        return l10nFromEnglish(QStringLiteral("converter.errors"), storedText).value_or(storedText);
    const qsizetype mark = storedText.indexOf(QLatin1Char('?'));
    const QString key = mark < 0 ? storedText : storedText.left(mark);
    // A well-formed key without a text is shown raw.
    if (!l10nHasText(key))
        return storedText;
    TrNamedArgs named;
    if (mark >= 0)
        for (const auto& [name, value] : QUrlQuery(storedText.mid(mark + 1)).queryItems(QUrl::FullyDecoded))
            named.emplace_back(name, value);
    return l10n(key, named);
}

} // namespace tarvo::conversion_error_text
