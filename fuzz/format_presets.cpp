// Format presets as stored records (current and older forms) and as exported JSON.
#include "features/settings/data/format_preset_list.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "fuzz_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <exception>
#include <optional>

using namespace tarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialise();
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytes(data, size));
    QJsonArray records = document.array();
    if (document.isObject())
        records.append(document.object());
    for (const QJsonValue& value : records) {
        const QJsonObject record = value.toObject();
        std::optional<FormatPresetExtended> preset;
        try {
            preset = presetFromPrefsRecord(record);
        } catch (const std::exception&) {
        }
        // What was read must read again, the same, from its own JSON.
        if (preset) {
            try {
                if (FormatPresetExtended::fromJson(preset->toJson()) != *preset)
                    std::abort();
            } catch (const std::exception&) {
                std::abort();
            }
        }
        legacyPresetId(record);
    }
    return 0;
}
