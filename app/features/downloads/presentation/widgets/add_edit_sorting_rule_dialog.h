#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/sorting_rule.h"
#include "features/downloads/domain/services/sorting_rule_service.h"

#include <QDialog>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace tarvo {

// Creates or edits one sorting rule: its name, the condition (platform, file extension, a piece
// of the link), the destination folder and the rename template with a live preview. Checks only
// when submitted; gives the rule, or nothing when closed.
class AddEditSortingRuleDialog : public QDialog {
    Q_OBJECT
public:
    AddEditSortingRuleDialog(std::optional<SortingRule> rule, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<SortingRule>> show(QWidget* context, std::optional<SortingRule> rule = std::nullopt);

    // The sample download the preview renames.
    static DownloadEntity previewEntity();
    // The id of a rule made now: milliseconds since 1970 as decimal text (the clock is for tests).
    static void setClock(std::function<qint64()> msSinceEpoch);

    const std::optional<SortingRule>& result() const { return m_result; }
    QString previewText() const;

private:
    void submit();
    void updatePreview();

    std::optional<SortingRule> m_rule;
    std::optional<SortingRule> m_result;
    SortingRuleService m_service;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_platform = nullptr;
    QLineEdit* m_ext = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_dest = nullptr;
    QLineEdit* m_template = nullptr;
    QLabel* m_nameError = nullptr;
    QLabel* m_actionError = nullptr;
    QLabel* m_preview = nullptr;
};

} // namespace tarvo
