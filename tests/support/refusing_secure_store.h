#pragma once

#include "core/errors/general_errors.h"
#include "core/storage/secure_credential_store.h"

namespace tarvo::test {

// A secure store whose verified writes fail, as an unwritable keyring or file would; reads and
// the unverified forms work as in memory.
class RefusingSecureStore : public InMemorySecureCredentialStore {
public:
    QCoro::Task<void> writeVerified(const QString&, const QString&) override
    {
        throw StateError(QStringLiteral("store locked"));
        co_return;
    }
};

} // namespace tarvo::test
