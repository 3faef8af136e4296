#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace tarvo {

// A failure the studio's queue knows in words of its own is stored as a text key under
// "converter.errors." (with its values after a "?", as a query), not as English, so that a job
// shows it in the language the user reads when it is shown, also after a switch of language.
// The queue's readable versions of what a tool printed, and rows stored before their keys were,
// are stored in English, which is one of the keys' English texts: they are shown in the language
// the user reads too. Anything else (what a tool printed) is stored and shown as it is.
namespace conversion_error_text {

QString stored(const QString& name, const QList<QPair<QString, QString>>& values = {});
// Whether a stored text is a key made by stored().
bool isStored(const QString& storedText);
// The text for the user in the current language.
QString shown(const QString& storedText);

} // namespace conversion_error_text

} // namespace tarvo
