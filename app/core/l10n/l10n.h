#pragma once

#include "core/l10n/localization.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tarvo {

// The process's language as screens read it, like the locale: l10n() and these free functions are
// the one way a screen reaches it; only core/l10n itself and start-up (loading the language before
// anything else exists) touch the Localization object.

// The text of a key with positional placeholders ("{}") filled as well as named ones.
inline QString l10nArgs(const QString& key, const QStringList& positional, const TrNamedArgs& named = {})
{
    return Localization::instance().tr(key, positional, named);
}
// The count-chosen form of a plural text (see Localization::plural).
inline QString l10nPlural(const QString& key, qint64 count, const TrNamedArgs& named = {})
{
    return Localization::instance().plural(key, count, named);
}
// Whether the current language or English has a text for the key.
inline bool l10nHasText(const QString& key) { return Localization::instance().hasText(key); }
// A fixed English text of a section in the current language (see Localization::fromEnglish).
inline std::optional<QString> l10nFromEnglish(const QString& section, const QString& englishText)
{
    return Localization::instance().fromEnglish(section, englishText);
}
// The code of the current language ("en", "pt", ...); empty until one has loaded.
inline QString currentLanguage() { return Localization::instance().language(); }
// Loads a language the user chose and saves the choice; announces the change.
inline bool changeLanguage(const QString& language, PreferencesStore* store)
{
    return Localization::instance().setLanguage(language, store);
}
// Calls the slot with the new language code each time the language changes, while the context lives.
template <class Context, class Slot>
QMetaObject::Connection onLanguageChanged(const Context* context, Slot&& slot)
{
    return QObject::connect(&Localization::instance(), &Localization::languageChanged, context,
                            std::forward<Slot>(slot));
}

} // namespace tarvo
