// The native library's byte codec: reads driven by the input's own first bytes, then the UTF-8
// checks every text of a child's output goes through.
#include "codec/wire.h"

#include <cstdlib>

using namespace tarvo::native;

// Plays the input as a small script: the first byte sets how many reads to try, and a selector
// byte before each read picks its kind from the same stream. A WireError ends the reads but not
// the run, so the UTF-8 checks still follow.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t steps = data[0] % 16;
    WireReader reader(data + 1, size - 1);
    try {
        for (size_t i = 0; i < steps && reader.remaining() > 0; ++i) {
            // A selector of 14 gives 14 % 9 = 5, a text read.
            switch (reader.u8() % 9) {
            case 0: reader.boolean(); break;
            case 1: reader.i32(); break;
            case 2: reader.u64(); break;
            case 3: reader.f64(); break;
            case 4: reader.bytes(); break;
            case 5: {
                const std::string text = reader.text();
                if (!isValidUtf8(text))
                    std::abort();
                break;
            }
            case 6: {
                const size_t count = reader.listCount();
                if (count > reader.remaining())
                    std::abort();
                break;
            }
            case 7: reader.option([&] { return reader.i64(); }); break;
            default: reader.u32(); break;
            }
        }
    } catch (const WireError&) {
    }
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string clean = sanitizeUtf8(raw);
    // Bytes that are already valid UTF-8 must come back unchanged; others need only come back
    // valid.
    if (!isValidUtf8(clean) || (isValidUtf8(raw) && clean != raw))
        std::abort();
    return 0;
}
