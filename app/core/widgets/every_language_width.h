#pragma once

#include <QString>

class QWidget;

namespace tarvo {

// The width a control would take with the widest of a key's texts in any language, given the
// width `hint` it takes for the text it shows now: held at that width it is cut in no language,
// and a switch of language does not move what lies beside it.
int widthInEveryLanguage(const QWidget* control, int hint, const QString& shown, const QString& key);

} // namespace tarvo
