#pragma once

#include <QDialog>
#include <QList>
#include <QString>

namespace tarvo {

// The read-only list of the player's keys, and below them those of the browser, the download list,
// dialogs and the main window.
class KeyboardShortcutsDialog : public QDialog {
    Q_OBJECT
public:
    struct Item {
        QString keys;
        QString id;
    };
    struct Section {
        QString id;
        QList<Item> items;
    };
    static QList<Section> sections();

    explicit KeyboardShortcutsDialog(QWidget* parent = nullptr);
};

} // namespace tarvo
