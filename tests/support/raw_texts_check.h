#pragma once
// What the program shows that a user should never read: a text key shown as itself, an internal
// id, a placeholder left unfilled, a number at the default six decimals, an exception's class name,
// or a name the test gave with an "&" that a button took for its shortcut mark.

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tarvo::test {

struct ShownText {
    QString role;
    QString window;
    QString kind;  // "text", "name" or "description" (a tooltip)
    QString value;
};

// Every text, accessible name and tooltip of the shown windows (or of the one named), read by the
// AT-SPI reader.
QList<ShownText> shownTextsOfWindows(const QProcessEnvironment& environment, const QString& window = {});

// One line for each raw text among them. seededNames: names the test put into the program (a
// preset, a folder, a title) that must show as typed; each that holds an "&" is looked for with
// that "&" eaten.
QStringList rawTextFaults(const QList<ShownText>& texts, const QStringList& seededNames = {});

// The two above over the windows shown now; empty when nothing raw shows.
QStringList rawTextsShown(const QProcessEnvironment& environment, const QStringList& seededNames = {},
                          const QString& window = {});

} // namespace tarvo::test
