/*
 * Keeps one set of TikTok download options as JSON text under a single preferences key. Loading
 * falls back to the default options at every step that fails, while saving reports a failed write
 * by throwing.
 */
#include "features/source_analysis/data/tiktok_download_profile_repository.h"

#include "core/errors/app_exception.h"
#include "core/storage/preferences_store.h"

#include <QJsonDocument>

namespace tarvo {

TikTokDownloadProfileRepository::TikTokDownloadProfileRepository(std::shared_ptr<PreferencesStore> preferences)
    : m_preferences(std::move(preferences))
{
}

TikTokDownloadOptions TikTokDownloadProfileRepository::load() const
{
    if (!m_preferences)
        return {};
    const std::optional<QString> stored = m_preferences->getString(QString::fromLatin1(kPreferenceKey));
    // Text of spaces alone counts as nothing stored.
    if (!stored || stored->trimmed().isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    try {
        // Valid JSON that is not an object, such as [1], is passed on as a null value.
        const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue();
        return TikTokDownloadOptions::tryFromJson(value).value_or(TikTokDownloadOptions{});
    } catch (const std::exception&) {
        return {};
    }
}

QCoro::Task<> TikTokDownloadProfileRepository::save(TikTokDownloadOptions options)
{
    if (!m_preferences)
        co_return;
    // Since this is a coroutine, the exception is held in the returned task and reaches the caller
    // only when the task is awaited.
    if (!m_preferences->setString(QString::fromLatin1(kPreferenceKey), QString::fromUtf8(options.toJsonText())))
        throw Exception(QStringLiteral("The TikTok download profile could not be saved"));
}

} // namespace tarvo
