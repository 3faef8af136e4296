#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// A key's text in every supported language that has one, each once: a name stored while one
// language was on show is still recognised after a switch to another. Each key is read once.
QStringList textsInEveryLanguage(const QString& key);

} // namespace tarvo
