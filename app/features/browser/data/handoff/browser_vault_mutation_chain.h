#pragma once

// What both browser vaults share: the chain that runs one change of a vault at a time (each step
// waits for the one before it, whatever its outcome; the chain itself never fails) and the index
// of stored ids with their write times.

#include "core/storage/secure_credential_store.h"
#include "features/downloads/domain/repositories/browser_session_cookie_vault.h"

#include <QJsonObject>
#include <QJsonValue>

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

template <class T> class QPromise;

namespace tarvo {

class BrowserVaultMutationChain {
public:
    // The step's turn; the next step may start once the returned handle is gone.
    QCoro::Task<std::shared_ptr<void>> enter();

private:
    std::shared_ptr<QPromise<void>> m_tail;
};

// The JSON pieces both vaults' records are made of.
struct BrowserVaultJson {
    static QJsonObject headersObject(const BrowserHeaderEntries& headers);
    // None unless the value is an object whose values are all texts.
    static std::optional<BrowserHeaderEntries> headersFrom(const QJsonValue& value);
    // A whole number within 2^53, else none.
    static std::optional<qint64> integer(const QJsonValue& value);
};

class BrowserVaultIndex {
public:
    static constexpr qint64 kMaxTextBytes = 32768;

    // Whether a key names an entry of this vault; the others are skipped.
    using KeyCheck = bool (*)(const QString& key);
    static bool isIntentKey(const QString& key);
    static bool isDownloadIdKey(const QString& key);

    // Nothing or an oversized text is empty; a store failure throws, and so does a text that is not JSON.
    static QCoro::Task<BrowserVaultIndex> read(SecureCredentialStore& store, QString key, int maxEntries,
                                               KeyCheck accepts = isIntentKey);
    static BrowserVaultIndex parse(const std::optional<QString>& text, int maxEntries, KeyCheck accepts = isIntentKey);

    bool contains(const QString& id) const;
    qsizetype size() const { return m_entries.size(); }
    // The entry with the smallest time; the first listed on a tie.
    QString oldest() const;
    void set(const QString& id, qint64 timeMs);
    void remove(const QString& id);
    // Removes and answers the ids written strictly before `cutoffMs`.
    QStringList takeOlderThan(qint64 cutoffMs);
    QString toText() const;

private:
    QList<std::pair<QString, qint64>> m_entries;
};

} // namespace tarvo
