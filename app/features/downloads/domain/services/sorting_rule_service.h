#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/sorting_rule.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// Which sorting rule files a finished download, and the filing itself. No state.
class SortingRuleService {
public:
    // The first enabled rule with an action whose condition holds, by order then list position.
    std::optional<SortingRule> findMatchingRule(const DownloadEntity& download, const QList<SortingRule>& rules) const;
    bool matchesRule(const DownloadEntity& download, const SortingRule& rule) const;
    // The file name the template gives (no folder); the download's own name for an empty result.
    QString applyRename(const QString& renameTemplate, const DownloadEntity& download) const;
    // Moves or renames the file as the rule says and answers its full path afterwards; the old
    // path when nothing moved or anything failed (logged). A name that is taken is never
    // replaced: the file gets the next free "<stem> (N)<ext>".
    QCoro::Task<QString> applyRule(const DownloadEntity& download, const SortingRule& rule) const;
};

} // namespace tarvo
