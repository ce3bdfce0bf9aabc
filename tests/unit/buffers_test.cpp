// How much of a buffer is advised into huge pages: no more than the system has free as whole
// 2 MiB blocks, read from /proc/buddyinfo.
#include <gtest/gtest.h>

#include <string>

#include "core/state/buffers.h"

namespace {

constexpr std::size_t kHuge = std::size_t(2) << 20;

TEST(HugePages, FreeBlocksFromTheBuddyLists)
{
    struct Case {
        const char* what;
        std::string text;
        long blocks;
    };
    const Case cases[] = {
        {"orders 9 and 10 of every zone, 10 counting twice",
         "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
         "Node 0, zone    DMA32  12954   7666   3636   1857    183     12      1      1      1    108     26 \n"
         "Node 0, zone   Normal 207917 227043  35755   2857    146     42      4      2      0      2      0 \n",
         1 + 2 * 3 + 108 + 2 * 26 + 2},
        {"two nodes, no newline at the end",
         "Node 0, zone   Normal 1 2 3 4 5 6 7 8 9 10 11\nNode 1, zone   Normal 0 0 0 0 0 0 0 0 0 4 0", 10 + 22 + 4},
        {"smaller blocks only", "Node 0, zone   Normal 500 400 300 200 100 50 25 12 6 0 0\n", 0},
        {"nothing counted", "", -1},
        {"no zone lines", "something else\n", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buffers::FreeHugeBlocks(c.text), c.blocks) << c.what;
}

TEST(HugePages, AdviceTakesNoMoreBlocksThanAreFree)
{
    long free = 5;
    EXPECT_EQ(buffers::HugeBytesToAdvise(3 * kHuge, free), 3 * kHuge); // the planes of an image
    EXPECT_EQ(free, 2);
    EXPECT_EQ(buffers::HugeBytesToAdvise(4 * kHuge, free), 2 * kHuge); // its map gets the rest
    EXPECT_EQ(free, 0);
    EXPECT_EQ(buffers::HugeBytesToAdvise(kHuge, free), 0u);
    long unknown = -1; // no buddy lists: all of it, as before
    EXPECT_EQ(buffers::HugeBytesToAdvise(40 * kHuge, unknown), 40 * kHuge);
    EXPECT_EQ(unknown, -1);
}

} // namespace
