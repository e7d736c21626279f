#include "Interface.h"

#include <GL/glut.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <IL/ilut.h>
#include <sys/stat.h>  // mkdir

#include <cerrno>
#include <ctime>
#include <iostream>
#include <string>
#include <system_error>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Globals.h"
#include "SnapshotFile.h"
#include "SnapshotName.h"
#include "StandardOutput.h"

// --- Pen and modes ---
mypen pen;
int penUP = 1;
int changingHeight = 0;
int movingPlate = 0;
int holdingBomb = 0;
int mouseOverSave = 0;

// --- Palette: red, green, blue, alpha ---
float RED[4] = {1, 0, 0, 0.8f};
float GOLD[4] = {1, 1, 0, 1};
float VRED[4] = {1, 0.2f, 0.2f, 1};
float BOMB[4] = {0.2f, 0.2f, 0.2f, 1};
float GREEN[4] = {0, 1, 0, 0.8f};
float BLUE[4] = {0, 0, 1, 0.8f};
float WHITE[4] = {0.9f, 0.9f, 0.9f, 0.8f};
float BLACK[4] = {0, 0, 0, 0.8f};
float BLACK2[4] = {0, 0, 0, 1};
float GLASS[4] = {0.8f, 0.8f, 0.9f, 0.4f};
float WATER[4] = {0.8f, 0.8f, 0.8f, 0.8f};  // the last colour washed out of the pen
float WATER2[4] = {0.5f, 0.7f, 0.95f, 0.7f};
float WATER3[4] = {0.3f, 0.4f, 0.5f, 0.9f};
float PLATE[4] = {0.9f, 0.5f, 0.4f, 1};
float DIRT[4] = {0.9f, 0.9f, 0.4f, 1};
float LEAF[4] = {0.6f, 0.8f, 0.3f, 1};
float TRUNK[4] = {0.4f, 0.2f, 0.2f, 1};
float handcolor[4] = {0.85f, 0.75f, 0.65f, 1};
float bucket[4] = {0.5f, 0.5f, 0.5f, 1};

// --- Models, filled by initInterface ---
OBJFile hand, holdinghand, paintBucket, paintLevel, waterPot, waterBlob, modelPlate, heightPole, heightBlock,
    saveFolder, bomb, plunger, land, coins, treetrunk, treeleaves;

// --- Hot areas of the tools, on the furniture of Interface.h: the pots' areas are 3 wide across
// the bench row (X = -11), one per bucket; the chest's is 4 wide around Z = 11 ---
hotArea RedPot(-12.5f, -9.5f, 3, 3);
hotArea GreenPot(-12.5f, -7.0f, 3, 3);  // overlaps RedPot on -7 < Z < -6.5
hotArea BluePot(-12.5f, -3.5f, 3, 3);
hotArea WhitePot(-12.5f, -0.5f, 3, 3);
hotArea BlackPot(-12.5f, 2.5f, 3, 3);
hotArea WaterPot(-12.5f, 5.5f, 3, 3);
hotArea heightPoleArea(3, -1, 3, 3);
hotArea PlateStack(-2, 0, kPlateSize, kPlateSize, -99);  // moved by dropPlate
hotArea BigPlate(0, 0, kPlateSize, kPlateSize, -88);
hotArea SaveFolder(-12.5f, 9, 4, 4);
hotArea bombPile(12.5f, 4, 3, 3);
hotArea plungerArea(12.5f, 1, 3, 3);

std::vector<hotArea> Plates;
int savecount = 0;

namespace {

// --- Hot areas ---

constexpr float kOutlineHeight = 0.5f;

bool inside(const hotArea& area, float cX, float cZ)
{
    return area.x + area.width > cX && cX > area.x && area.z + area.height > cZ && cZ > area.z;
}

// White outline 0.5 above the ground, shown at once with its own buffer swap.
void drawOutline(const hotArea& area)
{
    glDisable(GL_LIGHTING);
    glPushMatrix();
    glColor3f(1, 1, 1);
    glTranslatef(area.x, kOutlineHeight, area.z);
    glLineWidth(6);
    glBegin(GL_LINE_LOOP);
    glVertex3f(0, 0, 0);
    glVertex3f(area.width, 0, 0);
    glVertex3f(area.width, 0, area.height);
    glVertex3f(0, 0, area.height);
    glEnd();
    glLineWidth(1);
    glPopMatrix();
    glutSwapBuffers();
    glEnable(GL_LIGHTING);
}

// --- Set-up ---

// The reader takes a modifiable name.
void loadModel(OBJFile& model, const char* file)
{
    std::string path = file;
    model.LoadInObjectFile(&path[0]);
}

// --- Workbench drawing ---

constexpr float kPlaneExtent = 100;
constexpr float kHandShade[] = {0.95f, 0.85f, 0.75f};  // current colour for the hand
constexpr float kLandShade[] = {0.9f, 0.9f, 1.0f};     // current colour for the landscape
constexpr double kPenTipRadius = 0.2;
constexpr int kPenTipDetail = 3;  // slices and stacks
constexpr int kBuckets = 5;

void material(const float* colour)
{
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
}

// A flat square of the ground and water layers at height y.
void drawPlane(const float* colour, float y)
{
    material(colour);
    glBegin(GL_QUADS);
    glVertex3f(kPlaneExtent, y, kPlaneExtent);
    glVertex3f(-kPlaneExtent, y, kPlaneExtent);
    glVertex3f(-kPlaneExtent, y, -kPlaneExtent);
    glVertex3f(kPlaneExtent, y, -kPlaneExtent);
    glEnd();
}

// Draws model in colour at place, as a group of its own.
void drawModelAt(OBJFile& model, const float* colour, const Place& place)
{
    glPushMatrix();
    material(colour);
    glTranslatef(place.x, place.y, place.z);
    model.DrawObject();
    glPopMatrix();
}

// Pen tip: a small ball in the flat pen colour at the hand's origin, the index fingertip.
void drawPenTip()
{
    glDisable(GL_LIGHTING);
    glColor3f(pen.red, pen.green, pen.blue);
    glutSolidSphere(kPenTipRadius, kPenTipDetail, kPenTipDetail);
    glEnable(GL_LIGHTING);
}

// The hand above the hand position, turned with the view, with the pen tip while the pen is down.
void drawHand()
{
    glPushMatrix();
    glTranslatef(mX, mY + kHandLift, mZ);
    glRotatef(AngleOfRotation, 0, 1, 0);
    glColor3f(kHandShade[0], kHandShade[1], kHandShade[2]);
    material(handcolor);
    hand.DrawObject();
    if (penUP == 0)
        drawPenTip();
    glPopMatrix();
}

// Landscape, trees, and the ground and water layers; the planes keep the last normal sent.
void drawLandscape()
{
    glPushMatrix();
    glColor3f(kLandShade[0], kLandShade[1], kLandShade[2]);
    material(DIRT);
    land.DrawObject();
    material(TRUNK);
    treetrunk.DrawObject();
    material(LEAF);
    treeleaves.DrawObject();
    drawPlane(BLACK2, -9);
    drawPlane(WATER3, -8.5f);
    drawPlane(WATER2, -8);
    glPopMatrix();
}

// The bench row, walked along +Z: the five buckets, back to the first for their paint, then the
// water pot and the save chest.
void drawBenchRow()
{
    const float* paints[kBuckets] = {RED, GREEN, BLUE, WHITE, BLACK};
    glPushMatrix();
    glTranslatef(kBenchStart.x, kBenchStart.y, kBenchStart.z);
    material(bucket);
    for (int i = 0; i < kBuckets; ++i) {
        if (i > 0)
            glTranslatef(0, 0, kBucketStep);
        paintBucket.DrawObject();
    }
    glTranslatef(0, 0, -(kBuckets - 1) * kBucketStep);
    for (int i = 0; i < kBuckets; ++i) {
        if (i > 0)
            glTranslatef(0, 0, kBucketStep);
        material(paints[i]);
        paintLevel.DrawObject();
    }
    glTranslatef(0, 0, kBucketStep);
    material(GLASS);
    waterPot.DrawObject();
    material(WATER);
    waterBlob.DrawObject();
    glTranslatef(0, 0, kChestStep);
    material(PLATE);
    saveFolder.DrawObject();
    material(GOLD);
    coins.DrawObject();
    glPopMatrix();
}

void drawBombPile()
{
    drawModelAt(bomb, BOMB, kBombPile);
}

void drawPlunger()
{
    drawModelAt(plunger, VRED, kPlunger);
}

void drawCarriedBomb()
{
    drawModelAt(bomb, BOMB, {mX, mY, mZ});
}

// The stack's plate at half size, centred on its area wherever it was dropped.
void drawPlateStack()
{
    glPushMatrix();
    material(PLATE);
    glTranslatef(PlateStack.x + kPlateSize / 2, kStackPlateY, PlateStack.z + kPlateSize / 2);
    glScalef(0.5f, 1, 0.5f);
    modelPlate.DrawObject();
    glPopMatrix();
}

void drawCarriedPlate()
{
    drawModelAt(modelPlate, PLATE, {mX, mY, mZ});
}

void drawHeightPole()
{
    drawModelAt(heightPole, TRUNK, kHeightPole);
}

// The block on the pole shows the hand height.
void drawHeightBlock()
{
    drawModelAt(heightBlock, PLATE, {kHeightPole.x, mY + kHandLift, kHeightPole.z});
}

// --- Pen mixing ---

// Channel steps of the five pots, pot code 1 to 5, on red, green and blue: a channel that rises
// stops at 1, one that falls stops at 0.
constexpr double kMixStep = 0.05;
constexpr double kPotSteps[kBuckets][3] = {
    {kMixStep, -kMixStep, -kMixStep},  // red
    {-kMixStep, kMixStep, -kMixStep},  // green
    {-kMixStep, -kMixStep, kMixStep},  // blue
    {kMixStep, kMixStep, kMixStep},    // white
    {-0.5, -kMixStep, -kMixStep},      // black takes the red out ten times as fast
};

// A channel after a pot's step: one that rises stops at 1.
float mixed(float channel, double step)
{
    const double sum = static_cast<double>(channel) + step;
    return step > 0 && sum > 1 ? 1.0f : static_cast<float>(sum);
}

void washPen()
{
    WATER[0] = pen.red;
    WATER[1] = pen.green;
    WATER[2] = pen.blue;
    pen.red = 0.5f;
    pen.green = 0.5f;
    pen.blue = 0.5f;
}

// --- Snapshots ---

// The system's text for an errno value, as strerror gives it.
std::string reasonOf(int error)
{
    return std::generic_category().message(error);
}

// The line that says that the snapshot filename was not saved, and why.
std::string notSaved(const std::string& filename, const std::string& reason)
{
    return "Could not save " + filename + ": " + reason;
}

// Saves the captured image as a TIFF file, whole or not at all, never over an existing file: when
// the name is taken, under the next free one. Returns the line that tells how it went: none when
// the image was saved under filename, "Saved as" the name taken, or why it could not be saved.
std::string saveSnapshot(const std::string& filename)
{
    std::vector<unsigned char> content;
    std::string reason;
    if (!encodeTiff(content, reason))
        return notSaved(filename, reason);
    std::string savedAs;
    // When Renders cannot be made, mkdir's reason is the true one, not that of the open after it.
    const int error =
        mkdir(kRendersDir, 0777) != 0 && errno != EEXIST ? errno : writeNewFile(filename, content, savedAs);
    if (error != 0)
        return notSaved(filename, reasonOf(error));
    return savedAs != filename ? "Saved as " + savedAs : "";
}

}  // namespace

hotArea::hotArea() : width(0), height(0), ID(99999), x(0), z(0)
{
    std::cout << "WARNING: Dont use a default constructor for this class!" << std::endl;
}

hotArea::hotArea(float xx, float zz, float nwidth, float nheight)
{
    static int nID = 0;
    x = xx;
    z = zz;
    width = nwidth;
    height = nheight;
    ID = nID;
    nID = nID + 1;
    std::cout << "made hot area numbered " << ID << std::endl;
}

hotArea::hotArea(float xx, float zz, float nwidth, float nheight, int nuID)
{
    x = xx;
    z = zz;
    width = nwidth;
    height = nheight;
    ID = nuID;
    std::cout << "made special hot area numbered " << ID << std::endl;
}

int hotArea::Check(float cX, float cZ)
{
    if (!inside(*this, cX, cZ))
        return 0;
    drawOutline(*this);
    return 1;
}

void hotArea::Move(float offX, float offY, float offZ)
{
    (void)offY;  // areas lie on the ground plane
    x += offX;
    z += offZ;
}

void initInterface()
{
    pen.red = 0.5f;
    pen.green = 0.5f;
    pen.blue = 0.5f;
    camX = 0;
    camY = 20;
    camZ = 20;
    mY = 0.4f;

    // The models of source/models.txt, in its order: the build writes Models.def from that list.
#define MODEL(record, file) loadModel(record, file);
#include "Models.def"
#undef MODEL

    ilInit();
    iluInit();
    ilutInit();
}

void drawInterface()
{
    drawHand();
    drawLandscape();
    drawBenchRow();
    drawBombPile();
    drawPlunger();
    if (holdingBomb != 0)
        drawCarriedBomb();
    drawPlateStack();
    if (movingPlate != 0)
        drawCarriedPlate();
    drawHeightPole();
    drawHeightBlock();
}

int checkMouseOver(float x, float z)
{
    mouseOverSave = 0;
    int result = 0;
    if (heightPoleArea.Check(x, z) == 1)
        result = 1;
    if (PlateStack.Check(x, z) == 1)
        result = 1;
    if (SaveFolder.Check(x, z) == 1) {
        mouseOverSave = 1;
        result = 1;
    }
    // The other areas are tested only so that they outline themselves.
    for (hotArea* area :
         {&plungerArea, &bombPile, &RedPot, &GreenPot, &BluePot, &WaterPot, &WhitePot, &BlackPot, &BigPlate})
        area->Check(x, z);
    return result;
}

int checkClick(float x, float z, int button)
{
    int result = 0;
    if (button == 1) {
        hotArea* pots[] = {&RedPot, &GreenPot, &BluePot, &WhitePot, &BlackPot};
        for (int code = 1; code <= 5; ++code) {
            if (pots[code - 1]->Check(x, z) != 1)
                continue;
            if (code == 5)
                std::cout << "MOUSE ClICKED BLACK POT\n";
            updatePenColor(code);
            penUP = 0;
            result = 1;
        }
        if (WaterPot.Check(x, z) == 1) {
            washPen();
            penUP = 1;
            result = 1;
        }
        if (plungerArea.Check(x, z) == 1) {
            Explode();
            penUP = 1;
            result = 1;
        }
    } else if (button == 2) {
        // Each grab lifts the pen and sets the mode that its drag and release act on.
        const struct {
            hotArea* area;
            int* mode;
        } grabs[] = {{&heightPoleArea, &changingHeight}, {&PlateStack, &movingPlate}, {&bombPile, &holdingBomb}};
        for (const auto& grab : grabs) {
            if (grab.area->Check(x, z) != 1)
                continue;
            *grab.mode = 1;
            penUP = 1;
            result = 1;
        }
    }
    return result;
}

void updatePenColor(int rgb)
{
    float* channels[] = {&pen.red, &pen.green, &pen.blue};
    if (rgb >= 1 && rgb <= kBuckets)
        for (int c = 0; c < 3; ++c)
            *channels[c] = mixed(*channels[c], kPotSteps[rgb - 1][c]);
    for (float* channel : channels)
        if (*channel < 0)
            *channel = 0;
}

void dropPlate(float xx, float zz)
{
    PlateStack.x = xx;
    PlateStack.z = zz;
}

void makePlate(float xx, float zz)
{
    hotArea newplate(xx, zz, kPlateSize, kPlateSize);
    Plates.push_back(newplate);
}

void writeShot(int dOP)
{
    const std::string filename = snapshotName(savecount, time(nullptr));
    // Once its name is printed, the snapshot is saved before an ending signal can end the program,
    // or reported as not saved should the program end all the same.
    QuitHold hold(notSaved(filename, reasonOf(EINTR)) + "\n");
    std::cout << filename << std::endl;

    // The picture is captured before the swap that shows it: GLX leaves the back buffer undefined
    // after a swap. The key takes the window as it is shown, the chest the snapshot frame.
    if (dOP != 0) {
        drawSaveScene();
        glutDisplayFunc(drawSaveScene);
        glutIdleFunc(drawSaveScene);
        drawSnapshotPicture();
    } else {
        drawSceneAgain();
    }
    std::string failure;
    const bool captured = captureScreen(failure);
    showFrame();
    drawSaveScene();
    const std::string outcome = captured ? saveSnapshot(filename) : notSaved(filename, failure);
    // The file is saved or given up: the quit waits no longer, and should the program end before
    // the line that tells it is printed, the line is written in its place.
    hold.release(outcome.empty() ? "" : outcome + "\n");
    if (!outcome.empty() && printLine(outcome))
        hold.release("");
    glutDisplayFunc(DrawGLScene);
    glutIdleFunc(DrawGLScene);
    savecount = savecount + 1;
    DrawGLScene();
}
