#pragma once

#include <QtGlobal>

namespace tarvo::db {

// SQLite's memory in pages of its own instead of the C library's heap. A connection keeps
// megabytes between jobs (its parsed schema, cached statements, page cache) and frees them when it
// closes; in the shared heap that memory lies between rows and strings the rest of the program
// keeps, so the freed pieces stay resident. Here every small block lives in a slab of blocks of
// one size, and a slab whose last block is freed goes back to the system (up to 4 MiB of emptied
// slabs, and a few large mappings, are kept back for the next blocks until the program rests).
//
// Set as the library loads. Must run before the first use of SQLite in the process; false (and
// nothing changed) after it.
bool useOwnSqliteHeap();

// Gives back what is kept for the next blocks (at rest): the emptied slabs and the mappings of
// large blocks freed lately.
void releaseSqliteHeapSpares();

// What the heap holds from the system now: its slabs, the blocks too big for one, and the
// mappings of such blocks kept for the next ones.
struct SqliteHeapUse {
    qint64 mappedBytes = 0;
    qint64 slabs = 0;
    qint64 largeBlocks = 0;
};
SqliteHeapUse sqliteHeapUse();

} // namespace tarvo::db
