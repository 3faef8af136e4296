#include "core/utils/batch_import_service.h"

#include "core/utils/url_parsing.h"
#include "core/utils/validators.h"

#include <QRegularExpression>
#include <QSet>

namespace tarvo {

QStringList BatchImportService::entries(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    static const QRegularExpression commaSpace(QStringLiteral(",\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList result;
    for (const QString& line : text.split(lineBreak)) {
        for (const QString& rawPiece : line.split(commaSpace)) {
            const QString piece = rawPiece.trimmed();
            if (piece.isEmpty())
                continue;
            const QStringList found = Validators::extractDownloadableUrls(piece);
            if (found.isEmpty())
                result.append(piece);
            else
                result.append(found);
        }
    }
    return result;
}

QString BatchImportService::urlIdentity(const QString& normalizedUrl)
{
    auto parsed = url::parse(normalizedUrl);
    if (!parsed)
        return normalizedUrl;
    parsed->setScheme(parsed->scheme().toLower());
    parsed->setHost(parsed->host(QUrl::FullyEncoded).toLower(), QUrl::TolerantMode);
    return parsed->toString(QUrl::FullyEncoded);
}

BatchImportResult BatchImportService::parseUrls(const QString& text)
{
    BatchImportResult result;
    if (text.trimmed().isEmpty())
        return result;
    QSet<QString> seen;
    for (const QString& entry : entries(text)) {
        if (!Validators::isDownloadableUrl(entry)) {
            result.invalidLines.append(entry.trimmed());
            continue;
        }
        const QString trimmed = entry.trimmed();
        QString normalized = trimmed;
        if (const auto standalone = Validators::normalizeStandaloneUrl(trimmed)) {
            normalized = *standalone;
        } else {
            const QStringList found = Validators::extractDownloadableUrls(trimmed);
            if (found.size() == 1)
                normalized = found.first();
        }
        const QString identity = urlIdentity(normalized);
        if (seen.contains(identity)) {
            ++result.duplicateCount;
            continue;
        }
        seen.insert(identity);
        result.validUrls.append(normalized);
    }
    return result;
}

TextEditingValue BatchUrlPasteFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                          const TextEditingValue& newValue)
{
    if (newValue.isComposing())
        return newValue;
    const QString& before = oldValue.text;
    const QString& after = newValue.text;
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    const QString inserted = after.mid(prefix, after.size() - suffix - prefix);
    if (inserted.size() <= 1)
        return newValue;
    const QString block = inserted.trimmed();
    const BatchImportResult parsed = BatchImportService::parseUrls(block);
    if (block.isEmpty() || !parsed.hasValidUrls() || !parsed.invalidLines.isEmpty())
        return newValue;

    QString head = after.left(prefix);
    const QString tail = after.mid(after.size() - suffix);
    if (!head.isEmpty() && !head.endsWith(QLatin1Char('\n')))
        head += QLatin1Char('\n');
    const QString separator = tail.startsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n");
    TextEditingValue formatted;
    formatted.text = head + block + separator + tail;
    const int caret = static_cast<int>(head.size() + block.size() + 1);
    formatted.selectionBase = caret;
    formatted.selectionExtent = caret;
    return formatted;
}

} // namespace tarvo
