#include "core/utils/batch_import_service.h"

#include "core/utils/url_parsing.h"
#include "core/utils/validators.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace tarvo {

namespace {

// A key typed into a long list changes one place: the unchanged ends are found a block at a time
// (memcmp), then to the character.
constexpr qsizetype kCompareBlock = 1024;

qsizetype commonPrefixLength(const QChar* a, const QChar* b, qsizetype length)
{
    qsizetype at = 0;
    while (at + kCompareBlock <= length && std::memcmp(a + at, b + at, kCompareBlock * sizeof(QChar)) == 0)
        at += kCompareBlock;
    while (at < length && a[at] == b[at])
        ++at;
    return at;
}

qsizetype commonSuffixLength(const QChar* a, qsizetype aLength, const QChar* b, qsizetype bLength)
{
    const qsizetype length = std::min(aLength, bLength);
    qsizetype matched = 0;
    while (matched + kCompareBlock <= length &&
           std::memcmp(a + aLength - matched - kCompareBlock, b + bLength - matched - kCompareBlock,
                       kCompareBlock * sizeof(QChar)) == 0)
        matched += kCompareBlock;
    while (matched < length && a[aLength - 1 - matched] == b[bLength - 1 - matched])
        ++matched;
    return matched;
}

} // namespace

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

bool BatchImportService::isLinkBlock(const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;
    const QStringList found = entries(text);
    return !found.isEmpty()
           && std::all_of(found.begin(), found.end(), [](const QString& entry) { return Validators::isDownloadableUrl(entry); });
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
    const qsizetype prefix = commonPrefixLength(before.constData(), after.constData(), shorter);
    const qsizetype suffix = commonSuffixLength(before.constData() + prefix, before.size() - prefix,
                                                after.constData() + prefix, after.size() - prefix);
    const QString inserted = after.mid(prefix, after.size() - suffix - prefix);
    if (inserted.size() <= 1)
        return newValue;
    const QString block = inserted.trimmed();
    if (block.isEmpty() || !BatchImportService::isLinkBlock(block))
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
