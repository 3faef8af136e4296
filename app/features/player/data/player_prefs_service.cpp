/*
 * Keeps playback preferences as one JSON text per media URL. Loading and saving both take their
 * key from keyFor, which hashes the result of canonicalUrl, so links that differ only in tracking
 * parameters share an entry. Neither coroutine awaits anything, so its calls to the store are made
 * before it returns to the caller.
 */
#include "features/player/data/player_prefs_service.h"

#include "core/logging/app_logger.h"
#include "core/storage/preferences_store.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

namespace tarvo {

namespace {

bool isTrackingParameter(const QString& name)
{
    static const QStringList names{QStringLiteral("utm_source"), QStringLiteral("utm_medium"), QStringLiteral("utm_campaign"),
                                   QStringLiteral("utm_term"),   QStringLiteral("utm_content"), QStringLiteral("utm_id"),
                                   QStringLiteral("si"),         QStringLiteral("pp"),          QStringLiteral("feature"),
                                   QStringLiteral("fbclid"),     QStringLiteral("gclid"),       QStringLiteral("igshid"),
                                   QStringLiteral("ref")};
    // The prefix also catches utm names that are not listed; matching is case-sensitive.
    return names.contains(name) || name.startsWith(QLatin1String("utm_"));
}

} // namespace

PlayerPrefsService::PlayerPrefsService(std::shared_ptr<PreferencesStore> store) : m_store(std::move(store)) {}

QString PlayerPrefsService::canonicalUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return url;
    const QUrlQuery query(parsed);
    QList<std::pair<QString, QString>> kept;
    QStringList seen;
    bool dropped = false;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        // The first value wins, though this shows only when a tracking parameter is dropped too:
        // v=1&v=2&si=x becomes v=1, while v=1&v=2 comes back untouched.
        if (seen.contains(name))
            continue; // one value per name
        seen << name;
        if (isTrackingParameter(name)) {
            dropped = true;
            continue;
        }
        kept.append({name, value});
    }
    if (!dropped)
        return url;
    // The first question mark starts the query, so a fragment behind it is cut off as well; the
    // rebuilt form below keeps the fragment.
    if (kept.isEmpty())
        return url.left(url.indexOf(QLatin1Char('?')));
    QUrlQuery rebuilt;
    // QUrlQuery expects percent-encoded input, so the decoded text is encoded again; otherwise a
    // literal percent sign in a value could be read as an escape.
    for (const auto& [name, value] : kept)
        rebuilt.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(name)), QString::fromUtf8(QUrl::toPercentEncoding(value)));
    QUrl result = parsed;
    result.setQuery(rebuilt.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return result.toString(QUrl::FullyEncoded);
}

QString PlayerPrefsService::keyFor(const QString& url)
{
    // Entries are found only through this key, so a change to canonicalUrl or to the prefix
    // orphans stored entries whose key shifts.
    const QByteArray digest = QCryptographicHash::hash(canonicalUrl(url).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("player_prefs_") + QString::fromLatin1(digest);
}

QCoro::Task<std::optional<PlayerPrefs>> PlayerPrefsService::getPrefs(QString url)
{
    const QString key = keyFor(url);
    if (!m_store->containsKey(key))
        co_return std::nullopt;
    try {
        const std::optional<QString> text = m_store->getString(key);
        // Thrown so that a missing text, bad JSON and a throwing fromJson share the one cleanup
        // below.
        if (!text)
            throw std::invalid_argument("the entry is not a text");
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (!doc.isObject())
            throw std::invalid_argument(error.error != QJsonParseError::NoError ? error.errorString().toStdString()
                                                                                : std::string("not a JSON object"));
        co_return PlayerPrefs::fromJson(doc.object());
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("PlayerPrefsService: corrupt prefs for %1 — clearing: %2").arg(url, QString::fromUtf8(e.what())));
        m_store->remove(key);
        co_return std::nullopt;
    }
}

QCoro::Task<> PlayerPrefsService::savePrefs(QString url, PlayerPrefs prefs)
{
    try {
        m_store->setStringCoalesced(keyFor(url), prefs.toJsonText());
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("PlayerPrefsService: failed to save prefs for %1: %2").arg(url, QString::fromUtf8(e.what())));
    }
    co_return;
}

} // namespace tarvo
