/*
 * Keeps the snooze and the capture preferences as compact JSON text in the preferences store, each
 * under its own key. Both classes read through storedObject() and write through compact(). Damaged
 * text is logged and read as the default state, while a failed write is thrown as a StateError, so
 * the caller learns that nothing was saved.
 */
#include "features/floating_capture/data/capture_stores.h"

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/storage/preferences_store.h"

#include <QJsonDocument>

namespace tarvo {

namespace {

// The JSON object under the key; none for no text, and a FormatException for text that is no JSON.
std::optional<QJsonObject> storedObject(const PreferencesStore& preferences, const QString& key)
{
    const std::optional<QString> text = preferences.getString(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    // The parser reports errors through its argument; throwing here lets the read() methods handle
    // bad text in the one place where they catch exceptions.
    if (error.error != QJsonParseError::NoError)
        throw FormatException(error.errorString());
    // Valid JSON of another shape, such as an array, counts as nothing stored and so gives the
    // default without a warning.
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QString compact(const QJsonObject& json) { return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)); }

} // namespace

SharedPreferencesSnoozeStore::SharedPreferencesSnoozeStore(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
}

SnoozeState SharedPreferencesSnoozeStore::read()
{
    try {
        const std::optional<QJsonObject> json = storedObject(*m_preferences, kKey);
        return json ? SnoozeState::fromJson(*json) : SnoozeState{};
    } catch (const Exception& e) {
        // The damaged text is left in place; it goes away with the next successful write().
        appLogger().warning(QStringLiteral("[SnoozeStore] failed to decode persisted state, falling back to inactive"),
                            e.toString());
        return {};
    }
}

void SharedPreferencesSnoozeStore::write(const SnoozeState& state)
{
    // A state with neither an end nor a duration is the inactive one. Either of them alone is
    // enough for the state to be stored.
    const bool written = !state.endsAt && !state.duration ? m_preferences->remove(kKey)
                                                          : m_preferences->setString(kKey, compact(state.toJson()));
    if (!written)
        throw StateError(QStringLiteral("The snooze could not be stored: ") + m_preferences->lastError());
}

SharedPreferencesCapturePreferencesStore::SharedPreferencesCapturePreferencesStore(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
}

CapturePreferences SharedPreferencesCapturePreferencesStore::read()
{
    try {
        const std::optional<QJsonObject> json = storedObject(*m_preferences, kKey);
        return json ? CapturePreferences::fromJson(*json) : CapturePreferences{};
    } catch (const Exception& e) {
        appLogger().warning(QStringLiteral("[CapturePrefs] failed to decode persisted state, defaulting"), e.toString());
        return {};
    }
}

void SharedPreferencesCapturePreferencesStore::write(const CapturePreferences& preferences)
{
    // Unlike the snooze, default preferences are written out too; the key is not removed.
    if (!m_preferences->setString(kKey, compact(preferences.toJson())))
        throw StateError(QStringLiteral("The capture preferences could not be stored: ") + m_preferences->lastError());
}

} // namespace tarvo
