#pragma once

#include <QJsonObject>
#include <QString>

namespace tarvo {

// When a sorting rule applies; an empty field accepts any value, all others must hold at once.
struct SortingCondition {
    QString platform;
    // Without the dot.
    QString fileExtension;
    QString urlContains;

    bool operator==(const SortingCondition&) const = default;
    QJsonObject toJson() const;
    // Throws FormatException for a value of the wrong type; null or missing keys are empty.
    static SortingCondition fromJson(const QJsonObject& json);
};

// A rule that files finished downloads: a condition, and a destination folder, a rename template
// or both.
struct SortingRule {
    QString id;
    QString name;
    SortingCondition condition;
    QString destFolder;
    QString renameTemplate;
    bool isEnabled = true;
    qint64 order = 0;

    bool operator==(const SortingRule&) const = default;
    bool hasAction() const { return !destFolder.trimmed().isEmpty() || !renameTemplate.trimmed().isEmpty(); }
    QJsonObject toJson() const;
    // Throws FormatException for a missing id, name or condition, or a value of the wrong type.
    static SortingRule fromJson(const QJsonObject& json);
};

} // namespace tarvo
