/*
 * Keeps the popup's position as one preferences entry, with every unreadable entry reported as no
 * position. Neither coroutine awaits anything, so the store is used directly in their bodies.
 */
#include "features/floating_capture/data/shared_preferences_window_position_store.h"

#include "core/logging/app_logger.h"
#include "core/storage/preferences_store.h"

#include <QJsonDocument>

namespace tarvo {

SharedPreferencesWindowPositionStore::SharedPreferencesWindowPositionStore(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
}

QCoro::Task<std::optional<WindowPosition>> SharedPreferencesWindowPositionStore::read()
{
    const std::optional<QString> text = m_preferences->getString(kKey);
    // An empty entry counts as nothing saved, so it returns before the parser could log a warning.
    if (!text || text->isEmpty())
        co_return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        appLogger().warning(QStringLiteral("[WindowPositionStore] failed to decode persisted position"),
                            error.errorString());
        co_return std::nullopt;
    }
    // Valid JSON of another shape, such as [1596,636], gives no position and leaves no log line.
    if (!document.isObject())
        co_return std::nullopt;
    co_return WindowPosition::fromJson(document.object());
}

QCoro::Task<> SharedPreferencesWindowPositionStore::write(WindowPosition position)
{
    QJsonObject json = position.toJson();
    m_preferences->setString(kKey, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    co_return;
}

} // namespace tarvo
