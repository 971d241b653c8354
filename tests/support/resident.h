#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace TestEnv {

// Whether each page of [begin, begin + size) (widened to whole pages) is backed by memory;
// none where the system cannot tell.
inline std::optional<std::vector<bool>> residentPages(const void* begin, std::size_t size) {
#if defined(__linux__)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + size + page - 1) & ~(page - 1);
    std::vector<unsigned char> flags((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, flags.data()) != 0) {
        return std::nullopt;
    }
    std::vector<bool> resident;
    for (const unsigned char flag : flags) {
        resident.push_back(flag & 1);
    }
    return resident;
#else
    (void)begin;
    (void)size;
    return std::nullopt;
#endif
}

}  // namespace TestEnv
