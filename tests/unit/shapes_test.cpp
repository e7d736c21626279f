/*
 * Unit tests for stored shapes. They cover uObject, which holds a colour and its own point list,
 * the global objectList store, drawing through OpenGL calls logged by the recorder, the move
 * functions, the exit clean-up, and makeShape, which turns a stroke into a stored shape in the
 * global pen colour. The ShapeStore fixture calls freeShapes, sets a known pen and clears the call
 * log before each test, and calls freeShapes again after it. Shapes are added either through
 * store, which builds them the way makeShape does, or through makeShape itself. Points are
 * compared by value through points and by node address through nodesOf.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Basics.h"
#include "Interface.h"
#include "recorder.h"
#include "test_support.h"
#include "uObject.h"

namespace {

// Everything the store holds, shape by shape, so a test can see that nothing moved.
std::vector<std::vector<P>> allPoints()
{
    // The result copies coordinate values, not node pointers, so a snapshot can still be compared
    // after the shapes change.
    std::vector<std::vector<P>> out;
    for (const uObject& shape : objectList)
        out.push_back(points(shape.coords));
    return out;
}

class ShapeStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        freeShapes();
        // A fixed pen colour keeps makeShape tests independent of whatever an earlier test left in
        // the global.
        pen = {0.25f, 0.5f, 0.75f};
        // The log is cleared so each test sees only the GL calls it made itself.
        recorder::clear();
    }
    void TearDown() override { freeShapes(); }

    // A stored shape through the six-value constructor and AddCoords, as makeShape builds one.
    static void store(const std::vector<P>& pts, float r, float g, float b)
    {
        // The first point goes to the constructor because a shape starts with one point, so pts
        // must hold at least one point.
        uObject shape(pts[0].x, pts[0].y, pts[0].z, r, g, b);
        for (size_t i = 1; i < pts.size(); ++i)
            shape.AddCoords(pts[i].x, pts[i].y, pts[i].z);
        // The shape is moved in because uObject cannot be copied, and the move leaves the local
        // shape without points.
        objectList.push_back(std::move(shape));
    }
};

// --- uObject members ---

TEST_F(ShapeStore, DefaultConstructorWarnsAndMakesWhiteOriginPoint)
{
    CoutCapture out;
    uObject shape;
    // The warning is written to standard output on every default construction, not only the first.
    EXPECT_EQ(out.text(), "WARNING: Dont use a default constructor for this class!\n");
    EXPECT_EQ(points(shape.coords), (std::vector<P>{{0, 0, 0}}));
    EXPECT_EQ(shape.color[0], 1.0f);
    EXPECT_EQ(shape.color[1], 1.0f);
    EXPECT_EQ(shape.color[2], 1.0f);
    shape.Wipe();

    uObject second;  // each use warns again
    EXPECT_EQ(out.text(), "WARNING: Dont use a default constructor for this class!\n"
                          "WARNING: Dont use a default constructor for this class!\n");
    second.Wipe();
}

TEST_F(ShapeStore, ValueConstructorIsSilentAndKeepsPointAndColour)
{
    CoutCapture out;
    uObject shape(1.5f, -2.0f, 3.25f, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(points(shape.coords), (std::vector<P>{{1.5f, -2.0f, 3.25f}}));
    EXPECT_EQ(shape.color[0], 0.1f);
    EXPECT_EQ(shape.color[1], 0.2f);
    EXPECT_EQ(shape.color[2], 0.3f);
    // Building a shape issues no GL call at all.
    EXPECT_TRUE(recorder::calls().empty());
    shape.Wipe();
}

TEST_F(ShapeStore, AddCoordsAppendsAtTheEnd)
{
    uObject shape(1, 2, 3, 0, 0, 0);
    shape.AddCoords(4, 5, 6);
    shape.AddCoords(-7, 8.5f, 0);
    EXPECT_EQ(points(shape.coords), (std::vector<P>{{1, 2, 3}, {4, 5, 6}, {-7, 8.5f, 0}}));
    shape.Wipe();
}

TEST_F(ShapeStore, DrawObjectIssuesOneLineStripWithAVertexPerPoint)
{
    uObject single(1, 2, 3, 0.5f, 0.5f, 0.5f);
    single.DrawObject();
    // Even a one-point shape sends a full begin, vertex and end sequence; GL draws nothing visible
    // for a one-vertex strip, but the calls are still made.
    EXPECT_TRUE(sameCalls(logged(), {{"glBegin", {GL_LINE_STRIP}}, {"glVertex3f", {1, 2, 3}}, {"glEnd", {}}}));
    single.Wipe();

    recorder::clear();
    uObject three(1, 2, 3, 0.5f, 0.5f, 0.5f);
    three.AddCoords(4, 5, 6);
    three.AddCoords(-0.5f, 0.25f, -8);
    three.DrawObject();
    EXPECT_TRUE(sameCalls(logged(), {{"glBegin", {GL_LINE_STRIP}},
                                     {"glVertex3f", {1, 2, 3}},
                                     {"glVertex3f", {4, 5, 6}},
                                     {"glVertex3f", {-0.5, 0.25, -8}},
                                     {"glEnd", {}}}));
    three.Wipe();
}

TEST_F(ShapeStore, WipeFreesEveryPointOfTheShapeOnceAndNothingElse)
{
    uObject shape(1, 2, 3, 0, 0, 0);
    shape.AddCoords(4, 5, 6);
    store({{7, 8, 9}, {10, 11, 12}}, 0, 0, 0);
    const std::vector<const void*> nodes = nodesOf(shape.coords);
    ASSERT_EQ(nodes.size(), 2u);
    FreeWatch watch;
    // Only the local shape is wiped. The free count below rules out freeing the stored shape's
    // nodes as well, and the stored points must still read back unchanged.
    shape.Wipe();
    EXPECT_TRUE(watch.freed(nodes));
    EXPECT_EQ(watch.frees(), nodes.size());
    EXPECT_EQ(points(objectList[0].coords), (std::vector<P>{{7, 8, 9}, {10, 11, 12}}));
}

// --- One holder per point list ---

static_assert(!std::is_copy_constructible_v<uObject> && !std::is_copy_assignable_v<uObject>,
              "a copy of a shape would hold the same points, to be freed twice");
static_assert(std::is_nothrow_move_constructible_v<uObject>, "objectList moves its shapes as it grows");

// A shape appended by a move leaves the local without points; the stored shape holds the very
// nodes, also after objectList has grown and moved it several times, and the clean-up frees each
// of them once.
TEST_F(ShapeStore, AMovedShapeIsTheOnlyHolderOfItsPoints)
{
    uObject shape(1, 2, 3, 0.1f, 0.2f, 0.3f);
    shape.AddCoords(4, 5, 6);
    const std::vector<const void*> nodes = nodesOf(shape.coords);
    objectList.push_back(std::move(shape));
    // The move must clear the source's list pointer, so that wiping the local later frees nothing.
    EXPECT_EQ(shape.coords, nullptr) << "the moved-from shape still holds points";
    // Forty more push_backs make objectList reallocate, which moves the first shape to new storage
    // each time.
    for (int i = 0; i < 40; ++i)
        store({{float(i), 0, 0}}, 0, 0, 0);

    // The addresses must match, not just the values: the original nodes travel with the shape
    // through every move.
    EXPECT_EQ(nodesOf(objectList[0].coords), nodes);
    EXPECT_EQ(points(objectList[0].coords), (std::vector<P>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(objectList[0].color[2], 0.3f);
    std::vector<const void*> all;
    for (const uObject& stored : objectList) {
        const std::vector<const void*> more = nodesOf(stored.coords);
        all.insert(all.end(), more.begin(), more.end());
    }

    FreeWatch watch;
    // Wiping a moved-from shape must be harmless, because it holds no list to free.
    shape.Wipe();
    EXPECT_EQ(watch.frees(), 0u) << "the moved-from shape freed points";
    CoutCapture out;
    objectCleanUp();
    EXPECT_TRUE(watch.freed(all));
    // objectCleanUp leaves the entries in place with their lists freed, so they are dropped here
    // before TearDown runs.
    objectList.clear();  // already wiped: must not be wiped again
}

// --- drawObjects ---

TEST_F(ShapeStore, DrawObjectsWithNoShapesIssuesNoCall)
{
    drawObjects();
    // With an empty store, not even the line width is set.
    EXPECT_TRUE(recorder::calls().empty());
}

TEST_F(ShapeStore, DrawObjectsSetsWidthMaterialStripAndWidthPerShapeInOrder)
{
    store({{1, 2, 3}}, 0.1f, 0.2f, 0.3f);
    store({{0, 0, 0}, {1, 1, 1}, {2, 0, -2}}, 1.0f, 0.5f, 0.0f);
    drawObjects();
    // State is set per shape: width 10, a material whose alpha is fixed at 0.8, the strip, and
    // then width back to 1. Two shapes therefore give two full sequences.
    EXPECT_TRUE(sameCalls(logged(), {{"glLineWidth", {10}},
                                     {"glMaterialfv", {GL_FRONT, GL_AMBIENT_AND_DIFFUSE, 0.1f, 0.2f, 0.3f, 0.8f}},
                                     {"glBegin", {GL_LINE_STRIP}},
                                     {"glVertex3f", {1, 2, 3}},
                                     {"glEnd", {}},
                                     {"glLineWidth", {1}},
                                     {"glLineWidth", {10}},
                                     {"glMaterialfv", {GL_FRONT, GL_AMBIENT_AND_DIFFUSE, 1.0f, 0.5f, 0.0f, 0.8f}},
                                     {"glBegin", {GL_LINE_STRIP}},
                                     {"glVertex3f", {0, 0, 0}},
                                     {"glVertex3f", {1, 1, 1}},
                                     {"glVertex3f", {2, 0, -2}},
                                     {"glEnd", {}},
                                     {"glLineWidth", {1}}}));
}

// --- Moving shapes and points ---

TEST_F(ShapeStore, MoveuObjectShiftsEveryPointOfThatShapeOnly)
{
    store({{1, 2, 3}, {4, 5, 6}}, 0, 0, 0);
    store({{0, 0, 0}, {-1, -1, -1}}, 0, 0, 0);
    // Index 1 is the second shape. The offset (0.5, -2, 10) is added to each of its points, so
    // (-1,-1,-1) becomes (-0.5,-3,9).
    moveuObject(1, 0.5f, -2.0f, 10.0f);
    EXPECT_EQ(points(objectList[0].coords), (std::vector<P>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(points(objectList[1].coords), (std::vector<P>{{0.5f, -2, 10}, {-0.5f, -3, 9}}));
}

TEST_F(ShapeStore, MovePointMovesOnlyTheFirstExactMatchAndKeepsZ)
{
    store({{1, 1, 1}, {3, 4, 7}, {3, 4, 8}}, 0, 0, 0);
    // The search matches on x and y only. (3,4) first matches the second point, which takes x -5
    // and y 6 and keeps its z of 7; the third point, with the same x and y, is left as it is.
    movePoint(0, 3, 4, -5, 6);
    EXPECT_EQ(points(objectList[0].coords), (std::vector<P>{{1, 1, 1}, {-5, 6, 7}, {3, 4, 8}}));
    movePoint(0, 3, 4, 9, 9);  // the second one is now the first match
    EXPECT_EQ(points(objectList[0].coords), (std::vector<P>{{1, 1, 1}, {-5, 6, 7}, {9, 9, 8}}));
}

TEST_F(ShapeStore, MovePointNeedsExactEqualityOnXAndY)
{
    struct Case {
        const char* what;
        P point;
    };
    // Being one float step off on a single axis is enough to miss, which shows the compare is
    // exact with no tolerance.
    const float justAbove3 = std::nextafter(3.0f, 4.0f);
    const float justBelow4 = std::nextafter(4.0f, 3.0f);
    const Case cases[] = {
        {"x a hair above", {justAbove3, 4, 0}}, {"y a hair below", {3, justBelow4, 0}},
        {"x matches, y does not", {3, 5, 0}},   {"y matches, x does not", {2, 4, 0}},
        {"x and y swapped", {4, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freeShapes();
        store({c.point, {0, 0, 0}}, 0, 0, 0);
        // Taking a snapshot of the whole store means a move landing on the wrong point or the
        // wrong shape would also show.
        const auto before = allPoints();
        movePoint(0, 3, 4, 100, 100);
        EXPECT_EQ(allPoints(), before);
    }
}

TEST_F(ShapeStore, MovePointLooksOnlyInTheGivenShape)
{
    store({{0, 0, 0}}, 0, 0, 0);
    store({{3, 4, 5}}, 0, 0, 0);
    // (3,4) exists only in shape 1, so searching shape 0 changes nothing in either shape.
    movePoint(0, 3, 4, 1, 1);
    EXPECT_EQ(points(objectList[1].coords), (std::vector<P>{{3, 4, 5}}));
    movePoint(1, 3, 4, 1, 1);
    EXPECT_EQ(points(objectList[1].coords), (std::vector<P>{{1, 1, 5}}));
}

TEST_F(ShapeStore, MoveAllShiftsXAndZOfEveryShapeButNotY)
{
    store({{1, 2, 3}, {4, 5, 6}}, 0, 0, 0);
    store({{-1, -2, -3}}, 0, 0, 0);
    // The middle argument never reaches the points: (1,2,3) shifted by (1,5,2) gives (2,2,5).
    moveAll(1.0f, 5.0f, 2.0f);
    EXPECT_EQ(points(objectList[0].coords), (std::vector<P>{{2, 2, 5}, {5, 5, 8}}));
    EXPECT_EQ(points(objectList[1].coords), (std::vector<P>{{0, -2, -1}}));
}

// Calls that leave the shapes that the frames draw exactly as they were, and draw nothing themselves.
TEST_F(ShapeStore, CallsThatLeaveTheDrawnShapesAsTheyWere)
{
    // Each case expects no visible change. Throw is called on each shape. Indexes outside 0 and 1
    // are used with the two stored shapes. (4,3) is a point neither shape has. moveAll is given
    // only a y part, which it does not apply.
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"Throw on each shape",
         [] {
             for (uObject& shape : objectList)
                 shape.Throw(10, 20, 30);
         }},
        {"moveuObject before the first shape", [] { moveuObject(-1, 1, 1, 1); }},
        {"moveuObject past the last shape", [] { moveuObject(2, 1, 1, 1); }},
        {"moveuObject far past the last shape", [] { moveuObject(1000, 1, 1, 1); }},
        {"movePoint before the first shape", [] { movePoint(-1, 3, 4, 0, 0); }},
        {"movePoint past the last shape", [] { movePoint(2, 3, 4, 0, 0); }},
        {"movePoint far past the last shape", [] { movePoint(1000, 3, 4, 0, 0); }},
        {"movePoint of a point no shape has", [] { movePoint(0, 4, 3, 0, 0); }},
        {"moveAll by a height only", [] { moveAll(0, 5, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freeShapes();
        store({{3, 4, 5}, {1, 2, 3}}, 0.1f, 0.2f, 0.3f);
        store({{3, 4, 6}}, 0.4f, 0.5f, 0.6f);
        // The draw calls made before the change are the reference, so comparing draws checks
        // positions, order and colours in one step.
        const std::vector<Call> drawn = recorded(drawObjects);
        recorder::clear();
        c.call();
        // The call under test must not issue any GL call itself.
        EXPECT_TRUE(recorder::calls().empty());
        EXPECT_TRUE(sameCalls(recorded(drawObjects), drawn));
    }
}

// --- Exit clean-up ---

TEST_F(ShapeStore, ObjectCleanUpFreesEveryListAndPrintsItsLineOnce)
{
    // With zero shapes, the line is still printed once.
    for (int shapes : {0, 1, 3}) {
        SCOPED_TRACE(shapes);
        std::vector<const void*> nodes;
        for (int i = 0; i < shapes; ++i) {
            store({{float(i), 0, 0}, {0, float(i), 0}}, 0, 0, 0);
            const std::vector<const void*> more = nodesOf(objectList.back().coords);
            nodes.insert(nodes.end(), more.begin(), more.end());
        }
        FreeWatch watch;
        CoutCapture out;
        objectCleanUp();
        EXPECT_EQ(out.text(), "Cleaned up after myself...mmmm....lemon fresh\n");
        EXPECT_EQ(objectList.size(), size_t(shapes));  // entries stay, their lists are freed
        EXPECT_TRUE(watch.freed(nodes));
        EXPECT_TRUE(recorder::calls().empty());
        objectList.clear();  // already wiped: must not be wiped again
    }
}

// --- makeShape ---

class ShapeMaking : public ShapeStore {};

TEST_F(ShapeMaking, NullStrokeMakesNothing)
{
    CoutCapture out;
    // A null stroke is ignored: no shape is stored and nothing is printed.
    makeShape(nullptr);
    EXPECT_TRUE(objectList.empty());
    EXPECT_EQ(out.text(), "");
}

TEST_F(ShapeMaking, OnePointStrokeGivesTwoEqualPoints)
{
    pointListNode* stroke = makepointList(1.5f, 2.5f, -3.5f);
    // A one-point stroke ends on its own start, so the closing rule appends the first point again
    // and two equal points result.
    makeShape(stroke);
    // The stroke remains the caller's to free, because makeShape copies its points.
    destroypointList(stroke);
    ASSERT_EQ(objectList.size(), 1u);
    EXPECT_EQ(points(objectList[0].coords), (std::vector<P>{{1.5f, 2.5f, -3.5f}, {1.5f, 2.5f, -3.5f}}));
}

TEST_F(ShapeMaking, ClosesOnlyWhenTheEndIsWithinSensitivityOnEveryAxis)
{
    // A stroke closes only when |last - first| is strictly below 0.01 on every axis. 0.009 on all
    // three axes closes even though the straight-line distance is about 0.0156, while exactly 0.01
    // on any one axis does not close.
    const float sensitivity = 0.01f;
    const float under = std::nextafter(sensitivity, 0.0f);
    struct Case {
        const char* what;
        P first;
        P last;
        bool closed;
    };
    // Differences are taken from a first point at 0 or are powers of two, so last - first is
    // exactly the difference named.
    const Case cases[] = {
        {"ends on the start", {4, 5, 6}, {4, 5, 6}, true},
        {"just under on all axes", {0, 0, 0}, {under, -under, under}, true},
        {"exactly at on x", {0, 0, 0}, {sensitivity, 0, 0}, false},
        {"exactly at on y", {0, 0, 0}, {0, sensitivity, 0}, false},
        {"exactly at on z, negative", {0, 0, 0}, {0, 0, -sensitivity}, false},
        {"just under on two, at on one", {0, 0, 0}, {under, under, sensitivity}, false},
        {"per axis, not distance", {0, 0, 0}, {0.009f, 0.009f, 0.009f}, true},
        {"small difference away from 0", {4, -2, 8}, {4 + 0.0078125f, -2 - 0.0078125f, 8}, true},
        {"larger difference away from 0", {4, -2, 8}, {4, -2, 8 - 0.015625f}, false},
        {"far away", {0, 0, 0}, {10, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freeShapes();
        const std::vector<P> stroke = {c.first, {c.first.x + 3, c.first.y + 1, c.first.z}, c.last};
        pointListNode* list = listOf(stroke);
        makeShape(list);
        destroypointList(list);
        ASSERT_EQ(objectList.size(), 1u);
        std::vector<P> want = stroke;
        // A closed shape is the stroke with its first point appended once more at the end.
        if (c.closed)
            want.push_back(c.first);
        EXPECT_EQ(points(objectList[0].coords), want);
    }
}

TEST_F(ShapeMaking, TakesThePenColourOfTheMoment)
{
    pointListNode* stroke = listOf({{0, 0, 0}, {1, 0, 0}});
    pen = {0.1f, 0.2f, 0.3f};
    makeShape(stroke);
    // The colour is read at the moment makeShape runs, so changing pen afterwards leaves the
    // stored shape unchanged.
    pen = {0.9f, 0.8f, 0.7f};
    EXPECT_EQ(objectList[0].color[0], 0.1f);
    EXPECT_EQ(objectList[0].color[1], 0.2f);
    EXPECT_EQ(objectList[0].color[2], 0.3f);
    makeShape(stroke);
    destroypointList(stroke);
    ASSERT_EQ(objectList.size(), 2u);
    EXPECT_EQ(objectList[0].color[0], 0.1f);
    EXPECT_EQ(objectList[1].color[0], 0.9f);
    EXPECT_EQ(objectList[1].color[1], 0.8f);
    EXPECT_EQ(objectList[1].color[2], 0.7f);
}

TEST_F(ShapeMaking, LeavesTheStrokeAloneAndOwnsItsOwnPoints)
{
    const std::vector<P> strokePoints = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    pointListNode* stroke = listOf(strokePoints);
    std::vector<const pointListNode*> strokeNodes;
    for (const pointListNode* node = stroke; node != nullptr; node = node->next)
        strokeNodes.push_back(node);

    CoutCapture out;
    makeShape(stroke);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(points(stroke), strokePoints);
    ASSERT_EQ(objectList.size(), 1u);
    // The shape's nodes are checked against every stroke node, so a shape that shared even one
    // node would fail.
    for (const pointListNode* node = objectList[0].coords; node != nullptr; node = node->next)
        for (const pointListNode* strokeNode : strokeNodes)
            EXPECT_NE(node, strokeNode) << "the shape shares a node with the stroke";

    destroypointList(stroke);
    // Freeing the stroke must leave the shape's own copy intact.
    EXPECT_EQ(points(objectList[0].coords), strokePoints);
}

TEST_F(ShapeMaking, ShapesAreStoredInTheOrderMade)
{
    for (int i = 0; i < 4; ++i) {
        pointListNode* stroke = listOf({{float(i), 0, 0}, {float(i), 5, 0}});
        makeShape(stroke);
        destroypointList(stroke);
    }
    ASSERT_EQ(objectList.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(objectList[size_t(i)].coords->x, float(i));
}

}  // namespace
