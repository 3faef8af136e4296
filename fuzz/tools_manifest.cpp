// The managed tools manifest as served by a mirror.
#include "core/binaries/managed_tools_manifest.h"
#include "fuzz_support.h"

#include <QUrl>

#include <exception>

// Feeds the input to the manifest parser under a fixed address; a std::exception counts as a plain
// refusal, so a crash, hang or foreign exception fails the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tarvo::fuzz::initialise();
    try {
        tarvo::ManagedToolsManifest::parse(tarvo::fuzz::bytes(data, size),
                                           QUrl(QStringLiteral("https://media.tarvo.app/media-tools/linux-x64/manifest.json")));
    } catch (const std::exception&) {
    }
    return 0;
}
