#include "core/database/sqlite_heap.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace tarvo::db {

namespace {

// In front of every block: which size it is and where its slab starts, or, for a block too big
// for a slab and mapped on its own, how much was mapped. While a block is free its first word
// links it to the next.
struct Header {
    std::uint32_t sizeClass;
    std::uint32_t slabOffset;
    std::uint64_t mappedBytes;
};
static_assert(sizeof(Header) == 16, "blocks stay aligned to 16 bytes");
constexpr std::uint32_t kLarge = 0xffffffffu;

// The sizes of blocks, header included: steps of an eighth to a quarter, so that a block wastes
// little and a connection's few hundred sizes share a few dozen slabs.
constexpr std::size_t kLargestSlabBlock = 16384;
constexpr auto kClassSizes = [] {
    std::array<std::uint32_t, 39> sizes{};
    std::size_t n = 0;
    const auto steps = [&](std::uint32_t from, std::uint32_t to, std::uint32_t step) {
        for (std::uint32_t s = from; s <= to; s += step)
            sizes[n++] = s;
    };
    steps(32, 128, 16);
    steps(160, 256, 32);
    steps(320, 512, 64);
    steps(640, 1024, 128);
    steps(1280, 2048, 256);
    steps(2560, 8192, 512);
    steps(10240, 16384, 2048);
    return sizes;
}();
static_assert(kClassSizes.back() == kLargestSlabBlock, "the classes reach the largest slab block");

constexpr std::size_t slabBytesFor(std::uint32_t blockSize) { return blockSize <= 2048 ? 64 * 1024 : 256 * 1024; }

// The class of a block of `total` bytes (header included), by sixteenths.
constexpr auto kClassOf = [] {
    std::array<std::uint8_t, kLargestSlabBlock / 16 + 1> of{};
    std::size_t c = 0;
    for (std::size_t sixteenths = 0; sixteenths < of.size(); ++sixteenths) {
        while (kClassSizes[c] < sixteenths * 16)
            ++c;
        of[sixteenths] = std::uint8_t(c);
    }
    return of;
}();

struct Slab {
    Slab* prev = nullptr;
    Slab* next = nullptr;
    void* freeBlocks = nullptr;
    std::uint32_t used = 0;
    std::uint32_t carved = 0;
    std::uint32_t capacity = 0;
    std::uint32_t sizeClass = 0;
    bool listed = false;
};
constexpr std::size_t kSlabHead = (sizeof(Slab) + 15) & ~std::size_t(15);

struct SizeClass {
    // Slabs with a block to give.
    Slab* open = nullptr;
    // Emptied slabs kept back, linked through `next`: a statement's run takes and frees thousands
    // of blocks, and slabs mapped afresh for each run would cost a fault for every page they
    // touch. Within kMostSpareBytes over all sizes; given back at rest.
    Slab* spares = nullptr;
};
constexpr std::size_t kMostSpareBytes = 4 * 1024 * 1024;
std::size_t g_spareBytes = 0;

std::mutex g_mutex;
std::array<SizeClass, kClassSizes.size()> g_classes;
std::atomic<qint64> g_mapped{0};
std::atomic<qint64> g_slabs{0};
std::atomic<qint64> g_large{0};

// Mappings of large blocks freed lately, for the next ones: a statement's run takes and frees the
// same big buffers again and again, and a fresh mapping costs a fault for every page it touches.
// Given back at rest.
struct FreedMapping {
    void* memory;
    std::size_t bytes;
};
constexpr std::size_t kMostFreedMappings = 64;
constexpr std::size_t kMostFreedMappingBytes = 8 * 1024 * 1024;
std::array<FreedMapping, kMostFreedMappings> g_freed{};
std::size_t g_freedCount = 0;
std::size_t g_freedBytes = 0;

// The size of a large block's mapping: in steps of a quarter of a doubling (whole pages each), so
// that a block that grows, and the same block in the next run, find a freed mapping of their size.
std::size_t mappingBytesFor(std::size_t total)
{
    for (std::size_t base = kLargestSlabBlock;; base *= 2)
        for (std::size_t quarters = 5; quarters <= 8; ++quarters)
            if (base * quarters / 4 >= total)
                return base * quarters / 4;
}

// A freed mapping of exactly `bytes`; null if none.
void* takeFreedMapping(std::size_t bytes)
{
    std::lock_guard lock(g_mutex);
    for (std::size_t i = 0; i < g_freedCount; ++i)
        if (g_freed[i].bytes == bytes) {
            void* found = g_freed[i].memory;
            g_freed[i] = g_freed[--g_freedCount];
            g_freedBytes -= bytes;
            return found;
        }
    return nullptr;
}

// Keeps a large block's mapping for a later one while there is room; true when kept.
bool keepFreedMapping(void* memory, std::size_t bytes)
{
    std::lock_guard lock(g_mutex);
    if (g_freedCount == kMostFreedMappings || g_freedBytes + bytes > kMostFreedMappingBytes)
        return false;
    g_freed[g_freedCount++] = FreedMapping{memory, bytes};
    g_freedBytes += bytes;
    return true;
}

void* mapBytes(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    g_mapped += qint64(bytes);
    return p;
}

void unmapBytes(void* p, std::size_t bytes)
{
    ::munmap(p, bytes);
    g_mapped -= qint64(bytes);
}

void link(SizeClass& c, Slab* s)
{
    s->prev = nullptr;
    s->next = c.open;
    if (c.open)
        c.open->prev = s;
    c.open = s;
    s->listed = true;
}

void unlink(SizeClass& c, Slab* s)
{
    if (s->prev)
        s->prev->next = s->next;
    else
        c.open = s->next;
    if (s->next)
        s->next->prev = s->prev;
    s->prev = s->next = nullptr;
    s->listed = false;
}

void dropSlab(Slab* s)
{
    unmapBytes(s, slabBytesFor(kClassSizes[s->sizeClass]));
    --g_slabs;
}

void* allocate(int requested)
{
    if (requested <= 0)
        return nullptr;
    const std::size_t total = std::size_t(requested) + sizeof(Header);
    if (total > kLargestSlabBlock) {
        const std::size_t bytes = mappingBytesFor(total);
        auto* h = static_cast<Header*>(takeFreedMapping(bytes));
        if (!h)
            h = static_cast<Header*>(mapBytes(bytes));
        if (!h)
            return nullptr;
        ++g_large;
        *h = Header{kLarge, 0, bytes};
        return h + 1;
    }
    const std::uint32_t cls = kClassOf[(total + 15) / 16];
    const std::uint32_t size = kClassSizes[cls];
    std::lock_guard lock(g_mutex);
    SizeClass& c = g_classes[cls];
    Slab* s = c.open;
    if (!s) {
        if (c.spares) {
            s = c.spares;
            c.spares = s->next;
            s->next = nullptr;
            g_spareBytes -= slabBytesFor(size);
        } else {
            const std::size_t bytes = slabBytesFor(size);
            void* memory = mapBytes(bytes);
            if (!memory)
                return nullptr;
            ++g_slabs;
            s = new (memory) Slab;
            s->capacity = std::uint32_t((bytes - kSlabHead) / size);
            s->sizeClass = cls;
        }
        link(c, s);
    }
    char* block;
    if (s->freeBlocks) {
        block = static_cast<char*>(s->freeBlocks);
        std::memcpy(&s->freeBlocks, block, sizeof(void*));
    } else {
        block = reinterpret_cast<char*>(s) + kSlabHead + std::size_t(s->carved) * size;
        ++s->carved;
    }
    ++s->used;
    if (!s->freeBlocks && s->carved == s->capacity)
        unlink(c, s);
    auto* h = reinterpret_cast<Header*>(block);
    *h = Header{cls, std::uint32_t(block - reinterpret_cast<char*>(s)), 0};
    return h + 1;
}

Header* headerOf(void* p) { return static_cast<Header*>(p) - 1; }

void release(void* p)
{
    if (!p)
        return;
    Header* h = headerOf(p);
    if (h->sizeClass == kLarge) {
        --g_large;
        if (!keepFreedMapping(h, h->mappedBytes))
            unmapBytes(h, h->mappedBytes);
        return;
    }
    auto* s = reinterpret_cast<Slab*>(reinterpret_cast<char*>(h) - h->slabOffset);
    std::lock_guard lock(g_mutex);
    SizeClass& c = g_classes[s->sizeClass];
    std::memcpy(h, &s->freeBlocks, sizeof(void*));
    s->freeBlocks = h;
    if (--s->used == 0) {
        if (s->listed)
            unlink(c, s);
        const std::size_t bytes = slabBytesFor(kClassSizes[s->sizeClass]);
        if (g_spareBytes + bytes > kMostSpareBytes) {
            dropSlab(s);
            return;
        }
        // Carved afresh when it is taken again: the blocks freed into it are forgotten with it.
        s->freeBlocks = nullptr;
        s->carved = 0;
        s->next = c.spares;
        c.spares = s;
        g_spareBytes += bytes;
    } else if (!s->listed) {
        link(c, s);
    }
}

int usableSize(void* p)
{
    if (!p)
        return 0;
    const Header* h = headerOf(p);
    if (h->sizeClass == kLarge)
        return int(h->mappedBytes - sizeof(Header));
    return int(kClassSizes[h->sizeClass] - sizeof(Header));
}

void* reallocate(void* p, int requested)
{
    if (!p)
        return allocate(requested);
    if (requested <= 0)
        return nullptr;
    Header* h = headerOf(p);
    const std::size_t total = std::size_t(requested) + sizeof(Header);
    // A large block that shrinks keeps its mapping unless it would leave most of it unused; one
    // that grows moves to a mapping of its new size (a kept one, when there is one).
    if (h->sizeClass == kLarge && total > kLargestSlabBlock && total <= h->mappedBytes &&
        mappingBytesFor(total) * 2 >= h->mappedBytes)
        return p;
    const int usable = usableSize(p);
    // A block that still fits, and is not far too big for what is asked, stays where it is.
    if (h->sizeClass != kLarge && requested <= usable && kClassOf[(total + 15) / 16] == h->sizeClass)
        return p;
    void* fresh = allocate(requested);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, p, std::size_t(std::min(usable, requested)));
    release(p);
    return fresh;
}

int roundedUp(int requested)
{
    const std::size_t total = std::size_t(std::max(requested, 1)) + sizeof(Header);
    if (total > kLargestSlabBlock)
        return int(mappingBytesFor(total) - sizeof(Header));
    return int(kClassSizes[kClassOf[(total + 15) / 16]] - sizeof(Header));
}

int initialise(void*) { return SQLITE_OK; }
void shutDown(void*) {}

} // namespace

bool useOwnSqliteHeap()
{
    static const sqlite3_mem_methods methods{&allocate, &release,    &reallocate, &usableSize,
                                             &roundedUp, &initialise, &shutDown,   nullptr};
    // Nothing reads SQLite's own count of its memory (this heap keeps its own), and keeping it takes
    // a process-wide lock around every allocation and release.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}

namespace {
// Every program of this library runs SQLite on this heap: set as the library loads, before main,
// before any thread and any use of SQLite.
[[maybe_unused]] const bool g_inPlace = useOwnSqliteHeap();
} // namespace

void releaseSqliteHeapSpares()
{
    std::lock_guard lock(g_mutex);
    for (SizeClass& c : g_classes)
        while (Slab* s = c.spares) {
            c.spares = s->next;
            dropSlab(s);
        }
    g_spareBytes = 0;
    for (std::size_t i = 0; i < g_freedCount; ++i)
        unmapBytes(g_freed[i].memory, g_freed[i].bytes);
    g_freedCount = 0;
    g_freedBytes = 0;
}

SqliteHeapUse sqliteHeapUse() { return SqliteHeapUse{g_mapped.load(), g_slabs.load(), g_large.load()}; }

} // namespace tarvo::db
