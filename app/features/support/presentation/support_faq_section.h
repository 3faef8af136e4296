#pragma once

#include "features/support/domain/support_faq.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

// The searchable questions of the help tab; opens on the download problems.
class SupportFaqSection : public QWidget {
    Q_OBJECT
public:
    explicit SupportFaqSection(QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QPushButton* clearButton() const { return m_clear; }
    std::optional<FaqCategory> category() const { return m_category; }
    std::optional<QString> expandedId() const { return m_expandedId; }
    // The ids of the rows on display, in order.
    QStringList shownIds() const;
    void selectCategory(std::optional<FaqCategory> category);
    void toggle(const QString& id);

private:
    void rebuild();

    QLineEdit* m_search = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_chips = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QString m_query;
    std::optional<FaqCategory> m_category = FaqCategory::downloadProblems;
    std::optional<QString> m_expandedId;
    QStringList m_shownIds;
};

} // namespace tarvo
