// Texts kept in a download's row and read back: the execution plan, the stored "code:detail" error
// form, the recurrence rule and the record's own JSON. A stored text reads as a value or as none,
// and a value read writes back to a text that reads the same.
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/entities/recurrence_rule.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "fuzz_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <exception>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    const QByteArray raw = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(raw);

    if (const auto plan = RetryDownloadPlan::tryFromJsonString(text)) {
        const auto again = RetryDownloadPlan::tryFromJsonString(plan->toJsonString());
        if (!again || *again != plan->withoutCookies())
            std::abort();
    }

    DownloadErrorCodeX::fromStoredMessage(text);
    DownloadErrorClassifier::classifyMessage(text);
    DownloadErrorClassifier::fileSystemCodeFromMessage(text);

    try {
        RecurrenceRule::fromJson(text);
    } catch (const std::exception&) {
    }
    const QJsonObject object = QJsonDocument::fromJson(raw).object();
    try {
        DownloadEntity::fromJson(object);
    } catch (const std::exception&) {
    }
    return 0;
}
