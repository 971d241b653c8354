#include <gtest/gtest.h>

#include <cstring>

#include "platform/resident_pages.h"
#include "support/resident.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>

// A fresh mapping has no page behind it; asked for a range inside it, every page holding a
// byte of the range is backed at once, the pages around it are not, and what a page already
// held stays.
TEST(ResidentPages, BacksExactlyThePagesOfTheRangeAndKeepsTheirContents) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    constexpr std::size_t pages = 16;
    auto* mapping = static_cast<char*>(
        mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mapping, MAP_FAILED);
    ASSERT_EQ(TestEnv::residentPages(mapping, pages * page), std::vector<bool>(pages, false));
    std::memcpy(mapping + 5 * page, "kept", 5);

    // From inside page 2 to inside page 11.
    if (!makePagesResident(mapping + 2 * page + 100, 9 * page)) {
        munmap(mapping, pages * page);
        GTEST_SKIP() << "this kernel cannot back a range in one call";
    }
    std::vector<bool> expected(pages, false);
    for (std::size_t i = 2; i <= 11; ++i) {
        expected[i] = true;
    }
    EXPECT_EQ(TestEnv::residentPages(mapping, pages * page), expected);
    EXPECT_STREQ(mapping + 5 * page, "kept");
    EXPECT_EQ(mapping[3 * page], 0);

    EXPECT_FALSE(makePagesResident(nullptr, page));
    EXPECT_FALSE(makePagesResident(mapping, 0));
    munmap(mapping, pages * page);
}
#endif
