/*
 * Backs the secret interface with a plain map that tests can fill or inspect directly, next to a
 * failure switch and call counters.
 */
#pragma once

#include "core/errors/app_exception.h"
#include "core/storage/secure_credential_backends.h"

#include <map>

namespace tarvo::test {

// A Secret Service stand-in that keeps its values in memory; it can be told to fail.
class VaultMemorySecrets : public SecretBackend {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Counted before the failure check, so a read that throws still counts.
        ++reads;
        if (failing)
            throw Exception(QStringLiteral("the secret service went away"));
        auto it = values.find(key);
        // An absent key gives nullopt, while a stored empty string comes back as a value.
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        ++writes;
        if (failing)
            throw Exception(QStringLiteral("the secret service went away"));
        values[key] = value;
        // Makes this function a coroutine, so the exception above reaches the caller through the
        // task.
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        if (failing)
            throw Exception(QStringLiteral("the secret service went away"));
        // Erasing an absent key does nothing, so removing twice succeeds.
        values.erase(key);
        co_return;
    }
    std::map<QString, QString> values;
    bool failing = false;
    int reads = 0;
    int writes = 0;
};

} // namespace tarvo::test
