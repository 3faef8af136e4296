#pragma once

#include <cstddef>

namespace tarvo {

// Writes every byte to an open descriptor, going on after interrupted and short writes. Returns 0,
// or the errno of the write that failed; the descriptor is left open either way.
int writeAllToDescriptor(int fd, const char* data, std::size_t size);

} // namespace tarvo
