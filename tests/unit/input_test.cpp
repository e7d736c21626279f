// Pointer input: the hand mapping, the camera orbit, the buttons, stroke capture and carrying.
#include <gtest/gtest.h>

#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Globals.h"
#include "Input.h"
#include "Interface.h"
#include "SnapshotName.h"
#include "recorder.h"
#include "test_support.h"
#include "uObject.h"

namespace {

constexpr int kLeft = 0, kMiddle = 1, kRight = 2;
constexpr int kDown = 0, kUp = 1;

struct Pixel {
    int x, y;
};

// The pointer pixel over world point (x, z) at the start angle, where screen right is +X and
// screen down is +Z at 0.035 units per pixel from (512, 384).
Pixel pixelOver(float x, float z)
{
    return {512 + static_cast<int>(std::lround(static_cast<double>(x) / 0.035)),
            384 + static_cast<int>(std::lround(static_cast<double>(z) / 0.035))};
}

// Places the hand as a pointer movement without a button would.
void moveHandTo(float x, float z)
{
    mX = x;
    mZ = z;
}

// The drag handler keeps a count of drag events between stroke points for the whole run; drag
// with the pen down until a point is stored, which leaves that count at 0.
void startStrokePhaseAtZero()
{
    const int savedPenUP = penUP;
    penUP = 0;
    drawing = 1;
    wipeSlate();
    for (int i = 0; i < 3 && movementSlate == nullptr; ++i)
        ClickedMotion(900, 700);
    ASSERT_NE(movementSlate, nullptr);
    wipeSlate();
    drawing = 0;
    penUP = savedPenUP;
    mX = 0;
    mZ = 0;
}

// Everything a button or motion handler could change, to show what it leaves alone.
struct State {
    mypen pen;
    int penUP, changingHeight, movingPlate, holdingBomb, mouseOverSave, drawing, rotating, prevX, mouseDownY, wiped;
    float mX, mY, mZ, camX, camY, camZ, angle, plateX, plateZ;
    std::vector<float> water;
    pointListNode* slate;
    size_t shapes, explosions;
};

State currentState()
{
    State s;
    s.pen = pen;
    s.penUP = penUP;
    s.changingHeight = changingHeight;
    s.movingPlate = movingPlate;
    s.holdingBomb = holdingBomb;
    s.mouseOverSave = mouseOverSave;
    s.drawing = drawing;
    s.rotating = rotating;
    s.prevX = prevX;
    s.mouseDownY = mouseDownY;
    s.wiped = wiped;
    s.mX = mX;
    s.mY = mY;
    s.mZ = mZ;
    s.camX = camX;
    s.camY = camY;
    s.camZ = camZ;
    s.angle = AngleOfRotation;
    s.plateX = PlateStack.x;
    s.plateZ = PlateStack.z;
    s.water.assign(WATER, WATER + 4);
    s.slate = movementSlate;
    s.shapes = objectList.size();
    s.explosions = Explosions.size();
    return s;
}

// Names of the fields that differ, empty when the two states are the same.
std::string differences(const State& a, const State& b)
{
    std::string out;
    auto check = [&out](bool same, const char* name) {
        if (!same)
            out += std::string(name) + " ";
    };
    check(a.pen.red == b.pen.red && a.pen.green == b.pen.green && a.pen.blue == b.pen.blue, "pen");
    check(a.penUP == b.penUP, "penUP");
    check(a.changingHeight == b.changingHeight, "changingHeight");
    check(a.movingPlate == b.movingPlate, "movingPlate");
    check(a.holdingBomb == b.holdingBomb, "holdingBomb");
    check(a.mouseOverSave == b.mouseOverSave, "mouseOverSave");
    check(a.drawing == b.drawing, "drawing");
    check(a.rotating == b.rotating, "rotating");
    check(a.prevX == b.prevX, "prevX");
    check(a.mouseDownY == b.mouseDownY, "mouseDownY");
    check(a.wiped == b.wiped, "wiped");
    check(a.mX == b.mX, "mX");
    check(a.mY == b.mY, "mY");
    check(a.mZ == b.mZ, "mZ");
    check(a.camX == b.camX, "camX");
    check(a.camY == b.camY, "camY");
    check(a.camZ == b.camZ, "camZ");
    check(a.angle == b.angle, "AngleOfRotation");
    check(a.plateX == b.plateX && a.plateZ == b.plateZ, "PlateStack");
    check(a.water == b.water, "WATER");
    check(a.slate == b.slate, "movementSlate");
    check(a.shapes == b.shapes, "objectList");
    check(a.explosions == b.explosions, "Explosions");
    return out;
}

// Records a window size as a reshape would, without a reshape's own checks.
void recordSize(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { resetState(); }
    void TearDown() override { resetState(); }
};

}  // namespace

// --- Pointer mapping ---

TEST_F(InputTest, PointerMappingTable)
{
    struct Case {
        float angle;
        int xx, yy;
        float x, z;
    };
    const Case cases[] = {
        {-90, 512, 384, 0, 0},         {-90, 612, 384, 3.5f, 0}, {-90, 512, 484, 0, 3.5f},
        {-90, 412, 284, -3.5f, -3.5f}, {0, 612, 384, 0, -3.5f},  {0, 512, 484, 3.5f, 0},
        {270, 612, 384, 3.5f, 0},      {90, 612, 384, -3.5f, 0}, {-90, 0, 0, -17.92f, -13.44f},
    };
    for (const Case& c : cases) {
        AngleOfRotation = c.angle;
        mX = mZ = 99;
        updateMousePos(c.xx, c.yy);
        EXPECT_NEAR(mX, c.x, 1e-4) << c.angle << " at " << c.xx << "," << c.yy;
        EXPECT_NEAR(mZ, c.z, 1e-4) << c.angle << " at " << c.xx << "," << c.yy;
        // A movement without a button maps the pointer the same way.
        mX = mZ = 99;
        PassiveMotion(c.xx, c.yy);
        EXPECT_NEAR(mX, c.x, 1e-4) << "passive, " << c.angle;
        EXPECT_NEAR(mZ, c.z, 1e-4) << "passive, " << c.angle;
    }
}

// After a reshape the pointer is measured from the new window's centre at a scale that follows
// the window's height (the view keeps its vertical field of view), so the same spot of the
// picture still gives the same hand position. A window of no height (which a reshape draws 1 pixel
// high) still maps the pointer to finite places, also where the size was recorded without a reshape.
TEST_F(InputTest, PointerMappingFollowsTheWindowSize)
{
    struct Case {
        const char* window;
        int width, height;
        int xx, yy;  // the spot that is (612, 484) of the 1024 x 768 picture, or the nearest pixel
        void (*setSize)(int width, int height) = ReSizeGLScene;
    };
    const Case cases[] = {
        {"start size", 1024, 768, 612, 484},
        {"half size", 512, 384, 306, 242},
        {"twice the size", 2048, 1536, 1224, 968},
        {"wider", 1600, 768, 900, 484},
        {"narrower", 640, 768, 420, 484},
        {"maximised on a 1920 x 1080 screen", 1920, 1053, 1097, 664},
        {"no height", 1024, 0, 512, 1},
        {"no height, never reshaped", 1024, 0, 512, 1, recordSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        c.setSize(c.width, c.height);
        updateMousePos(c.xx, c.yy);
        const float tolerance =
            0.035f * 768 / static_cast<float>(std::max(c.height, 1));  // a pixel's rounding in the spot
        EXPECT_NEAR(mX, 3.5f, tolerance);
        EXPECT_NEAR(mZ, 3.5f, tolerance);
    }
}

// At the size the window opens with, the mapping is exactly the fixed one from (512, 384) at
// 0.035 units per pixel, also after the window was another size for a while. At angle 0 it is
// free of rounding in the turn: screen right is -Z and screen down is +X, so the hand lands on
// exactly the floats of (row - 384) * 0.035 and -(column - 512) * 0.035.
TEST_F(InputTest, PointerMappingAtTheStartSizeIsExact)
{
    struct Case {
        int xx, yy;
        float x, z;
    };
    const Case cases[] = {
        {512, 384, 0, 0},
        {612, 484, 3.5f, -3.5f},
        {512, 700, 11.06f, 0},
        {0, 284, -3.5f, 17.92f},
        {1023, 767, 13.405f, -17.885f},
        {13, 384, 0, 17.465f},
        {777, 100, -9.94f, -9.275f},
    };
    ReSizeGLScene(512, 384);
    ReSizeGLScene(1024, 768);
    AngleOfRotation = 0;
    for (const Case& c : cases) {
        updateMousePos(c.xx, c.yy);
        EXPECT_EQ(mX, c.x) << c.xx << "," << c.yy;
        EXPECT_EQ(mZ, c.z) << c.xx << "," << c.yy;
    }
}

TEST_F(InputTest, PassiveMotionPutsThePenDownOverPoleStackAndChestOnly)
{
    struct Case {
        const char* name;
        float x, z;
        bool pensDown;
    };
    const Case cases[] = {
        {"height pole", 4.5f, 0.5f, true}, {"plate stack", -1, 1, true}, {"save chest", -10.5f, 11, true},
        {"red pot", -11, -8, false},       {"water pot", -11, 7, false}, {"plunger", 14, 2.5f, false},
        {"bomb pile", 14, 5.5f, false},    {"big plate", 1, 1, false},   {"empty ground", 8, -9, false},
    };
    for (const Case& c : cases) {
        for (int start = 0; start <= 1; ++start) {
            penUP = start;
            Pixel p = pixelOver(c.x, c.z);
            PassiveMotion(p.x, p.y);
            EXPECT_EQ(penUP, c.pensDown ? 0 : start) << c.name << ", penUP was " << start;
        }
    }
}

// --- Camera orbit ---

namespace {

// Where the orbit puts the eye on the ground plane at angle degrees: it circles the Y axis at a
// distance of sqrt(401), not 20.
struct EyeXZ {
    double x, z;
};
EyeXZ orbitEye(float angle)
{
    const double r = static_cast<double>(angle) * 0.0174532925;
    return {20 * std::cos(r) + std::sin(r), std::cos(r) - 20 * std::sin(r)};
}

}  // namespace

// A middle press at (500, 400), then motion events: each turns the view by 0.1 degree per pixel
// moved since the last event, with no wrapping, and moves the eye up or down by 0.0005 per pixel
// that the event lies above or below the press row, never below the ground. The hand stays put.
TEST_F(InputTest, OrbitTable)
{
    struct Event {
        int x, y;
        float angle, camY;  // after the event
    };
    struct Case {
        const char* name;
        float camY;  // before the press
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"one step right", 20, {{600, 400, -80, 20}}},
        {"angle is never wrapped", 20, {{4100, 400, 270, 20}, {7700, 400, 630, 20}, {500, 400, -90, 20}}},
        {"one event 100 rows above", 20, {{500, 300, -90, 20.05f}}},
        {"climbs on each event above", 20, {{500, 300, -90, 20.05f}, {500, 300, -90, 20.1f}, {500, 300, -90, 20.15f}}},
        {"one event 100 rows below", 20, {{500, 500, -90, 19.95f}}},
        {"on the press row", 20, {{500, 400, -90, 20}, {500, 400, -90, 20}}},
        {"no upper limit", 99.98f, {{500, 0, -90, 100.18f}}},
        {"down to the ground exactly", 0.05f, {{500, 500, -90, 0}}},
        // The candidate 0.01 - 0.05 is negative; an event above the press row still raises it.
        {"never below the ground", 0.01f, {{500, 500, -90, 0.01f}, {500, 390, -90, 0.015f}}},
        {"a drag all over the window",
         20,
         {{600, 400, -80, 20}, {300, 100, -110, 20.15f}, {900, 700, -50, 20}, {10, 10, -139, 20.195f}}},
    };
    // One orbit step to -80 degrees puts the eye at about (2.49, 19.87).
    ASSERT_NEAR(orbitEye(-80).x, 2.49, 0.005);
    ASSERT_NEAR(orbitEye(-80).z, 19.87, 0.005);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetState();
        moveHandTo(2.5f, -1.5f);
        camY = c.camY;
        ButtonClick(kMiddle, kDown, 500, 400);
        for (const Event& e : c.events) {
            const float eyeBefore = camY;
            ClickedMotion(e.x, e.y);
            EXPECT_FLOAT_EQ(AngleOfRotation, e.angle) << "at " << e.x << "," << e.y;
            EXPECT_NEAR(camX, orbitEye(e.angle).x, 1e-4) << "at " << e.x << "," << e.y;
            EXPECT_NEAR(camZ, orbitEye(e.angle).z, 1e-4) << "at " << e.x << "," << e.y;
            // An eye that stays is compared exactly; the others up to float rounding.
            if (e.camY == eyeBefore)
                EXPECT_EQ(camY, e.camY) << "at " << e.x << "," << e.y;
            else
                EXPECT_NEAR(camY, e.camY, 1e-6f * std::max(1.0f, e.camY)) << "at " << e.x << "," << e.y;
            EXPECT_EQ(prevX, e.x);
            EXPECT_EQ(mX, 2.5f);
            EXPECT_EQ(mZ, -1.5f);
        }
    }
}

TEST_F(InputTest, DragHoverTestUsesTheHandPositionOfThePreviousEvent)
{
    // The hand is over the chest and a carried plate moves it away.
    moveHandTo(-10.5f, 11);
    movingPlate = 1;
    Pixel away = pixelOver(6, -6);
    ClickedMotion(away.x, away.y);
    EXPECT_EQ(mouseOverSave, 1);
    EXPECT_EQ(recorder::count("glutSwapBuffers"), 1);  // the chest's outline
    EXPECT_NEAR(mX, 6, 0.02);
    EXPECT_NEAR(mZ, -6, 0.02);
    recorder::clear();
    ClickedMotion(away.x, away.y);
    EXPECT_EQ(mouseOverSave, 0);
    EXPECT_EQ(recorder::count("glutSwapBuffers"), 0);
}

// --- Stroke capture ---

TEST_F(InputTest, StrokeStoresOneDragEventInThreeAndThePhaseCarriesOver)
{
    startStrokePhaseAtZero();
    moveHandTo(-11, -8);  // red pot
    ButtonClick(kLeft, kDown, 0, 0);
    ASSERT_EQ(penUP, 0);
    ASSERT_EQ(drawing, 1);

    mY = 1.25f;
    const Pixel drag[8] = {{700, 100}, {710, 110}, {720, 120}, {730, 130},
                           {740, 140}, {750, 150}, {760, 160}, {770, 170}};
    for (const Pixel& p : drag)
        ClickedMotion(p.x, p.y);
    EXPECT_NEAR(mX, (770 - 512) * 0.035, 1e-4);  // the hand follows the drag
    EXPECT_NEAR(mZ, (170 - 384) * 0.035, 1e-4);

    std::vector<P> stroke = points(movementSlate);
    ASSERT_EQ(stroke.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const Pixel& p = drag[3 * i + 2];  // the third and the sixth event
        EXPECT_NEAR(stroke[i].x, (p.x - 512) * 0.035, 1e-4) << i;
        EXPECT_EQ(stroke[i].y, 1.25f) << i;
        EXPECT_NEAR(stroke[i].z, (p.y - 384) * 0.035, 1e-4) << i;
    }
    EXPECT_EQ(wiped, 1);

    // The release hands the stroke to the shape maker and frees it.
    ButtonClick(kLeft, kUp, 0, 0);
    ASSERT_EQ(objectList.size(), 1u);
    std::vector<P> shape = points(objectList[0].coords);
    ASSERT_EQ(shape.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(shape[i].x, stroke[i].x);
        EXPECT_EQ(shape[i].y, stroke[i].y);
        EXPECT_EQ(shape[i].z, stroke[i].z);
    }
    EXPECT_EQ(objectList[0].color[0], pen.red);
    EXPECT_EQ(movementSlate, nullptr);
    EXPECT_EQ(wiped, 0);
    EXPECT_EQ(drawing, 0);

    // Eight events left the count at 2: the next stroke stores on its first drag event.
    ButtonClick(kLeft, kDown, 0, 0);
    ASSERT_EQ(drawing, 1);
    ClickedMotion(600, 500);
    std::vector<P> next = points(movementSlate);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NEAR(next[0].x, (600 - 512) * 0.035, 1e-4);
    EXPECT_NEAR(next[0].z, (500 - 384) * 0.035, 1e-4);
    ButtonClick(kLeft, kUp, 0, 0);
    EXPECT_EQ(objectList.size(), 2u);
}

TEST_F(InputTest, PressWithThePenLiftedStartsNoStroke)
{
    startStrokePhaseAtZero();
    moveHandTo(8, -9);  // empty ground
    penUP = 1;
    ButtonClick(kLeft, kDown, 0, 0);
    EXPECT_EQ(drawing, 0);
    for (int i = 0; i < 7; ++i)
        ClickedMotion(100 + 50 * i, 600);
    EXPECT_EQ(movementSlate, nullptr);
    EXPECT_EQ(mX, 8);  // the hand stays still
    EXPECT_EQ(mZ, -9);
    ButtonClick(kLeft, kUp, 0, 0);
    EXPECT_TRUE(objectList.empty());
    EXPECT_EQ(movementSlate, nullptr);
    EXPECT_EQ(wiped, 0);
}

TEST_F(InputTest, ClickOnAPaintPotWithoutMovingMakesNoShape)
{
    moveHandTo(-11, 1);  // white pot
    ButtonClick(kLeft, kDown, 0, 0);
    EXPECT_EQ(penUP, 0);
    EXPECT_EQ(drawing, 1);
    EXPECT_EQ(pen.red, 0.55f);
    ButtonClick(kLeft, kUp, 0, 0);
    EXPECT_EQ(penUP, 0);
    EXPECT_EQ(drawing, 0);
    EXPECT_TRUE(objectList.empty());
    EXPECT_EQ(movementSlate, nullptr);
}

TEST_F(InputTest, StoreMovementAppendsInOrderAndStartsAfreshAfterAWipe)
{
    const P first[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1, -2, -3}, {0.5f, 0.25f, 0.125f}};
    for (const P& p : first)
        storeMovement(p.x, p.y, p.z);
    EXPECT_EQ(wiped, 1);
    std::vector<P> got = points(movementSlate);
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, first[i].x) << i;
        EXPECT_EQ(got[i].y, first[i].y) << i;
        EXPECT_EQ(got[i].z, first[i].z) << i;
    }

    wipeSlate();
    EXPECT_EQ(movementSlate, nullptr);
    EXPECT_EQ(wiped, 0);
    wipeSlate();  // nothing left to free
    EXPECT_EQ(wiped, 0);

    storeMovement(10, 11, 12);
    storeMovement(13, 14, 15);
    got = points(movementSlate);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].x, 10);
    EXPECT_EQ(got[1].x, 13);
    EXPECT_EQ(lengthLL(movementSlate), 2);
}

TEST_F(InputTest, DrawMovementPath)
{
    drawMovementPath();
    EXPECT_TRUE(recorder::calls().empty());

    pen = {0.1f, 0.2f, 0.3f};
    storeMovement(1, 0.4f, 2);
    storeMovement(3, 0.4f, -4);
    storeMovement(-5, 1, 6);
    drawMovementPath();
    EXPECT_TRUE(sameCalls(logged(), {{"glColor3f", {0.1f, 0.2f, 0.3f}},
                                     {"glLineWidth", {4}},
                                     {"glBegin", {GL_LINE_STRIP}},
                                     {"glVertex3f", {1, 0.4f, 2}},
                                     {"glVertex3f", {3, 0.4f, -4}},
                                     {"glVertex3f", {-5, 1, 6}},
                                     {"glEnd"}}));

    // A one-point stroke is a strip of one vertex.
    wipeSlate();
    storeMovement(7, 8, 9);
    recorder::clear();
    drawMovementPath();
    EXPECT_TRUE(sameCalls(logged(), {{"glColor3f", {0.1f, 0.2f, 0.3f}},
                                     {"glLineWidth", {4}},
                                     {"glBegin", {GL_LINE_STRIP}},
                                     {"glVertex3f", {7, 8, 9}},
                                     {"glEnd"}}));
}

// --- Right button: plates ---

TEST_F(InputTest, PlateIsPickedUpCarriedAndDroppedAtTheHand)
{
    moveHandTo(-1, 1);  // plate stack
    std::string printed;
    {
        CoutCapture out;
        ButtonClick(kRight, kDown, 0, 0);
        printed = out.text();
    }
    EXPECT_EQ(printed, "You just picked up a plate\n");
    EXPECT_EQ(movingPlate, 1);
    EXPECT_EQ(penUP, 1);

    const Pixel moves[] = {{700, 200}, {650, 300}};
    for (const Pixel& p : moves) {
        ClickedMotion(p.x, p.y);
        EXPECT_NEAR(mX, (p.x - 512) * 0.035, 1e-4);
        EXPECT_NEAR(mZ, (p.y - 384) * 0.035, 1e-4);
    }
    const float handX = mX, handZ = mZ;
    {
        CoutCapture out;
        ButtonClick(kRight, kUp, 0, 0);
        printed = out.text();
    }
    EXPECT_EQ(printed, "");
    EXPECT_EQ(PlateStack.x, handX);
    EXPECT_EQ(PlateStack.z, handZ);
    EXPECT_EQ(movingPlate, 0);
    EXPECT_EQ(recorder::count("ilSaveF"), 0);
}

TEST_F(InputTest, PlateDroppedOnTheChestGoesHomeAndTakesASnapshot)
{
    ScratchDir scratch("input_test");
    ASSERT_TRUE(scratch.ok());
    moveHandTo(-1, 1);
    {
        CoutCapture quiet;
        ButtonClick(kRight, kDown, 0, 0);
    }
    // Two events over the chest: the hover test of the second finds the hand there.
    Pixel chest = pixelOver(-10.5f, 11);
    ClickedMotion(chest.x, chest.y);
    ClickedMotion(chest.x, chest.y);
    ASSERT_EQ(mouseOverSave, 1);

    const int saved = savecount;
    recorder::clear();
    // Where the stack is at the moment the frame is captured.
    static float stackAtCapture[2];
    stackAtCapture[0] = stackAtCapture[1] = 99;
    recorder::setObserver([](const GLCall& call) {
        if (call.name == "ilutGLScreen") {
            stackAtCapture[0] = PlateStack.x;
            stackAtCapture[1] = PlateStack.z;
        }
    });
    std::string printed;
    {
        CoutCapture out;
        ButtonClick(kRight, kUp, 0, 0);
        printed = out.text();
    }
    recorder::setObserver(nullptr);
    const std::string moved = "moved all back by -10.5,10.99\n";
    ASSERT_GE(printed.size(), moved.size());
    EXPECT_EQ(printed.substr(0, moved.size()), moved);
    EXPECT_NE(printed.find(kSnapshotPrefix + std::to_string(saved) + "_"), std::string::npos);
    EXPECT_EQ(PlateStack.x, 0);
    EXPECT_EQ(PlateStack.z, 0);
    EXPECT_EQ(movingPlate, 0);
    // writeShot(1): the snapshot frame is made the display function for the capture, then the
    // normal frame again; the frame is captured and saved, after the plate went home.
    EXPECT_TRUE(sameCalls(callsOf(recorder::named("glutDisplayFunc")),
                          {{"glutDisplayFunc", {}, "drawSaveScene"}, {"glutDisplayFunc", {}, "DrawGLScene"}}));
    EXPECT_EQ(recorder::count("ilutGLScreen"), 1);
    EXPECT_EQ(recorder::count("ilSaveF"), 1);
    EXPECT_EQ(stackAtCapture[0], 0);
    EXPECT_EQ(stackAtCapture[1], 0);
    EXPECT_EQ(savecount, saved + 1);
}

TEST_F(InputTest, PlateReleasedOnTheFirstEventOverTheChestIsDroppedThere)
{
    // The hover test has not yet seen the hand over the chest, so no snapshot is taken.
    moveHandTo(-1, 1);
    {
        CoutCapture quiet;
        ButtonClick(kRight, kDown, 0, 0);
    }
    Pixel chest = pixelOver(-10.5f, 11);
    ClickedMotion(chest.x, chest.y);
    ASSERT_EQ(mouseOverSave, 0);
    const int saved = savecount;
    ButtonClick(kRight, kUp, 0, 0);
    EXPECT_EQ(PlateStack.x, mX);
    EXPECT_EQ(PlateStack.z, mZ);
    EXPECT_EQ(savecount, saved);
    EXPECT_EQ(recorder::count("ilSaveF"), 0);
}

TEST_F(InputTest, EveryRightReleaseClearsTheRightButtonModes)
{
    struct Case {
        const char* name;
        int changingHeight, movingPlate, holdingBomb;
    };
    const Case cases[] = {
        {"nothing grabbed", 0, 0, 0},
        {"height pole", 1, 0, 0},
        {"height pole and plate", 1, 1, 0},
        {"height pole and bomb", 1, 0, 1},
    };
    for (const Case& c : cases) {
        resetState();
        moveHandTo(8, -9);
        changingHeight = c.changingHeight;
        movingPlate = c.movingPlate;
        holdingBomb = c.holdingBomb;
        {
            CoutCapture quiet;
            ButtonClick(kRight, kUp, 0, 0);
        }
        EXPECT_EQ(changingHeight, 0) << c.name;
        EXPECT_EQ(movingPlate, 0) << c.name;
        EXPECT_EQ(holdingBomb, 0) << c.name;
        EXPECT_EQ(Explosions.size(), static_cast<size_t>(c.holdingBomb)) << c.name;
    }
}

// --- Right button: height pole ---

TEST_F(InputTest, HeightPoleDragTable)
{
    struct Case {
        float startY;
        int up;  // pixels above the row where the right button went down
        float expected;
    };
    const Case cases[] = {
        {0.4f, 20, 0.5f},  {0.4f, -20, 0.3f}, {0.4f, 0, 0.4f}, {3.5f, 60, 3.5f}, {3.5f, 50, 3.75f},
        {0.4f, -40, 0.2f}, {0.4f, -41, 0.4f}, {0, -1, 0},      {0, 1, 0.005f},   {4, 1, 4},
        {4, -1, 3.995f},   {2, 200, 3},       {2, 201, 2},     {2, -200, 1},     {2, -201, 2},
    };
    for (const Case& c : cases) {
        resetState();
        moveHandTo(4.5f, 0.5f);  // height pole
        mouseDownY = 1000;       // the last middle press is no reference for the pole
        mY = c.startY;
        const int pressRow = 400;
        ButtonClick(kRight, kDown, 300, pressRow);
        ASSERT_EQ(changingHeight, 1);
        ClickedMotion(300, pressRow - c.up);
        EXPECT_NEAR(mY, c.expected, 1e-5) << c.startY << " moved " << c.up;
        EXPECT_EQ(mX, 4.5f);
        EXPECT_EQ(camY, 20);
    }
}

TEST_F(InputTest, HeightPoleKeepsTheHandWithinZeroToFour)
{
    const int steps[] = {50, -50, 7, -7};
    for (int step : steps) {
        resetState();
        moveHandTo(4.5f, 0.5f);
        mY = 2;
        ButtonClick(kRight, kDown, 300, 400);
        float last = mY;
        int moves = 0;
        for (int i = 0; i < 2000; ++i) {
            ClickedMotion(300, 400 - step);
            ASSERT_GE(mY, 0) << step;
            ASSERT_LE(mY, 4) << step;
            moves += mY != last;
            last = mY;
        }
        // Each event repeats the step until the look-ahead refuses it.
        EXPECT_GT(moves, 5) << step;
        EXPECT_LT(moves, 2000) << step;
        ButtonClick(kRight, kUp, 300, 400);
        EXPECT_EQ(changingHeight, 0);
    }
}

// --- Right button: bombs ---

TEST_F(InputTest, BombIsCarriedAndPutDownAsAnExplosion)
{
    pen = {0.2f, 0.4f, 0.6f};
    moveHandTo(14, 5.5f);  // bomb pile
    ButtonClick(kRight, kDown, 0, 0);
    EXPECT_EQ(holdingBomb, 1);
    EXPECT_EQ(penUP, 1);

    mY = 1.5f;
    ClickedMotion(600, 300);
    EXPECT_NEAR(mX, (600 - 512) * 0.035, 1e-4);
    EXPECT_NEAR(mZ, (300 - 384) * 0.035, 1e-4);
    {
        CoutCapture quiet;
        ButtonClick(kRight, kUp, 0, 0);
    }
    EXPECT_EQ(holdingBomb, 0);
    ASSERT_EQ(Explosions.size(), 1u);
    const Explosion& placed = Explosions.back();
    EXPECT_EQ(placed.centreX, mX);
    EXPECT_EQ(placed.centreY, 1.5f);
    EXPECT_EQ(placed.centreZ, mZ);
    EXPECT_EQ(placed.color[0], 0.2f);
    EXPECT_EQ(placed.color[1], 0.4f);
    EXPECT_EQ(placed.color[2], 0.6f);
    EXPECT_EQ(placed.radius, 5.0f);
    EXPECT_EQ(placed.exploded, 0);
}

TEST_F(InputTest, PlungerClickSetsOffAPlacedBombAndLeavesThePenLifted)
{
    {
        CoutCapture quiet;
        makeNewExplosion(1, 0.4f, 1, 20, 1, 0, 0, 5);
    }
    penUP = 0;
    moveHandTo(14, 2.5f);  // plunger
    ButtonClick(kLeft, kDown, 0, 0);
    EXPECT_EQ(Explosions[0].exploded, 1);
    EXPECT_EQ(penUP, 1);
    EXPECT_EQ(drawing, 0);
    ButtonClick(kLeft, kUp, 0, 0);
    EXPECT_TRUE(objectList.empty());
}

// --- Middle button and others ---

TEST_F(InputTest, MiddleButtonTouchesOnlyTheOrbitState)
{
    moveHandTo(-11, -8);  // over a pot, where a left or right press would act
    mouseOverSave = 1;
    penUP = 0;
    State expected = currentState();
    ButtonClick(kMiddle, kDown, 333, 222);
    expected.prevX = 333;
    expected.mouseDownY = 222;
    expected.rotating = 1;
    EXPECT_EQ(differences(currentState(), expected), "");

    ButtonClick(kMiddle, kUp, 444, 111);
    expected.rotating = 0;
    EXPECT_EQ(differences(currentState(), expected), "");
    EXPECT_TRUE(recorder::calls().empty());
}

TEST_F(InputTest, WheelAndUnknownEventsDoNothing)
{
    struct Case {
        const char* where;
        float x, z;
    };
    const Case places[] = {
        {"red pot", -11, -8}, {"plate stack", -1, 1}, {"bomb pile", 14, 5.5f}, {"height pole", 4.5f, 0.5f}};
    const int events[][2] = {{3, kDown}, {3, kUp}, {4, kDown}, {4, kUp}, {kLeft, 2}, {kRight, 2}, {kMiddle, 2}};
    for (const Case& c : places) {
        moveHandTo(c.x, c.z);
        const State before = currentState();
        std::string printed;
        {
            CoutCapture out;
            for (const auto& e : events)
                ButtonClick(e[0], e[1], 100, 100);
            printed = out.text();
        }
        EXPECT_EQ(differences(currentState(), before), "") << c.where;
        EXPECT_EQ(printed, "") << c.where;
        EXPECT_TRUE(recorder::calls().empty()) << c.where;
    }
}
