#include "core/platform/archive_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace tarvo;

namespace {

// Every slot of the table, as addresses: a function added to the table but never bound stays null
// and would crash only at its first call.
constexpr std::size_t kSlots = sizeof(ArchiveLibrary) / sizeof(void (*)());
static_assert(sizeof(ArchiveLibrary) % sizeof(void (*)()) == 0);

std::size_t nullSlots(const ArchiveLibrary& library)
{
    std::uintptr_t slots[kSlots];
    std::memcpy(slots, &library, sizeof library);
    std::size_t empty = 0;
    for (const std::uintptr_t slot : slots)
        empty += slot == 0 ? 1 : 0;
    return empty;
}

TEST(ArchiveLibrary, ALibraryThatCannotBeOpenedOrLacksAFunctionIsNamedInTheErrorAndFillsNothing)
{
    const struct {
        const char* soname;
        const char* reason;
    } cases[] = {
        {"libtarvo-absent-archive.so.0", "cannot open libtarvo-absent-archive.so.0: "},
        // A real library the process can open, without a single function of the table.
        {"libz.so.1", "libz.so.1 has no archive_error_string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.soname);
        ArchiveLibrary library;
        const std::string error = loadArchiveLibrary(c.soname, library);
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_EQ(nullSlots(library), kSlots);
    }
}

TEST(ArchiveLibrary, TheInstalledLibraryBindsEverySlotOnceForTheWholeProcess)
{
    ArchiveLibrary fresh;
    EXPECT_EQ(loadArchiveLibrary("libarchive.so.13", fresh), "");
    EXPECT_EQ(nullSlots(fresh), 0u);

    std::string error = "untouched";
    const ArchiveLibrary* first = openArchiveLibrary(&error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(nullSlots(*first), 0u);
    EXPECT_EQ(openArchiveLibrary(), first);
    EXPECT_EQ(&requireArchiveLibrary(), first);
    // The same functions the headers name, not another copy of the library.
    EXPECT_EQ(first->read_new, fresh.read_new);
}

} // namespace
