#include "core/database/sqlite_heap.h"

#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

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
    // One emptied slab kept back, so that a block taken and freed over and over in a class that
    // holds nothing else does not map and unmap a slab each time; given back at rest.
    Slab* spare = nullptr;
};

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
constexpr std::size_t kMostFreedMappings = 16;
constexpr std::size_t kMostFreedMappingBytes = 4 * 1024 * 1024;
std::array<FreedMapping, kMostFreedMappings> g_freed{};
std::size_t g_freedCount = 0;
std::size_t g_freedBytes = 0;

std::size_t pageRounded(std::size_t bytes)
{
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) & ~(page - 1);
}

// A freed mapping of at least `bytes` and not more than twice that, the smallest; null if none.
void* takeFreedMapping(std::size_t bytes, std::size_t* taken)
{
    std::lock_guard lock(g_mutex);
    std::size_t best = g_freedCount;
    for (std::size_t i = 0; i < g_freedCount; ++i)
        if (g_freed[i].bytes >= bytes && g_freed[i].bytes <= 2 * bytes &&
            (best == g_freedCount || g_freed[i].bytes < g_freed[best].bytes))
            best = i;
    if (best == g_freedCount)
        return nullptr;
    const FreedMapping found = g_freed[best];
    g_freed[best] = g_freed[--g_freedCount];
    g_freedBytes -= found.bytes;
    *taken = found.bytes;
    return found.memory;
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
        std::size_t bytes = pageRounded(total);
        auto* h = static_cast<Header*>(takeFreedMapping(bytes, &bytes));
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
        if (c.spare) {
            s = c.spare;
            c.spare = nullptr;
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
        if (c.spare)
            dropSlab(c.spare);
        // Carved afresh when it is taken again: the blocks freed into it are forgotten with it.
        s->freeBlocks = nullptr;
        s->carved = 0;
        c.spare = s;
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
    if (h->sizeClass == kLarge && total > kLargestSlabBlock) {
        const std::size_t bytes = pageRounded(total);
        const std::size_t before = h->mappedBytes;
        // A block that shrinks keeps its mapping unless it would leave most of it unused.
        if (bytes <= before && bytes * 2 >= before)
            return p;
        void* moved = ::mremap(h, before, bytes, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            return nullptr;
        g_mapped += qint64(bytes) - qint64(before);
        h = static_cast<Header*>(moved);
        h->mappedBytes = bytes;
        return h + 1;
    }
    const int usable = usableSize(p);
    // A block that still fits, and is not far too big for what is asked, stays where it is.
    if (requested <= usable && (h->sizeClass == kLarge || kClassOf[(total + 15) / 16] == h->sizeClass))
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
        return int(pageRounded(total) - sizeof(Header));
    return int(kClassSizes[kClassOf[(total + 15) / 16]] - sizeof(Header));
}

int initialise(void*) { return SQLITE_OK; }
void shutDown(void*) {}

} // namespace

bool useOwnSqliteHeap()
{
    static const sqlite3_mem_methods methods{&allocate, &release,    &reallocate, &usableSize,
                                             &roundedUp, &initialise, &shutDown,   nullptr};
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
        if (c.spare) {
            dropSlab(c.spare);
            c.spare = nullptr;
        }
    for (std::size_t i = 0; i < g_freedCount; ++i)
        unmapBytes(g_freed[i].memory, g_freed[i].bytes);
    g_freedCount = 0;
    g_freedBytes = 0;
}

SqliteHeapUse sqliteHeapUse() { return SqliteHeapUse{g_mapped.load(), g_slabs.load(), g_large.load()}; }

} // namespace tarvo::db
