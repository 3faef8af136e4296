#include "core/utils/descriptor_writes.h"

#include <cerrno>

#include <unistd.h>

namespace tarvo {

int writeAllToDescriptor(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += std::size_t(n);
    }
    return 0;
}

} // namespace tarvo
