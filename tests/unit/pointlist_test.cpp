/*
 * Unit tests for the linked list of 3D float points. They cover building a list with
 * makepointList, appending with addtopointList, counting with lengthLL, printing with
 * printpointList, freeing with destroypointList, and the positivef sign test. Each test builds and
 * frees its own list, so no state passes between tests. Printed output is read back through
 * CoutCapture.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Basics.h"
#include "test_support.h"

namespace {

// What printpointList writes for list.
std::string printed(pointListNode* list)
{
    // The capture is made before the print, so its text holds the output of this one call.
    CoutCapture out;
    printpointList(list);
    return out.text();
}

}  // namespace

TEST(PointList, MakeGivesOnePointWithNullNext)
{
    pointListNode* list = makepointList(1, 2, 3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(lengthLL(list), 1);
    EXPECT_EQ(list->x, 1);
    EXPECT_EQ(list->y, 2);
    EXPECT_EQ(list->z, 3);
    EXPECT_EQ(list->next, nullptr);
    // Every test here expects destroypointList to return zero, whether the list has nodes or is
    // empty.
    EXPECT_EQ(destroypointList(list), 0);
}

TEST(PointList, AppendKeepsOrder)
{
    pointListNode* list = makepointList(1, 2, 3);
    addtopointList(list, 4, 5, 6);
    addtopointList(list, 7, 8, 9);
    std::vector<P> got = points(list);
    ASSERT_EQ(got.size(), 3u);
    // Rows are in append order: the point from makepointList first, then each addtopointList call
    // in turn.
    const float want[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].x, want[i][0]);
        EXPECT_EQ(got[i].y, want[i][1]);
        EXPECT_EQ(got[i].z, want[i][2]);
    }
    EXPECT_EQ(lengthLL(list), 3);
    EXPECT_EQ(destroypointList(list), 0);
}

TEST(PointList, EmptyList)
{
    // A null pointer is the empty list: its length is zero, it frees without error and it prints
    // nothing.
    EXPECT_EQ(lengthLL(nullptr), 0);
    EXPECT_EQ(destroypointList(nullptr), 0);
    EXPECT_EQ(printed(nullptr), "");
}

TEST(PointList, DestroyFreesEveryNode)
{
    for (size_t length : {1, 2, 5}) {
        SCOPED_TRACE(length);
        pointListNode* list = listOf(std::vector<P>(length, P{1, 2, 3}));
        const std::vector<const void*> nodes = nodesOf(list);
        ASSERT_EQ(nodes.size(), length);
        // The watch starts after the node addresses are taken, so it sees only the frees done by
        // destroypointList.
        FreeWatch watch;
        EXPECT_EQ(destroypointList(list), 0);
        EXPECT_TRUE(watch.freed(nodes));
    }
}

TEST(PointList, PositivefTable)
{
    struct Case {
        float value;
        int expected;
    };
    // Only strictly positive values give 1, so even 1e-30 counts, while both zeros, negatives and
    // NaN give 0.
    const Case cases[] = {{0.5f, 1},  {1e-30f, 1}, {0.0f, 0},
                          {-0.0f, 0}, {-3.0f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(positivef(c.value), c.expected) << c.value;
}

TEST(PointList, PrintWritesOneLinePerNodeInDefaultFormat)
{
    pointListNode* list = makepointList(0.5f, 0, -1);
    addtopointList(list, 2, 0.25f, 3);
    // Each node prints as x,y,z in the stream's default float format, one line each, so 0.5 stays
    // 0.5 and 0.0 prints as 0.
    EXPECT_EQ(printed(list), "0.5,0,-1\n2,0.25,3\n");
    destroypointList(list);

    pointListNode* single = makepointList(1.5f, 0.4f, -2);
    EXPECT_EQ(printed(single), "1.5,0.4,-2\n");
    destroypointList(single);
}
