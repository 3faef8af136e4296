/*
 * Finds the shown-language form of a library message by its English text, and puts that form into
 * longer failure texts that contain the message.
 */
#include "features/library/presentation/library_refusal_text.h"

#include "core/l10n/l10n.h"

namespace tarvo {

namespace {

const QString kSection = QStringLiteral("libraryErrors");

QString inShownLanguage(QString text, const QString& message)
{
    const QString shown = libraryRefusalText(message);
    // An empty message is left out, as replacing an empty pattern would insert text between the
    // characters of the whole.
    if (!message.isEmpty() && shown != message)
        text.replace(message, shown);
    return text;
}

} // namespace

QString libraryRefusalText(const QString& message)
{
    return l10nFromEnglish(kSection, message).value_or(message);
}

QString libraryFailureText(const Exception& error) { return inShownLanguage(error.toString(), error.message()); }

QString libraryReadableMessage(const std::exception& error)
{
    const QString readable = readableMessage(error);
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return inShownLanguage(readable, own->message());
    return libraryRefusalText(readable);
}

} // namespace tarvo
