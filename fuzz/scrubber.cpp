// The personal-data scrubber runs over every crash text, log line and metadata value sent to the
// backend: any text answers (in time linear enough for libFuzzer's time limit), and scrubbing is
// stable: a scrubbed text scrubs to itself.
#include "core/utils/pii_scrubber.h"
#include "fuzz_support.h"

#include <QUrl>

#include <cstdlib>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const QString once = scrubString(text);
    if (scrubString(once) != once)
        std::abort();
    scrubStructuredJson(text);
    scrubDiagnosticLog(text);
    scrubHttpUrl(QUrl(text));
    isSensitiveKey(text);
    isRedactedHeader(text);
    return 0;
}
