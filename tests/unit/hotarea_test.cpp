// Hot areas: the inside test, the outline feedback, numbering and the named areas of the bench.
#include <gtest/gtest.h>

#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Interface.h"
#include "recorder.h"
#include "test_support.h"

namespace {

// Used as a probe coordinate. The NaN cases expect Check to answer 0 and to record no calls.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The named areas take numbers 0 to 9 during static initialisation; every numbered area that
// this program builds afterwards goes through numbered() or plate(), which count them, so the
// next expected number is known whatever order the tests run in.
int numberedAfterStart = 0;

// Gives the number the next numbered area should receive. For example, after two calls to
// numbered() it returns 12.
int nextNumber()
{
    return 10 + numberedAfterStart;
}

// Captures cout around the construction so the announcement can be handed back through printed,
// which may be null when the text is not wanted. It then bumps the counter so nextNumber stays in
// step.
hotArea numbered(float x, float z, float width, float height, std::string* printed = nullptr)
{
    CoutCapture out;
    hotArea area(x, z, width, height);
    ++numberedAfterStart;
    if (printed != nullptr)
        *printed = out.text();
    return area;
}

// Builds an area with an explicit ID and captures the line its constructor prints. The counter is
// left alone, because special IDs are not drawn from the sequence.
hotArea special(float x, float z, float width, float height, int id)
{
    CoutCapture out;
    return hotArea(x, z, width, height, id);
}

// Every test starts with an empty call log, the plate stack at (-2, 0) as NamedAreasOfTheBench
// expects, and no plates. TearDown restores the stack and plates again, so a test that moves them
// does not leak into the next.
class HotAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder::clear();
        PlateStack.x = -2;
        PlateStack.z = 0;
        Plates.clear();
    }
    void TearDown() override
    {
        PlateStack.x = -2;
        PlateStack.z = 0;
        Plates.clear();
    }
};

}  // namespace

TEST_F(HotAreaTest, InsideTestIsStrictOnEdgesCornersAndNaN)
{
    // The 3 by 3 area at (-12.5, -9.5): it spans -12.5 < X < -9.5 and -9.5 < Z < -6.5.
    hotArea area = special(-12.5f, -9.5f, 3, 3, 500);
    struct Case {
        float x, z;
        int inside;
    };
    // The probes are the centre, points 0.01 inside two opposite corners, each of the four edges,
    // all four corners, points outside on two sides, and NaN in either coordinate.
    const Case cases[] = {
        {-11, -8, 1},      {-12.49f, -9.49f, 1}, {-9.51f, -6.51f, 1}, {-12.5f, -8, 0},
        {-9.5f, -8, 0},    {-11, -9.5f, 0},      {-11, -6.5f, 0},     {-12.5f, -9.5f, 0},
        {-9.5f, -9.5f, 0}, {-9.5f, -6.5f, 0},    {-12.5f, -6.5f, 0},  {-13, -8, 0},
        {-11, -5, 0},      {kNaN, -8, 0},        {-11, kNaN, 0},      {kNaN, kNaN, 0},
    };
    for (const Case& c : cases) {
        // Clearing before each probe makes the swap count below exactly the outline drawn by this
        // Check: one swap for a hit, none for a miss.
        recorder::clear();
        EXPECT_EQ(area.Check(c.x, c.z), c.inside) << c.x << "," << c.z;
        EXPECT_EQ(recorder::count("glutSwapBuffers"), c.inside) << c.x << "," << c.z;
        if (!c.inside) {
            EXPECT_TRUE(recorder::calls().empty()) << c.x << "," << c.z;
        }
    }
}

TEST_F(HotAreaTest, ZeroAndNegativeExtentsContainNothing)
{
    struct Case {
        float width, height;
    };
    // A zero width or height leaves an empty open interval, and a negative one puts the far edge
    // before the near one. In neither case can a point lie strictly between them.
    const Case extents[] = {{0, 3}, {3, 0}, {0, 0}, {-3, 3}, {3, -3}, {-3, -3}};
    // Points around the corner (1, 1), on both sides of it.
    const float probes[][2] = {{1, 1},         {2.5f, 2.5f}, {-0.5f, 2.5f}, {2.5f, -0.5f},
                               {-0.5f, -0.5f}, {1, 2.5f},    {2.5f, 1}};
    for (const Case& e : extents) {
        hotArea area = special(1, 1, e.width, e.height, 501);
        for (const auto& p : probes)
            EXPECT_EQ(area.Check(p[0], p[1]), 0) << e.width << "x" << e.height << " at " << p[0] << "," << p[1];
    }
    // No probe hit across all 6 × 7 = 42 checks, so no outline was ever drawn.
    EXPECT_TRUE(recorder::calls().empty());
}

TEST_F(HotAreaTest, OutlineIssuesItsCallsInOrder)
{
    hotArea area = special(-12.5f, -9.5f, 3, 4, 502);
    ASSERT_EQ(area.Check(-11, -8), 1);

    // In the translated frame the loop's corners are (0,0), (width,0) and (width,height), so the
    // height of 4 shows up as Z 4. The translate lifts the loop to Y 0.5.
    EXPECT_TRUE(sameCalls(logged(), {{"glDisable", {GL_LIGHTING}},
                                     {"glPushMatrix"},
                                     {"glColor3f", {1, 1, 1}},
                                     {"glTranslatef", {-12.5, 0.5, -9.5}},
                                     {"glLineWidth", {6}},
                                     {"glBegin", {GL_LINE_LOOP}},
                                     {"glVertex3f", {0, 0, 0}},
                                     {"glVertex3f", {3, 0, 0}},
                                     {"glVertex3f", {3, 0, 4}},
                                     {"glVertex3f", {0, 0, 4}},
                                     {"glEnd"},
                                     {"glLineWidth", {1}},
                                     {"glPopMatrix"},
                                     {"glutSwapBuffers"},
                                     {"glEnable", {GL_LIGHTING}}}));
}

TEST_F(HotAreaTest, SharedEdgeBelongsToNeitherOverlapToBoth)
{
    // BluePot ends at Z = -0.5 where WhitePot begins; RedPot and GreenPot overlap on -7 < Z < -6.5.
    struct Case {
        float x, z;
        std::vector<const hotArea*> containing;  // in the order of pots below
    };
    // Z -3.75 falls in the gap between GreenPot, which ends at -4, and BluePot, which starts at
    // -3.5.
    const Case cases[] = {
        {-11, -0.5f, {}},          {-11, -0.6f, {&BluePot}},
        {-11, -0.4f, {&WhitePot}}, {-11, -6.8f, {&RedPot, &GreenPot}},
        {-11, -7.0f, {&RedPot}},   {-11, -6.5f, {&GreenPot}},
        {-11, -3.75f, {}},
    };
    hotArea* pots[] = {&RedPot, &GreenPot, &BluePot, &WhitePot, &BlackPot, &WaterPot};
    for (const Case& c : cases) {
        recorder::clear();
        for (hotArea* pot : pots) {
            // A pot is expected to answer 1 only if it appears in the case's list. Each list is
            // written in the order of the pots array, so outlinesOf yields the outlines in the
            // order the loop draws them.
            const bool expected = std::find(c.containing.begin(), c.containing.end(), pot) != c.containing.end();
            EXPECT_EQ(pot->Check(c.x, c.z), expected ? 1 : 0) << c.z << " in area " << pot->ID;
        }
        EXPECT_TRUE(sameCalls(logged(), outlinesOf(c.containing))) << c.z;
        EXPECT_EQ(recorder::count("glutSwapBuffers"), static_cast<int>(c.containing.size())) << c.z;
    }
}

TEST_F(HotAreaTest, NamedAreasOfTheBench)
{
    struct Case {
        const char* name;
        const hotArea* area;
        float x, z, width, height;
        int id;
    };
    // The positions are compared exactly, since each is a float literal matching the area's stored
    // value.
    const Case cases[] = {
        {"RedPot", &RedPot, -12.5f, -9.5f, 3, 3, 0},
        {"GreenPot", &GreenPot, -12.5f, -7.0f, 3, 3, 1},
        {"BluePot", &BluePot, -12.5f, -3.5f, 3, 3, 2},
        {"WhitePot", &WhitePot, -12.5f, -0.5f, 3, 3, 3},
        {"BlackPot", &BlackPot, -12.5f, 2.5f, 3, 3, 4},
        {"WaterPot", &WaterPot, -12.5f, 5.5f, 3, 3, 5},
        {"heightPoleArea", &heightPoleArea, 3, -1, 3, 3, 6},
        {"PlateStack", &PlateStack, -2, 0, 2, 2, -99},
        {"BigPlate", &BigPlate, 0, 0, 2, 2, -88},
        {"SaveFolder", &SaveFolder, -12.5f, 9, 4, 4, 7},
        {"bombPile", &bombPile, 12.5f, 4, 3, 3, 8},
        {"plungerArea", &plungerArea, 12.5f, 1, 3, 3, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.area->ID, c.id) << c.name;
        EXPECT_EQ(c.area->x, c.x) << c.name;
        EXPECT_EQ(c.area->z, c.z) << c.name;
        EXPECT_EQ(c.area->width, c.width) << c.name;
        EXPECT_EQ(c.area->height, c.height) << c.name;
    }
}

TEST_F(HotAreaTest, NumberedConstructorCountsOnSpecialOnesDoNot)
{
    // 10 when this test runs alone in its process, as CTest runs it.
    const int first = nextNumber();
    std::string printed;
    hotArea a = numbered(1, 2, 3, 4, &printed);
    EXPECT_EQ(a.ID, first);
    // The numbered constructor prints its ID and a newline. The special constructor below uses
    // different wording with the ID it was given.
    EXPECT_EQ(printed, "made hot area numbered " + std::to_string(first) + "\n");
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.z, 2);
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.height, 4);

    std::string specialLine;
    {
        CoutCapture out;
        // Built directly rather than through special() so its printed line can be checked. Area b
        // then confirms that it took no number from the sequence.
        hotArea s(5, 6, 7, 8, -99);
        EXPECT_EQ(s.ID, -99);
        specialLine = out.text();
    }
    EXPECT_EQ(specialLine, "made special hot area numbered -99\n");

    hotArea b = numbered(0, 0, 1, 1);
    EXPECT_EQ(b.ID, first + 1);
}

TEST_F(HotAreaTest, MakePlateContinuesTheNumbering)
{
    const int first = nextNumber();
    std::string printed;
    {
        CoutCapture out;
        makePlate(3.5f, -1.25f);
        makePlate(-4, 7);
        // makePlate uses two numbers from the same sequence but does not go through numbered().
        // The counter is therefore advanced by hand to keep nextNumber right for later tests.
        numberedAfterStart += 2;
        printed = out.text();
    }
    EXPECT_EQ(printed, "made hot area numbered " + std::to_string(first) + "\nmade hot area numbered " +
                           std::to_string(first + 1) + "\n");
    ASSERT_EQ(Plates.size(), 2u);
    const float expected[2][2] = {{3.5f, -1.25f}, {-4, 7}};
    for (int i = 0; i < 2; ++i) {
        // Plates keep the order they were made in, and each is a 2 by 2 area at the given point.
        EXPECT_EQ(Plates[i].ID, first + i);
        EXPECT_EQ(Plates[i].x, expected[i][0]);
        EXPECT_EQ(Plates[i].z, expected[i][1]);
        EXPECT_EQ(Plates[i].width, 2);
        EXPECT_EQ(Plates[i].height, 2);
    }
    // Building plates draws nothing.
    EXPECT_TRUE(recorder::calls().empty());
}

TEST_F(HotAreaTest, DefaultConstructorWarnsAndIsEmpty)
{
    CoutCapture out;
    hotArea area;
    EXPECT_EQ(out.text(), "WARNING: Dont use a default constructor for this class!\n");
    EXPECT_EQ(area.ID, 99999);
    EXPECT_EQ(area.x, 0);
    EXPECT_EQ(area.z, 0);
    EXPECT_EQ(area.width, 0);
    EXPECT_EQ(area.height, 0);
    // With zero extent, even the area's own origin and a point just beyond it fall outside, so
    // nothing is drawn.
    EXPECT_EQ(area.Check(0, 0), 0);
    EXPECT_EQ(area.Check(0.001f, 0.001f), 0);
    EXPECT_TRUE(recorder::calls().empty());
}

TEST_F(HotAreaTest, MoveShiftsXAndZOnly)
{
    hotArea area = special(-12.5f, -9.5f, 3, 4, 503);
    // The middle offset of 5 changes none of the checked fields. So x becomes -12.5 + 1 = -11.5
    // and z becomes -9.5 - 2 = -11.5.
    area.Move(1, 5, -2);
    EXPECT_EQ(area.x, -11.5f);
    EXPECT_EQ(area.z, -11.5f);
    EXPECT_EQ(area.width, 3);
    EXPECT_EQ(area.height, 4);
    EXPECT_EQ(area.ID, 503);
    // The moved area answers for its new place.
    EXPECT_EQ(area.Check(-11, -11), 1);
    EXPECT_EQ(area.Check(-11, -7.4f), 0);  // inside before the move
}
