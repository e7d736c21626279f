// The workbench: start-up values, palette, drawing, hover and click dispatch, pen mixing, plates.
#include <gtest/gtest.h>

#include <GL/glut.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Explosions.h"
#include "Globals.h"
#include "Input.h"
#include "Interface.h"
#include "recorder.h"
#include "test_support.h"
#include "uObject.h"

namespace {

// WATER is the one palette colour that changes at run time; this is its start-up value.
const std::vector<float>& kWaterAtStart = waterAtStart();

// A placed bomb with one particle (no direction lines are printed for it).
void placeBomb(float x, float y, float z)
{
    // Adds the bomb to the global Explosions list that the plunger click walks; bombs keep the
    // order they were placed in, so the first call becomes Explosions[0] in the plunger test.
    Explosions.push_back(Explosion(x, y, z, 1, 1, 1, 1, 5));
}

// The sixteen models, each marked by the x of its first corner so that a drawn model can be named.
struct ModelMark {
    // Used both in the folded step names built by modelFolds and in the expected calls built by
    // draw(), so the two must spell it the same way.
    const char* name;
    // Points at the global model whose first face's x markModels overwrites; the model lives
    // outside this table.
    OBJFile* model;
};
// An entry's position sets its mark: hand, at index 0, gets x 1000, and treeleaves, at index 15,
// gets 1015. Every model that drawInterface draws must appear here, or its triangles are not
// folded and sameCalls sees raw calls where expectedInterface expects one step.
const ModelMark kModels[] = {
    {"hand", &hand},
    {"holdinghand", &holdinghand},
    {"paintBucket", &paintBucket},
    {"paintLevel", &paintLevel},
    {"waterPot", &waterPot},
    {"waterBlob", &waterBlob},
    {"modelPlate", &modelPlate},
    {"heightPole", &heightPole},
    {"heightBlock", &heightBlock},
    {"saveFolder", &saveFolder},
    {"bomb", &bomb},
    {"plunger", &plunger},
    {"land", &land},
    {"coins", &coins},
    {"treetrunk", &treetrunk},
    {"treeleaves", &treeleaves},
};

// Dereferences each model's faces pointer, so every model needs at least one face allocated before
// this runs. SetUp calls it after resetState.
void markModels()
{
    // The array size divided by the element size gives 16, the entry count, so the mark grows by
    // one per entry.
    for (size_t i = 0; i < sizeof kModels / sizeof kModels[0]; ++i)
        kModels[i].model->faces->x = 1000.0f + static_cast<float>(i);
}

// Called in TearDown before resetState, so no mark from one test is left on a model when the next
// test starts.
void unmarkModels()
{
    for (const ModelMark& mark : kModels)
        mark.model->faces->x = 0;
}

// Each model's drawing through DrawObject (its own push, triangles and pop), folded into one
// step named after the model; the models must be marked.
std::vector<Fold> modelFolds()
{
    std::vector<Fold> folds;
    // The lambda captures mark by reference. That stays valid after this returns because the loop
    // binds straight into kModels, which has static storage, not into a temporary copy.
    for (const ModelMark& mark : kModels)
        folds.push_back({std::string(mark.name) + ".DrawObject", recorded([&mark] { mark.model->DrawObject(); })});
    return folds;
}

// One folded step stands for a whole DrawObject of the named model. Its name must match the fold
// names from modelFolds for logged(models) to compare equal.
Call draw(const std::string& model)
{
    return {model + ".DrawObject"};
}
// Reads c[0] to c[3], so c must point at four floats: red, green, blue and alpha, as the palette
// rows are laid out.
Call material(const float* c)
{
    return {"glMaterialfv", {GL_FRONT, GL_AMBIENT_AND_DIFFUSE, c[0], c[1], c[2], c[3]}};
}
// A single relative move. Inside one push/pop group these moves add up, which the bench row below
// depends on.
Call translate(float x, float y, float z)
{
    return {"glTranslatef", {x, y, z}};
}
// A ground or water plane at height y, in material c.
std::vector<Call> plane(const float* c, float y)
{
    // The material comes before glBegin. The corners go (100,100), (-100,100), (-100,-100),
    // (100,-100) in x and z, all at the same height y.
    return {material(c),
            {"glBegin", {GL_QUADS}},
            {"glVertex3f", {100, y, 100}},
            {"glVertex3f", {-100, y, 100}},
            {"glVertex3f", {-100, y, -100}},
            {"glVertex3f", {100, y, -100}},
            {"glEnd"}};
}

// The calls drawInterface makes for the current hand, view, pen, modes and plate stack: its groups
// in order, each in its own push and pop.
std::vector<Call> expectedInterface()
{
    // Built from the globals at call time, so it must be called after the test has set penUP,
    // holdingBomb, movingPlate, the hand position, the pen, WATER and the plate stack.
    std::vector<Call> d;
    // The same two calls open and close each of the groups below.
    const Call push = {"glPushMatrix"}, pop = {"glPopMatrix"};
    // 1. Hand.
    append(d, {push,
               translate(mX, mY + 0.2f, mZ),
               {"glRotatef", {AngleOfRotation, 0, 1, 0}},
               {"glColor3f", {0.95f, 0.85f, 0.75f}},
               material(handcolor),
               draw("hand")});
    // The pen marker appears only while the pen is down. Lighting is off around it so that
    // glColor3f alone colours the sphere (radius 0.2, 3 slices, 3 stacks), and lighting is back on
    // before the hand group's pop.
    if (penUP == 0)
        append(d, {{"glDisable", {GL_LIGHTING}},
                   {"glColor3f", {pen.red, pen.green, pen.blue}},
                   {"glutSolidSphere", {0.2, 3, 3}},
                   {"glEnable", {GL_LIGHTING}}});
    // Closes the hand group whether or not the pen marker was drawn.
    append(d, {pop});
    // 2. Landscape.
    append(d, {push,
               {"glColor3f", {0.9f, 0.9f, 1.0f}},
               material(DIRT),
               draw("land"),
               material(TRUNK),
               draw("treetrunk"),
               material(LEAF),
               draw("treeleaves")});
    // Three stacked planes, lowest first: BLACK2 at -9, WATER3 at -8.5, then WATER2 at -8.
    append(d, plane(BLACK2, -9));
    append(d, plane(WATER3, -8.5f));
    append(d, plane(WATER2, -8));
    // One pop closes the landscape and all three planes.
    append(d, {pop});
    // 3. Bench row.
    append(d, {push, translate(-11, 0.8f, -8), material(bucket), draw("paintBucket")});
    // The moves add up, so the five buckets end up at z -8, -5, -2, 1 and 4.
    for (int i = 0; i < 4; ++i)
        append(d, {translate(0, 0, 3), draw("paintBucket")});
    // Moving back by -12 (four steps of 3) returns to z -8 for the red paint level, the same z as
    // the red pot's click area.
    append(d, {translate(0, 0, -12), material(RED), draw("paintLevel")});
    // Green, blue, white and black levels land at z -5, -2, 1 and 4. These match the pot positions
    // the hover and click tables use.
    for (const float* paint : {GREEN, BLUE, WHITE, BLACK})
        append(d, {translate(0, 0, 3), material(paint), draw("paintLevel")});
    // The water pot lands at z 7, where the wash click (-11, 7) hits. The glass is drawn before
    // the blob, and the blob uses WATER, which changes at run time.
    append(d, {translate(0, 0, 3), material(GLASS), draw("waterPot"), material(WATER), draw("waterBlob")});
    // The chest lands at z 11, matching the save chest's hover point. The coins share its group,
    // and the pop closes the whole bench row.
    append(d, {translate(0, 0, 4), material(PLATE), draw("saveFolder"), material(GOLD), draw("coins"), pop});
    // 4. Bomb pile, 5. plunger.
    append(d, {push, material(BOMB), translate(14, 0, 5), draw("bomb"), pop});
    // The plunger sits 2 below the bomb pile in z (3 against 5), matching the click points 2.5 and
    // 5.5.
    append(d, {push, material(VRED), translate(14, 0, 3), draw("plunger"), pop});
    // 6. Carried bomb.
    if (holdingBomb != 0)
        append(d, {push, material(BOMB), translate(mX, mY, mZ), draw("bomb"), pop});
    // 7. Plate stack.
    append(d, {push,
               material(PLATE),
               translate(PlateStack.x + 1, 0.4f, PlateStack.z + 1),
               {"glScalef", {0.5, 1, 0.5}},
               draw("modelPlate"),
               pop});
    // 8. Carried plate.
    if (movingPlate != 0)
        append(d, {push, material(PLATE), translate(mX, mY, mZ), draw("modelPlate"), pop});
    // 9. Height pole, 10. height block.
    append(d, {push, material(TRUNK), translate(4, 0.2f, 0), draw("heightPole"), pop});
    // The block follows the hand's height with the same 0.2 offset as the hand, while the pole
    // stays fixed at (4, 0.2, 0).
    append(d, {push, material(PLATE), translate(4, mY + 0.2f, 0), draw("heightBlock"), pop});
    // With every optional group drawn this list holds ten push/pop groups, the count
    // MatrixStackIsBalancedThroughout checks.
    return d;
}

// Each channel is compared exactly, with no tolerance. An expected value such as 0.55f must be the
// very float the mixing arithmetic gives, and what labels the failure.
void expectPen(float red, float green, float blue, const std::string& what)
{
    EXPECT_EQ(pen.red, red) << what;
    EXPECT_EQ(pen.green, green) << what;
    EXPECT_EQ(pen.blue, blue) << what;
}

// Globals are reset before the models are marked and unmarked before they are reset again. Each
// test body therefore runs on fresh globals with marked models, and no mark outlives the test.
class WorkbenchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetState();
        markModels();
    }
    void TearDown() override
    {
        unmarkModels();
        resetState();
    }
};

}  // namespace

// --- Start-up and palette ---

TEST_F(WorkbenchTest, InitInterfaceSetsStartValuesLoadsModelsAndInitialisesImages)
{
    // These are set to values other than the start values, so the checks below show that
    // initInterface overwrote them.
    pen = {0.1f, 0.2f, 0.3f};
    camX = 7;
    camY = -3;
    camZ = 1;
    mY = 2.5f;

    // An empty working directory: every model file fails to open.
    std::string printed;
    {
        ScratchDir scratch("workbench_test");
        // The ASSERT ends the test here, so initInterface runs only once the scratch directory is
        // in place.
        ASSERT_TRUE(scratch.ok());
        // Capture lasts only inside these braces, so what initInterface prints is taken before the
        // scratch directory is left.
        CoutCapture out;
        initInterface();
        printed = out.text();
    }

    // The start pen is mid grey, the same grey the wash restores in the click tests.
    expectPen(0.5f, 0.5f, 0.5f, "pen");
    EXPECT_EQ(camX, 0);
    // The camera starts at (0, 20, 20), whatever it held before.
    EXPECT_EQ(camY, 20);
    EXPECT_EQ(camZ, 20);
    EXPECT_EQ(mY, 0.4f);

    // The image library is initialised, and nothing is drawn: no GL context exists yet.
    EXPECT_TRUE(sameCalls(logged(), {{"ilInit"}, {"iluInit"}, {"ilutInit"}}));

    // Each file is counted once: a line is kept if it starts with "Opening " and does not contain
    // " failed". substr(8) removes that 8-character prefix, so "Opening land.obj" becomes
    // "land.obj".
    std::vector<std::string> opened;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Opening ", 0) == 0 && line.find(" failed") == std::string::npos)
            opened.push_back(line.substr(8));
    const std::vector<std::string> loadOrder = {
        "land.obj",      "trunks.obj",     "foliage.obj",    "coins.obj",       "hand-NORM2.obj", "bomb.obj",
        "plunger.obj",   "chest.obj",      "hand-HOLD.obj",  "paintBucket.obj", "paintLevel.obj", "waterPot.obj",
        "waterBlob.obj", "modelplate.obj", "heightPole.obj", "heightBlock.obj"};
    // The list is compared as a whole. A different load order fails this test even when the same
    // sixteen files are opened.
    EXPECT_EQ(opened, loadOrder);
}

TEST_F(WorkbenchTest, PaletteValues)
{
    struct Case {
        const char* name;
        const float* colour;
        float rgba[4];
    };
    // kWaterAtStart stands in for WATER because a wash overwrites WATER. Every other row reads the
    // live array.
    const Case cases[] = {
        {"RED", RED, {1, 0, 0, 0.8f}},
        {"GOLD", GOLD, {1, 1, 0, 1}},
        {"VRED", VRED, {1, 0.2f, 0.2f, 1}},
        {"BOMB", BOMB, {0.2f, 0.2f, 0.2f, 1}},
        {"GREEN", GREEN, {0, 1, 0, 0.8f}},
        {"BLUE", BLUE, {0, 0, 1, 0.8f}},
        {"WHITE", WHITE, {0.9f, 0.9f, 0.9f, 0.8f}},
        {"BLACK", BLACK, {0, 0, 0, 0.8f}},
        {"BLACK2", BLACK2, {0, 0, 0, 1}},
        {"GLASS", GLASS, {0.8f, 0.8f, 0.9f, 0.4f}},
        {"WATER at start", kWaterAtStart.data(), {0.8f, 0.8f, 0.8f, 0.8f}},
        {"WATER2", WATER2, {0.5f, 0.7f, 0.95f, 0.7f}},
        {"WATER3", WATER3, {0.3f, 0.4f, 0.5f, 0.9f}},
        {"PLATE", PLATE, {0.9f, 0.5f, 0.4f, 1}},
        {"DIRT", DIRT, {0.9f, 0.9f, 0.4f, 1}},
        {"LEAF", LEAF, {0.6f, 0.8f, 0.3f, 1}},
        {"TRUNK", TRUNK, {0.4f, 0.2f, 0.2f, 1}},
        {"handcolor", handcolor, {0.85f, 0.75f, 0.65f, 1}},
        {"bucket", bucket, {0.5f, 0.5f, 0.5f, 1}},
    };
    // Four channels per colour, compared exactly. The name and index label a failure.
    for (const Case& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.colour[i], c.rgba[i]) << c.name << "[" << i << "]";
}

// --- Drawing ---

TEST_F(WorkbenchTest, DrawInterfaceGroupsFollowTheModes)
{
    struct Case {
        const char* name;
        int penUP, holdingBomb, movingPlate;
        float mX, mY, mZ, angle;
        mypen pen;
        // These are passed to dropPlate, which moves the stack the plate group is drawn at.
        float stackX, stackZ;  // where the plate stack was dropped
    };
    // The angles include 400 and -170 to check that drawInterface passes the angle to glRotatef
    // unchanged.
    const Case cases[] = {
        {"pen lifted, nothing carried", 1, 0, 0, 1.5f, 0.4f, -2.25f, -90, {0.5f, 0.5f, 0.5f}, -2, 0},
        {"pen down", 0, 0, 0, -3, 1.25f, 4, 30, {0.9f, 0.1f, 0.3f}, 3.7f, -2.25f},
        {"bomb carried", 1, 1, 0, 6, 2, -1, -170, {0.2f, 0.7f, 0.4f}, 0, 0},
        {"plate carried", 1, 0, 1, -7.5f, 0, 3.5f, 400, {0.5f, 0.5f, 0.5f}, -40.5f, 17.125f},
        {"pen down, bomb and plate carried", 0, 1, 1, 2, 4, 2, -90, {0, 0, 1}, -2, 0},
        {"hand high on the pole, stack dropped far off",
         1,
         0,
         0,
         0,
         2.75f,
         0,
         -90,
         {0.5f, 0.5f, 0.5f},
         -40.5f,
         17.125f},
    };
    // Built once, outside the loop. This is valid because each fold refers into the static
    // kModels.
    const std::vector<Fold> models = modelFolds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These set every global that expectedInterface reads, so the expected list follows the
        // case.
        penUP = c.penUP;
        holdingBomb = c.holdingBomb;
        movingPlate = c.movingPlate;
        mX = c.mX;
        mY = c.mY;
        mZ = c.mZ;
        AngleOfRotation = c.angle;
        pen = c.pen;
        // The plate group's move is the stack position plus 1. For example, (-40.5, 17.125) gives
        // a translate to (-39.5, 0.4, 18.125).
        dropPlate(c.stackX, c.stackZ);
        // Clearing the recorder leaves only drawInterface's calls for the comparison.
        recorder::clear();
        drawInterface();
        EXPECT_TRUE(sameCalls(logged(models), expectedInterface()));
        // Exactly one sphere, and only when penUP is 0.
        EXPECT_EQ(recorder::count("glutSolidSphere"), c.penUP == 0 ? 1 : 0);
        // Kept separate from sameCalls so that a failure message points straight at unbalanced
        // groups.
        EXPECT_EQ(recorder::count("glPushMatrix"), recorder::count("glPopMatrix"));
    }
}

TEST_F(WorkbenchTest, MatrixStackIsBalancedThroughout)
{
    // All three optional groups are turned on, so the largest set of groups is drawn.
    penUP = 0;
    holdingBomb = 1;
    movingPlate = 1;
    drawInterface();
    int depth = 0;
    // Counts only the pushes made at depth 0, which gives the top-level groups.
    int groups = 0;
    for (const GLCall& call : recorder::calls()) {
        if (call.name == "glPushMatrix") {
            if (depth == 0)
                ++groups;
            ++depth;
        } else if (call.name == "glPopMatrix") {
            --depth;
            // ASSERT stops at the first pop that has no matching push, before depth can go further
            // below zero.
            ASSERT_GE(depth, 0);
        } else if (call.name != "glDisable" && call.name != "glEnable" && call.name != "glColor3f" &&
                   call.name != "glutSolidSphere" && call.name != "glMaterialfv") {
            // Every transform and every primitive is inside some group.
            EXPECT_GT(depth, 0) << call.name;
        }
    }
    EXPECT_EQ(depth, 0);
    // Ten groups: hand, landscape, bench row, bomb pile, plunger, carried bomb, plate stack,
    // carried plate, pole and block.
    EXPECT_EQ(groups, 10);
}

TEST_F(WorkbenchTest, WaterInThePotShowsTheWashedColour)
{
    const std::vector<Fold> models = modelFolds();
    pen = {0.7f, 0.3f, 0.3f};
    // A left click on the water pot copies the pen into WATER and resets the pen to grey.
    checkClick(-11, 7, 1);
    recorder::clear();
    drawInterface();
    // waterBlob is drawn in WATER, which now holds the washed colour.
    EXPECT_EQ(std::vector<float>(WATER, WATER + 4), (std::vector<float>{0.7f, 0.3f, 0.3f, 0.8f}));
    // expectedInterface reads WATER when it is called, so its waterBlob material carries (0.7,
    // 0.3, 0.3, 0.8).
    EXPECT_TRUE(sameCalls(logged(models), expectedInterface()));
}

// --- Hover dispatch ---

TEST_F(WorkbenchTest, HoverTestTable)
{
    struct Case {
        const char* name;
        float x, z;
        int result, overSave;
        std::vector<const hotArea*> outlined;  // in the order the hover test outlines them
    };
    // At z -6.8 the red and green areas overlap, and red is outlined first. At z -3.75 the point
    // falls in neither green nor blue.
    const Case cases[] = {
        {"height pole", 4.5f, 0.5f, 1, 0, {&heightPoleArea}},
        {"plate stack", -1, 1, 1, 0, {&PlateStack}},
        {"save chest", -10.5f, 11, 1, 1, {&SaveFolder}},
        {"plunger", 14, 2.5f, 0, 0, {&plungerArea}},
        {"bomb pile", 14, 5.5f, 0, 0, {&bombPile}},
        {"red pot", -11, -8, 0, 0, {&RedPot}},
        {"red and green overlap", -11, -6.8f, 0, 0, {&RedPot, &GreenPot}},
        {"green pot", -11, -5, 0, 0, {&GreenPot}},
        {"blue pot", -11, -2, 0, 0, {&BluePot}},
        {"water pot", -11, 7, 0, 0, {&WaterPot}},
        {"white pot", -11, 1, 0, 0, {&WhitePot}},
        {"black pot", -11, 4, 0, 0, {&BlackPot}},
        {"big plate", 1, 1, 0, 0, {&BigPlate}},
        {"gap between green and blue", -11, -3.75f, 0, 0, {}},
        {"empty ground", 20, 20, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // Starts at 1 so that cases expecting 0 show the hover test clearing it. Only the chest
        // leaves it at 1.
        mouseOverSave = 1;  // left over from an earlier hover over the chest
        penUP = 1;
        recorder::clear();
        EXPECT_EQ(checkMouseOver(c.x, c.z), c.result) << c.name;
        EXPECT_EQ(mouseOverSave, c.overSave) << c.name;
        // Hovering must not touch the pen.
        EXPECT_EQ(penUP, 1) << c.name;
        EXPECT_TRUE(sameCalls(logged(), outlinesOf(c.outlined))) << c.name;
        // One buffer swap per outlined area, so hovering over the overlap swaps twice.
        EXPECT_EQ(recorder::count("glutSwapBuffers"), static_cast<int>(c.outlined.size())) << c.name;
    }
}

TEST_F(WorkbenchTest, HoverOverAPlateDroppedOnTheChestOutlinesBothPlates)
{
    // The stack is moved to (0, 0). The next check expects (1, 1) to fall in both the stack and
    // BigPlate, with the stack outlined first.
    dropPlate(0, 0);
    EXPECT_EQ(checkMouseOver(1, 1), 1);
    EXPECT_TRUE(sameCalls(logged(), outlinesOf({&PlateStack, &BigPlate})));
}

// --- Click dispatch ---

TEST_F(WorkbenchTest, ClickDispatchTable)
{
    // A sentinel meaning penUP should keep whatever value it had at the start of the run.
    constexpr int kUnchanged = -1;
    struct Case {
        const char* name;
        float x, z;
        int button;
        int result;
        // Pot codes as this table uses them: 1 red, 2 green, 3 blue, 4 white, 5 black.
        std::vector<int> mixes;  // pot codes applied, in order
        bool wash;
        int penUP;  // kUnchanged, 0 or 1
        int changingHeight, movingPlate, holdingBomb;
        std::vector<const hotArea*> outlined;
        std::string printed;
    };
    // A left click on a pot or the plunger returns 1 and sets the pen state. A right click on the
    // pole, stack or bomb pile sets that object's flag and lifts the pen. Every other pairing of
    // button and area, including codes 0 and 3, returns 0 and changes nothing. The printed text is
    // compared as spelled.
    const Case cases[] = {
        {"left on red pot", -11, -8, 1, 1, {1}, false, 0, 0, 0, 0, {&RedPot}, ""},
        {"left on red and green overlap", -11, -6.8f, 1, 1, {1, 2}, false, 0, 0, 0, 0, {&RedPot, &GreenPot}, ""},
        {"left on green pot", -11, -5, 1, 1, {2}, false, 0, 0, 0, 0, {&GreenPot}, ""},
        {"left on blue pot", -11, -2, 1, 1, {3}, false, 0, 0, 0, 0, {&BluePot}, ""},
        {"left on white pot", -11, 1, 1, 1, {4}, false, 0, 0, 0, 0, {&WhitePot}, ""},
        {"left on black pot", -11, 4, 1, 1, {5}, false, 0, 0, 0, 0, {&BlackPot}, "MOUSE ClICKED BLACK POT\n"},
        {"left on water pot", -11, 7, 1, 1, {}, true, 1, 0, 0, 0, {&WaterPot}, ""},
        {"left on plunger", 14, 2.5f, 1, 1, {}, false, 1, 0, 0, 0, {&plungerArea}, ""},
        {"left on height pole", 4.5f, 0.5f, 1, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"left on plate stack", -1, 1, 1, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"left on bomb pile", 14, 5.5f, 1, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"left on save chest", -10.5f, 11, 1, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"left on big plate", 1, 1, 1, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"left on the gap between pots", -11, -3.75f, 1, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"left on empty ground", 20, 20, 1, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"right on height pole", 4.5f, 0.5f, 2, 1, {}, false, 1, 1, 0, 0, {&heightPoleArea}, ""},
        {"right on plate stack", -1, 1, 2, 1, {}, false, 1, 0, 1, 0, {&PlateStack}, ""},
        {"right on bomb pile", 14, 5.5f, 2, 1, {}, false, 1, 0, 0, 1, {&bombPile}, ""},
        {"right on red pot", -11, -8, 2, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"right on green pot", -11, -5, 2, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"right on blue pot", -11, -2, 2, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"right on white pot", -11, 1, 2, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"right on black pot", -11, 4, 2, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"right on water pot", -11, 7, 2, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"right on plunger", 14, 2.5f, 2, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"right on save chest", -10.5f, 11, 2, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"right on big plate", 1, 1, 2, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"right on empty ground", 20, 20, 2, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"code 0 on red pot", -11, -8, 0, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"code 0 on height pole", 4.5f, 0.5f, 0, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"code 3 on plate stack", -1, 1, 3, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
        {"code 3 on plunger", 14, 2.5f, 3, 0, {}, false, kUnchanged, 0, 0, 0, {}, ""},
    };
    const mypen start = {0.3f, 0.6f, 0.8f};
    for (const Case& c : cases) {
        // Each case runs with the pen down and with the pen lifted, so the kUnchanged rows show
        // that the click left penUP as it was.
        for (int startPenUP = 0; startPenUP <= 1; ++startPenUP) {
            SCOPED_TRACE(std::string(c.name) + (startPenUP ? ", pen lifted" : ", pen down"));
            // The expected pen: the mixing rule (tested below) applied for each pot hit, then the wash.
            pen = start;
            for (int code : c.mixes)
                updatePenColor(code);
            // A wash moves this colour into WATER. Wash rows mix nothing, so it equals start.
            const mypen beforeWash = pen;
            const mypen expected = c.wash ? mypen{0.5f, 0.5f, 0.5f} : pen;

            // The pen is restored because working out the expected value changed it.
            pen = start;
            penUP = startPenUP;
            changingHeight = movingPlate = holdingBomb = 0;
            // WATER is restored for each run. Washes overwrite it, and resetState runs only around
            // the whole test.
            for (int i = 0; i < 4; ++i)
                WATER[i] = kWaterAtStart[i];
            recorder::clear();
            int result;
            std::string printed;
            {
                CoutCapture out;
                result = checkClick(c.x, c.z, c.button);
                printed = out.text();
            }
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(penUP, c.penUP == kUnchanged ? startPenUP : c.penUP);
            expectPen(expected.red, expected.green, expected.blue, "pen");
            EXPECT_EQ(changingHeight, c.changingHeight);
            EXPECT_EQ(movingPlate, c.movingPlate);
            EXPECT_EQ(holdingBomb, c.holdingBomb);
            // A wash takes red, green and blue from the pen and keeps the starting alpha. Start
            // (0.3, 0.6, 0.8) gives (0.3, 0.6, 0.8, 0.8).
            const std::vector<float> water =
                c.wash ? std::vector<float>{beforeWash.red, beforeWash.green, beforeWash.blue, kWaterAtStart[3]}
                       : kWaterAtStart;
            EXPECT_EQ(std::vector<float>(WATER, WATER + 4), water);
            EXPECT_TRUE(sameCalls(logged(), outlinesOf(c.outlined)));
            EXPECT_EQ(recorder::count("glutSwapBuffers"), static_cast<int>(c.outlined.size()));
            // Compared whole, so a pot that should print nothing fails if it prints anything.
            EXPECT_EQ(printed, c.printed);
        }
    }
}

namespace {

// Writes to std::cout land here; the pen is noted when the black pot line is complete.
class PenAtPrint : public std::streambuf {
public:
    // Holds every character written since the buffer was installed.
    std::string text;
    // Channels of -1 show that the black pot line was never completed.
    mypen penWhenPrinted = {-1, -1, -1};

protected:
    // A single character. EOF is passed back without being recorded.
    int overflow(int ch) override
    {
        if (ch != EOF)
            note(static_cast<char>(ch));
        return ch;
    }
    // Reports all n characters as taken, so the stream never fails on a write.
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i)
            note(s[i]);
        return n;
    }

private:
    // Compares the whole text. The pen is noted only if the black pot line is the first and only
    // thing written; any earlier output leaves the -1 sentinel.
    void note(char ch)
    {
        text += ch;
        if (text == "MOUSE ClICKED BLACK POT\n")
            penWhenPrinted = pen;
    }
};

}  // namespace

TEST_F(WorkbenchTest, BlackPotLineIsPrintedBeforeTheMix)
{
    pen = {0.5f, 0.5f, 0.5f};
    PenAtPrint sink;
    // rdbuf returns the buffer that was in place, which is kept so it can be put back.
    std::streambuf* old = std::cout.rdbuf(&sink);
    checkClick(-11, 4, 1);
    // Put back at once, because sink is local and std::cout must not keep pointing at it after the
    // test.
    std::cout.rdbuf(old);
    EXPECT_EQ(sink.text, "MOUSE ClICKED BLACK POT\n");
    EXPECT_EQ(sink.penWhenPrinted.red, 0.5f);
    EXPECT_EQ(sink.penWhenPrinted.green, 0.5f);
    EXPECT_EQ(sink.penWhenPrinted.blue, 0.5f);
    // One black mix from grey gives (0, 0.45, 0.45), the same row as in MixingTable.
    expectPen(0, 0.45f, 0.45f, "after the black mix");
}

TEST_F(WorkbenchTest, WaterPotWashesStraightAfterAPaintPot)
{
    checkClick(-11, -8, 1);  // red: (0.55, 0.45, 0.45), pen down
    ASSERT_EQ(penUP, 0);
    // Copied before the wash, because the wash overwrites the pen.
    const mypen mixed = pen;
    EXPECT_EQ(checkClick(-11, 7, 1), 1);
    EXPECT_EQ(penUP, 1);
    expectPen(0.5f, 0.5f, 0.5f, "washed");
    // WATER takes the mixed red, green and blue with alpha 0.8.
    EXPECT_EQ(std::vector<float>(WATER, WATER + 4), (std::vector<float>{mixed.red, mixed.green, mixed.blue, 0.8f}));
}

TEST_F(WorkbenchTest, PlungerSetsOffPlacedBombsAndLiftsThePen)
{
    // Two bombs, so the plunger has one bomb to skip and one to set off.
    placeBomb(1, 0, 1);
    placeBomb(2, 0, 2);
    Explosions[1].exploded = 1;  // set off by an earlier click
    penUP = 0;
    EXPECT_EQ(checkClick(14, 2.5f, 1), 1);
    EXPECT_EQ(penUP, 1);
    // Setting bombs off does not remove them from the list.
    ASSERT_EQ(Explosions.size(), 2u);
    EXPECT_EQ(Explosions[0].exploded, 1);
    EXPECT_EQ(Explosions[0].isUpdating, 1);
    EXPECT_EQ(Explosions[1].exploded, 1);
    EXPECT_EQ(Explosions[1].isUpdating, 0);  // skipped: it was already set off
    // One white flash, for the one bomb that was still placed.
    int flashes = 0;
    // Only white clears with alpha 0 are counted. Any other glClearColor call is not counted as a
    // flash.
    for (const GLCall& call : recorder::named("glClearColor"))
        flashes += call.args == std::vector<double>{1, 1, 1, 0};
    EXPECT_EQ(flashes, 1);

    // With no bomb left to set off, the click still lifts the pen.
    penUP = 0;
    // With every bomb already set off, the click still returns 1.
    EXPECT_EQ(checkClick(14, 2.5f, 1), 1);
    EXPECT_EQ(penUP, 1);
}

// --- Pen mixing ---

TEST_F(WorkbenchTest, MixingTable)
{
    struct Case {
        const char* name;
        mypen start;
        int code;
        int clicks;
        mypen expected;
    };
    // The expected values follow these rows: one red click moves grey to (0.55, 0.45, 0.45), ten
    // reach (1, 0, 0), and an eleventh stays there. 0.02 minus a step ends at 0, not below it.
    // Black takes 0.5 from red and 0.05 from the others. Codes 0 and 6 change nothing.
    const Case cases[] = {
        {"one red from grey", {0.5f, 0.5f, 0.5f}, 1, 1, {0.55f, 0.45f, 0.45f}},
        {"ten red from grey", {0.5f, 0.5f, 0.5f}, 1, 10, {1, 0, 0}},
        {"eleven red from grey", {0.5f, 0.5f, 0.5f}, 1, 11, {1, 0, 0}},
        {"one green from grey", {0.5f, 0.5f, 0.5f}, 2, 1, {0.45f, 0.55f, 0.45f}},
        {"one blue from grey", {0.5f, 0.5f, 0.5f}, 3, 1, {0.45f, 0.45f, 0.55f}},
        {"one white from grey", {0.5f, 0.5f, 0.5f}, 4, 1, {0.55f, 0.55f, 0.55f}},
        {"ten white from grey", {0.5f, 0.5f, 0.5f}, 4, 10, {1, 1, 1}},
        {"one black from grey", {0.5f, 0.5f, 0.5f}, 5, 1, {0, 0.45f, 0.45f}},
        {"one black from white", {1, 1, 1}, 5, 1, {0.5f, 0.95f, 0.95f}},
        {"green on nearly pure green", {0.02f, 1, 0.02f}, 2, 1, {0, 1, 0}},
        {"code 0 does nothing", {0.3f, 0.6f, 0.9f}, 0, 1, {0.3f, 0.6f, 0.9f}},
        {"code 6 does nothing", {0.3f, 0.6f, 0.9f}, 6, 1, {0.3f, 0.6f, 0.9f}},
    };
    for (const Case& c : cases) {
        // Each case starts from its own pen, so rows do not affect each other.
        pen = c.start;
        for (int i = 0; i < c.clicks; ++i)
            updatePenColor(c.code);
        expectPen(c.expected.red, c.expected.green, c.expected.blue, c.name);
    }
}

TEST_F(WorkbenchTest, WashTable)
{
    struct Case {
        mypen pen;
        float water[4];
    };
    // The second wash comes straight after the first.
    const Case washes[] = {{{0.7f, 0.3f, 0.3f}, {0.7f, 0.3f, 0.3f, 0.8f}},
                           {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.8f}}};
    pen = washes[0].pen;
    for (const Case& w : washes) {
        // Shows that the second wash starts from the pen the first wash left.
        EXPECT_EQ(pen.red, w.pen.red);
        checkClick(-11, 7, 1);
        EXPECT_EQ(std::vector<float>(WATER, WATER + 4), std::vector<float>(w.water, w.water + 4));
        expectPen(0.5f, 0.5f, 0.5f, "after the wash");
    }
}

// --- Plates ---

TEST_F(WorkbenchTest, DropPlateMovesThePlateStackExactly)
{
    struct Case {
        float x, z;
    };
    // The drops include large and fractional values. Exact equality below shows that dropPlate
    // stores them as given, with no rounding.
    const Case drops[] = {{3.7f, -2.25f}, {0, 0}, {-0.35f, 12.999f}, {-250.5f, 1e4f}};
    for (const Case& d : drops) {
        dropPlate(d.x, d.z);
        EXPECT_EQ(PlateStack.x, d.x);
        EXPECT_EQ(PlateStack.z, d.z);
        // Only the position changes. The ID and the 2 by 2 size stay fixed.
        EXPECT_EQ(PlateStack.ID, -99);
        EXPECT_EQ(PlateStack.width, 2);
        EXPECT_EQ(PlateStack.height, 2);
    }
    // The dropped stack takes right clicks at its new place and no longer at the old one.
    dropPlate(3.7f, -2.25f);
    // The old place at (-1, 1) no longer takes a right click.
    EXPECT_EQ(checkClick(-1, 1, 2), 0);
    // A point 0.8 and 0.75 past the new coordinates is expected to hit the stack, which starts
    // carrying a plate.
    EXPECT_EQ(checkClick(4.5f, -1.5f, 2), 1);
    EXPECT_EQ(movingPlate, 1);
}
