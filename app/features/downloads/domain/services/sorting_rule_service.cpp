#include "features/downloads/domain/services/sorting_rule_service.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/utils/concurrent_run.h"
#include "core/utils/file_system_exception.h"
#include "core/utils/no_replace_promotion.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>

#include <algorithm>

namespace tarvo {

namespace {

QString sanitize(const QString& text)
{
    static const QRegularExpression forbidden(QStringLiteral("[/\\\\:*?\"<>|]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString out = text;
    out.replace(forbidden, QStringLiteral("_"));
    out.replace(spaces, QStringLiteral(" "));
    return out.trimmed();
}

// ".mp4" for "clip.mp4"; empty without an extension.
QString extensionWithDot(const QString& filename)
{
    const QString suffix = QFileInfo(filename).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

struct FilingOutcome {
    enum class Kind { moved, sourceMissing, failed };
    Kind kind = Kind::failed;
    // The final path when moved, the error when failed.
    QString text;
};

FilingOutcome fileInto(const QString& source, const QString& folder, const QString& newName)
{
    try {
        if (!QFileInfo(source).isFile())
            return {FilingOutcome::Kind::sourceMissing, {}};
        if (!QDir().mkpath(folder))
            throw FileSystemException(QStringLiteral("Cannot create folder"), folder);
        return {FilingOutcome::Kind::moved, NoReplacePromotion::promote(source, folder, newName)};
    } catch (const std::exception& e) {
        return {FilingOutcome::Kind::failed, readableMessage(e)};
    }
}

} // namespace

std::optional<SortingRule> SortingRuleService::findMatchingRule(const DownloadEntity& download,
                                                                const QList<SortingRule>& rules) const
{
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < rules.size(); ++i)
        positions << i;
    std::stable_sort(positions.begin(), positions.end(),
                     [&](qsizetype a, qsizetype b) { return rules[a].order < rules[b].order; });
    for (qsizetype i : positions) {
        const SortingRule& rule = rules[i];
        if (rule.isEnabled && rule.hasAction() && matchesRule(download, rule))
            return rule;
    }
    return std::nullopt;
}

bool SortingRuleService::matchesRule(const DownloadEntity& download, const SortingRule& rule) const
{
    const SortingCondition& c = rule.condition;
    if (!c.platform.isEmpty() && download.platform.toLower() != c.platform.toLower())
        return false;
    if (!c.fileExtension.isEmpty() && QFileInfo(download.filename).suffix().toLower() != c.fileExtension.toLower())
        return false;
    if (!c.urlContains.isEmpty() && !download.browserUrl().toLower().contains(c.urlContains.toLower()))
        return false;
    return true;
}

QString SortingRuleService::applyRename(const QString& renameTemplate, const DownloadEntity& download) const
{
    if (renameTemplate.trimmed().isEmpty())
        return download.filename;
    const QString extension = extensionWithDot(download.filename);
    QString name = renameTemplate;
    name.replace(QLatin1String("{title}"), sanitize(download.title.value_or(download.filename)));
    name.replace(QLatin1String("{uploader}"), sanitize(download.uploader.value_or(QString())));
    name.replace(QLatin1String("{date}"), sanitize(download.uploadDate.value_or(QString())));
    name.replace(QLatin1String("{download_date}"), sanitize(download.updatedAt.date().toString(QStringLiteral("yyyyMMdd"))));
    name.replace(QLatin1String("{platform}"), sanitize(download.platform));
    name.replace(QLatin1String("{quality}"), sanitize(download.qualityLabel.value_or(QString())));
    name.replace(QLatin1String("{ext}"), extension.mid(1));
    if (name.isEmpty())
        return download.filename;
    if (!extension.isEmpty() && !name.endsWith(extension)) {
        if (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        name += extension;
    }
    return name;
}

QCoro::Task<QString> SortingRuleService::applyRule(const DownloadEntity& download, const SortingRule& rule) const
{
    const QString source = QDir(download.savePath).filePath(download.filename);
    const QString newName =
        rule.renameTemplate.isEmpty() ? QFileInfo(source).fileName() : applyRename(rule.renameTemplate, download);
    const QString folder = rule.destFolder.isEmpty() ? download.savePath : rule.destFolder;
    const QString target = QDir(folder).filePath(newName);
    if (target == source)
        co_return source;
    const QString ruleName = rule.name;
    // A move across file systems copies the bytes: off the event loop.
    QFuture<FilingOutcome> filing = runConcurrently([source, folder, newName]() { return fileInto(source, folder, newName); });
    const FilingOutcome outcome = co_await filing;
    switch (outcome.kind) {
    case FilingOutcome::Kind::moved:
        appLogger().info(QStringLiteral("[SortingRule] Applied rule \"%1\": %2 → %3").arg(ruleName, source, outcome.text));
        co_return outcome.text;
    case FilingOutcome::Kind::sourceMissing:
        appLogger().warning(QStringLiteral("[SortingRule] Source file not found: ") + source);
        co_return source;
    case FilingOutcome::Kind::failed:
        break;
    }
    appLogger().warning(QStringLiteral("[SortingRule] Failed to apply rule: ") + outcome.text);
    co_return source;
}

} // namespace tarvo
