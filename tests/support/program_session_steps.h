#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

namespace tarvo::test {

// Steps that program tests take inside their inner session (see inner_session.h), beside the
// real program running in the same environment.

// Runs a tool of the session to its end (at most a minute); what it printed.
QString runSessionTool(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments);

// Clicks the field the accessibility reader names `field`, types `text` over whatever it holds (keys
// `keyDelayMs` apart) and waits until the field holds the text, read back through the reader. A
// click that lands while the window still settles (a banner coming in after the first frame moves
// the field) sends the keys to no field, so a text that did not land is typed once more. False when
// it landed neither time.
bool typeIntoField(const QProcessEnvironment& environment, const QString& field, const QString& text, int keyDelayMs = 5);

// A PNG of the whole screen under the build folder: screenshots/<area>/<step>.png.
void grabSessionScreen(const QProcessEnvironment& environment, const QString& area, const QString& step);

// How many windows of that process are shown.
qsizetype shownWindowsOf(const QProcessEnvironment& environment, qint64 processId);

// The keyboard focus given to the program's main window (the largest of its shown windows). The
// session has no window manager to give the keyboard back to the main window when a dialog or
// sheet closes, as a user's click into it would: keys pressed after it would go nowhere.
void focusMainWindow(const QProcessEnvironment& environment, qint64 processId);

// Ctrl+Q pressed on the program's main window, given the focus first (see focusMainWindow); true
// when the program ended within half a minute.
bool quitFromTheKeyboard(const QProcessEnvironment& environment, QProcess& program);

// The ids of that process's shown windows, as xdotool gives them.
QStringList shownWindowIdsOf(const QProcessEnvironment& environment, qint64 processId);
// Waits for a window of that process that was not among those shown before (a menu, a popup) and
// gives it the keyboard's focus, waiting until it holds it; false when none showed.
bool focusWindowShownAfter(const QProcessEnvironment& environment, qint64 processId, const QStringList& before);

// The rail's language menu, a window of its own, opened from its entry (named after the language
// on show) and walked by the keyboard to the language at that index of the rail's list as soon as
// it holds the keyboard's focus, which xdotool gives it and waits for: the menu's entries are not
// in the accessibility tree (a popup is not a child of the application there), so they cannot be
// clicked by name. False when the menu did not open.
bool chooseRailLanguage(const QProcessEnvironment& environment, qint64 processId, const QString& languageShown,
                        qsizetype index);

// A "yt-dlp" in the folder (to go first on the program's PATH): when the Python condition over
// `sys.argv` holds it prints what the Python expression gives and ends; every other run is
// Debian's yt-dlp. False when the file cannot be written.
bool writeYtDlpStandIn(const QString& folder, const QString& condition, const QString& answer);

} // namespace tarvo::test
