#include "platform/resident_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

bool makePagesResident(void* begin, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (!begin || size == 0) {
        return false;
    }
    // The pages that hold the first and the last byte are mapped, so the range widened to
    // whole pages is too. The kernel faults them in writable without changing what they hold.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + size + page - 1) & ~(page - 1);
    return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0;
#else
    (void)begin;
    (void)size;
    return false;
#endif
}
