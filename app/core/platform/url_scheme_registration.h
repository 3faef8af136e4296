#pragma once

#include <QCoroTask>
#include <QString>

namespace tarvo {

// Makes the desktop open links of the brand's scheme with this program: an XDG desktop entry
// "<application id>.desktop" in $XDG_DATA_HOME/applications that handles x-scheme-handler/<scheme>,
// made the default handler with xdg-mime when it is installed. Given the program's icon, the entry
// names it, installed as "<application id>.png" among the hicolor icon theme's application icons.
class UrlSchemeRegistration {
public:
    struct Result {
        QString desktopFile;
        bool madeDefault = false;
    };

    // Throws when the entry cannot be written.
    static QCoro::Task<Result> registerScheme(QString scheme, QString displayName, QString applicationId,
                                              QString executable, QString iconFile = {});

    // One argument of an Exec line: double-quoted with the reserved characters escaped, then
    // escaped again as a desktop-entry string value; "%" doubled.
    static QString quoteExecArgument(const QString& argument);
    static QString desktopEntry(const QString& scheme, const QString& displayName, const QString& executable,
                                const QString& iconName = {});
    // The program's icon as the theme file "<application id>.png"; false when it cannot be read or written.
    static bool installIcon(const QString& iconFile, const QString& applicationId);
};

} // namespace tarvo
