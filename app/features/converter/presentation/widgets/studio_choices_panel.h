#pragma once

#include "features/converter/presentation/state/studio_workspace.h"

#include <QVariant>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tarvo {

class StudioSegmented;

// A tool's card of rows, each bound to the studio's state: a row reads what it shows from the
// state and reports the user's choice; shown anew, every row updates in place.
class StudioChoicesPanel : public QWidget {
    Q_OBJECT
public:
    using Read = std::function<QVariant(const StudioState&)>;
    using When = std::function<bool(const StudioState&)>;

    StudioChoicesPanel(const QString& name, QWidget* parent = nullptr);

    StudioSegmented* addSegmented(const QString& label, const QString& name, QList<QPair<QString, QVariant>> options, Read read,
                                  std::function<void(QVariant)> pick, When when = {});
    // Chips in a wrapping row, the one equal to read() selected.
    void addChips(const QString& label, const QString& name, QList<QPair<QString, QVariant>> options, Read read,
                  std::function<void(QVariant)> pick, When when = {});
    QWidget* addCaption(std::function<QString(const StudioState&)> text, When when = {}, const QString& name = {});
    QWidget* addButton(const QString& label, const QString& name, std::function<void()> press, When when = {});
    // Any widget with its own way of showing the state.
    void addRow(QWidget* row, std::function<void(const StudioState&)> show, When when = {});
    QWidget* addProcess(const QString& label, std::function<void()> press, When enabled = {});

    void setValues(const StudioState& state);

private:
    struct Row {
        QWidget* widget;
        std::function<void(const StudioState&)> show;
        When when;
    };
    QVBoxLayout* m_column = nullptr;
    QList<Row> m_rows;
};

} // namespace tarvo
