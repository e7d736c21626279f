// Frame rate of a heavy scene: the program's own frame, DrawGLScene, against a reference renderer
// that draws the same geometry in the same GL state from client-side vertex arrays
// (glVertexPointer, glDrawArrays) built once.
//
//   frame_bench [scene directory] [frames per measurement]
//
// Needs an X display (bench/run.sh starts Xvfb). The figures go to standard error; standard
// output carries the program's own lines (model loading, particle steps), which bench/run.sh
// sends to a log file.
#include <GL/freeglut.h>  // glutMainLoopEvent, to let the new window be mapped
#include <stdlib.h>       // mkdtemp
#include <unistd.h>       // chdir

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Explosions.h"
#include "FrameState.h"
#include "GLFunctions.h"
#include "Globals.h"
#include "Interface.h"
#include "uObject.h"

// Defined by the program's entry point, which this benchmark replaces.
int window = 0;
int toggledrawInterface = 1;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kModelFiles = 16;
constexpr int kPointsPerShape = 300;
constexpr int kHeavyShapes = 200;
constexpr int kShapeCounts[] = {50, 200, 800};
constexpr int kBombs = 50;
constexpr float kBombHeight = 0.4f;    // the hand's height at start, where bombs are put down
constexpr float kBombRadius = 5.0f;    // as the right-button release gives
constexpr int kMaxFlightFrames = 300;  // frames the bursts may fly before the timing starts
constexpr int kDefaultFrames = 30;
constexpr int kRounds = 3;  // ours and the reference take turns; the best round of each counts
constexpr unsigned kSceneSeed = 7;

// The same GL constants as the program's frame, for the reference renderer.
constexpr float kPlaneExtent = 100;
constexpr GLfloat kShapeAlpha = 0.8f;
constexpr GLfloat kShapeLineWidth = 10.0f;
constexpr float kParticleRadius = 0.2f;

// A value from 0 to 1 out of a generator whose sequence the standard fixes.
float unit(std::minstd_rand& random)
{
    return static_cast<float>(random() % 10000) / 10000.0f;
}

// ---------------------------------------------------------------------------------------------
// Scene

// Copies the model files into a fresh directory with an empty Renders, and returns it.
fs::path copyScene(const fs::path& from, int& models)
{
    std::string name = (fs::temp_directory_path() / "pallwick-frame-bench-XXXXXX").string();
    if (mkdtemp(&name[0]) == nullptr)
        return {};
    const fs::path to = name;
    models = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error))
        if (entry.path().extension() == ".obj" && fs::copy_file(entry.path(), to / entry.path().filename(), error))
            ++models;
    fs::create_directory(to / "Renders", error);
    return to;
}

// A loop as a hand would draw it: samples around a wobbly ellipse at one height, in the order
// the motion events would capture them.
pointListNode* makeStroke(std::minstd_rand& random)
{
    const float centreX = -10 + 20 * unit(random);
    const float centreZ = -8 + 16 * unit(random);
    const float y = 0.4f + 3.6f * unit(random);
    const float radiusX = 0.5f + 2.5f * unit(random);
    const float radiusZ = 0.5f + 2.5f * unit(random);
    const float turns = 1 + unit(random);
    const float wobble = 0.2f * unit(random);
    pointListNode* stroke = nullptr;
    pointListNode* tail = nullptr;
    for (int i = 0; i < kPointsPerShape; ++i) {
        const float t = 6.2831853f * turns * static_cast<float>(i) / (kPointsPerShape - 1);
        const float r = 1 + wobble * std::sin(7 * t);
        pointListNode* point =
            makepointList(centreX + radiusX * r * std::cos(t), y, centreZ + radiusZ * r * std::sin(t));
        if (stroke == nullptr)
            stroke = point;
        else
            tail->next = point;
        tail = point;
    }
    return stroke;
}

// Shapes made into objectList as a release of the left button makes them, each in a pen colour of
// its own.
void makeShapes(int count, std::minstd_rand& random)
{
    objectList.clear();
    for (int i = 0; i < count; ++i) {
        pen.red = unit(random);
        pen.green = unit(random);
        pen.blue = unit(random);
        pointListNode* stroke = makeStroke(random);
        makeShape(stroke);
        destroypointList(stroke);
    }
}

// The shapes made past those that objectList shows, the last one first.
std::vector<uObject> setAside;

// Makes objectList show the first count of the shapes made, setting the others aside in order.
void showShapes(size_t count)
{
    while (objectList.size() > count) {
        setAside.push_back(std::move(objectList.back()));
        objectList.pop_back();
    }
    while (objectList.size() < count && !setAside.empty()) {
        objectList.push_back(std::move(setAside.back()));
        setAside.pop_back();
    }
}

// Bombs put down over the landscape as a release of the right button does, then set off.
void placeAndExplode(std::minstd_rand& random)
{
    for (int i = 0; i < kBombs; ++i) {
        const float x = -10 + 20 * unit(random);
        const float z = -8 + 16 * unit(random);
        makeNewExplosion(x, kBombHeight, z, 20, unit(random), unit(random), unit(random), kBombRadius);
    }
    Explode();
}

int flyingExplosions()
{
    return static_cast<int>(
        std::count_if(Explosions.begin(), Explosions.end(), [](const Explosion& e) { return e.isUpdating != 0; }));
}

// ---------------------------------------------------------------------------------------------
// Reference renderer

struct Arrays {
    std::vector<GLfloat> vertices;      // x, y, z per vertex
    std::vector<GLfloat> normals;       // one normal per vertex
    GLfloat lastNormal[3] = {0, 0, 0};  // the current normal that immediate mode leaves behind

    GLsizei count() const { return static_cast<GLsizei>(vertices.size() / 3); }
    void add(float x, float y, float z, float nx, float ny, float nz)
    {
        vertices.insert(vertices.end(), {x, y, z});
        normals.insert(normals.end(), {nx, ny, nz});
        lastNormal[0] = nx;
        lastNormal[1] = ny;
        lastNormal[2] = nz;
    }
};

// A model's corners and normals, walked in step as OBJFile::DrawObject walks them.
Arrays modelArrays(const OBJFile& model)
{
    Arrays arrays;
    float normal[3] = {0, 0, 0};
    const pointListNode* n = model.normals;
    for (const pointListNode* c = model.faces; c != nullptr; c = c->next) {
        if (n != nullptr) {
            normal[0] = n->x;
            normal[1] = n->y;
            normal[2] = n->z;
            n = n->next;
        }
        arrays.add(c->x, c->y, c->z, normal[0], normal[1], normal[2]);
    }
    return arrays;
}

// The coarse particle sphere as GLUT builds it for 2 slices and 2 stacks: poles on the Z axis and
// a ring of two points on the X axis, so two flat triangles around each pole.
void addParticle(Arrays& arrays, float x, float y, float z)
{
    const float r = kParticleRadius;
    const float ring[2][3] = {{r, 0, 0}, {-r, 0, 0}};
    for (int pole = -1; pole <= 1; pole += 2)
        for (int i = 0; i < 2; ++i) {
            const float* a = ring[i];
            const float* b = ring[1 - i];
            arrays.add(x, y, z + static_cast<float>(pole) * r, 0, 0, static_cast<float>(pole));
            arrays.add(x + a[0], y + a[1], z + a[2], a[0] / r, a[1] / r, a[2] / r);
            arrays.add(x + b[0], y + b[1], z + b[2], b[0] / r, b[1] / r, b[2] / r);
        }
}

struct Reference {
    Arrays hand, land, treetrunk, treeleaves, paintBucket, paintLevel, waterPot, waterBlob, saveFolder, coins, bomb,
        plunger, modelPlate, heightPole, heightBlock;
    Arrays planes;                     // the three ground and water quads, 4 vertices each
    std::vector<GLfloat> shapePoints;  // every shape's points, one after the other
    std::vector<GLint> shapeFirst;     // where each shape starts in shapePoints
    std::vector<GLsizei> shapeCount;
    std::vector<Arrays> particles;  // per explosion, all its particles' spheres
};

Reference reference;

void buildModels()
{
    reference.hand = modelArrays(hand);
    reference.land = modelArrays(land);
    reference.treetrunk = modelArrays(treetrunk);
    reference.treeleaves = modelArrays(treeleaves);
    reference.paintBucket = modelArrays(paintBucket);
    reference.paintLevel = modelArrays(paintLevel);
    reference.waterPot = modelArrays(waterPot);
    reference.waterBlob = modelArrays(waterBlob);
    reference.saveFolder = modelArrays(saveFolder);
    reference.coins = modelArrays(coins);
    reference.bomb = modelArrays(bomb);
    reference.plunger = modelArrays(plunger);
    reference.modelPlate = modelArrays(modelPlate);
    reference.heightPole = modelArrays(heightPole);
    reference.heightBlock = modelArrays(heightBlock);
    const float* n = reference.treeleaves.lastNormal;  // the planes are lit with the foliage's last normal
    for (float y : {-9.0f, -8.5f, -8.0f}) {
        reference.planes.add(kPlaneExtent, y, kPlaneExtent, n[0], n[1], n[2]);
        reference.planes.add(-kPlaneExtent, y, kPlaneExtent, n[0], n[1], n[2]);
        reference.planes.add(-kPlaneExtent, y, -kPlaneExtent, n[0], n[1], n[2]);
        reference.planes.add(kPlaneExtent, y, -kPlaneExtent, n[0], n[1], n[2]);
    }
}

void buildShapes()
{
    reference.shapePoints.clear();
    reference.shapeFirst.clear();
    reference.shapeCount.clear();
    for (const uObject& shape : objectList) {
        reference.shapeFirst.push_back(static_cast<GLint>(reference.shapePoints.size() / 3));
        GLsizei count = 0;
        for (const pointListNode* p = shape.coords; p != nullptr; p = p->next, ++count)
            reference.shapePoints.insert(reference.shapePoints.end(), {p->x, p->y, p->z});
        reference.shapeCount.push_back(count);
    }
}

void buildParticles()
{
    reference.particles.clear();
    for (const Explosion& explosion : Explosions) {
        Arrays arrays;
        for (const pointListNode* p = explosion.particles; p != nullptr; p = p->next)
            addParticle(arrays, p->x, p->y, p->z);
        reference.particles.push_back(std::move(arrays));
    }
}

void material(const GLfloat* colour)
{
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
}

void draw(const Arrays& arrays, GLenum mode = GL_TRIANGLES)
{
    glVertexPointer(3, GL_FLOAT, 0, arrays.vertices.data());
    glNormalPointer(GL_FLOAT, 0, arrays.normals.data());
    glDrawArrays(mode, 0, arrays.count());
}

// arrays in colour at place, as a group of its own.
void drawAt(const Arrays& arrays, const GLfloat* colour, const Place& place)
{
    glPushMatrix();
    material(colour);
    glTranslatef(place.x, place.y, place.z);
    draw(arrays);
    glPopMatrix();
}

// The workbench, as drawInterface draws it with the pen up and nothing carried, on the same
// furniture.
void referenceInterface()
{
    const Reference& r = reference;
    glPushMatrix();
    glTranslatef(mX, mY + kHandLift, mZ);
    glRotatef(AngleOfRotation, 0, 1, 0);
    glColor3f(0.95f, 0.85f, 0.75f);
    material(handcolor);
    draw(r.hand);
    glPopMatrix();

    glPushMatrix();
    glColor3f(0.9f, 0.9f, 1.0f);
    material(DIRT);
    draw(r.land);
    material(TRUNK);
    draw(r.treetrunk);
    material(LEAF);
    draw(r.treeleaves);
    glVertexPointer(3, GL_FLOAT, 0, r.planes.vertices.data());
    glNormalPointer(GL_FLOAT, 0, r.planes.normals.data());
    const float* planeColours[] = {BLACK2, WATER3, WATER2};
    for (int i = 0; i < 3; ++i) {
        material(planeColours[i]);
        glDrawArrays(GL_QUADS, 4 * i, 4);
    }
    glPopMatrix();

    // The bench row: the buckets, back to the first for their paint, the water pot, the chest.
    const float* paints[] = {RED, GREEN, BLUE, WHITE, BLACK};
    glPushMatrix();
    glTranslatef(kBenchStart.x, kBenchStart.y, kBenchStart.z);
    material(bucket);
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            glTranslatef(0, 0, kBucketStep);
        draw(r.paintBucket);
    }
    glTranslatef(0, 0, -4 * kBucketStep);
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            glTranslatef(0, 0, kBucketStep);
        material(paints[i]);
        draw(r.paintLevel);
    }
    glTranslatef(0, 0, kBucketStep);
    material(GLASS);
    draw(r.waterPot);
    material(WATER);
    draw(r.waterBlob);
    glTranslatef(0, 0, kChestStep);
    material(PLATE);
    draw(r.saveFolder);
    material(GOLD);
    draw(r.coins);
    glPopMatrix();

    drawAt(r.bomb, BOMB, kBombPile);
    drawAt(r.plunger, VRED, kPlunger);

    glPushMatrix();
    material(PLATE);
    glTranslatef(PlateStack.x + 1, kStackPlateY, PlateStack.z + 1);
    glScalef(0.5f, 1, 0.5f);
    draw(r.modelPlate);
    glPopMatrix();

    drawAt(r.heightPole, TRUNK, kHeightPole);
    drawAt(r.heightBlock, PLATE, {kHeightPole.x, mY + kHandLift, kHeightPole.z});
}

// The same frame as DrawGLScene, step for step, with every primitive from a vertex array.
void referenceFrame()
{
    setNormalFrameState(camX, camY, camZ);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    referenceInterface();

    // The shapes are lit with the normal that the last model left current.
    glDisableClientState(GL_NORMAL_ARRAY);
    glNormal3fv(reference.heightBlock.lastNormal);
    glPushMatrix();
    glVertexPointer(3, GL_FLOAT, 0, reference.shapePoints.data());
    for (size_t i = 0; i < objectList.size(); ++i) {
        const uObject& shape = objectList[i];
        const GLfloat colour[4] = {shape.color[0], shape.color[1], shape.color[2], kShapeAlpha};
        glLineWidth(kShapeLineWidth);
        material(colour);
        glDrawArrays(GL_LINE_STRIP, reference.shapeFirst[i], reference.shapeCount[i]);
        glLineWidth(1.0f);
    }
    glPopMatrix();

    glEnableClientState(GL_NORMAL_ARRAY);
    glPushMatrix();
    for (size_t i = 0; i < Explosions.size(); ++i) {
        const Explosion& explosion = Explosions[i];
        const GLfloat colour[4] = {explosion.color[0], explosion.color[1], explosion.color[2], 1.0f};
        material(colour);
        if (explosion.exploded == 0) {
            glPushMatrix();
            glTranslatef(explosion.centreX, explosion.centreY, explosion.centreZ);
            draw(reference.bomb);
            glPopMatrix();
        }
        draw(reference.particles[i]);
    }
    glPopMatrix();
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);

    glutSwapBuffers();
    glDisable(GL_LIGHTING);
}

// ---------------------------------------------------------------------------------------------
// Timing

double millisecondsPerFrame(void (*frame)(), int frames)
{
    frame();
    glFinish();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; ++i)
        frame();
    glFinish();
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    return elapsed.count() / frames;
}

// The frame just drawn, as the back buffer still holds it after the swap.
std::vector<unsigned char> grabFrame()
{
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Share of pixels, in percent, where the two renderers' frames differ by more than a rounding step.
double differingPixels()
{
    DrawGLScene();
    const std::vector<unsigned char> ours = grabFrame();
    referenceFrame();
    const std::vector<unsigned char> ref = grabFrame();
    constexpr int kTolerance = 2;
    long differing = 0;
    for (size_t i = 0; i < ours.size(); i += 3)
        if (std::abs(ours[i] - ref[i]) > kTolerance || std::abs(ours[i + 1] - ref[i + 1]) > kTolerance ||
            std::abs(ours[i + 2] - ref[i + 2]) > kTolerance)
            ++differing;
    return 100.0 * static_cast<double>(differing) / (static_cast<double>(kWidth) * kHeight);
}

struct Timing {
    double ours;       // ms per frame, DrawGLScene
    double reference;  // ms per frame, referenceFrame
};

// Both renderers in turns, keeping the best round of each: other work on the machine only ever
// adds time, so the fastest round is the one it disturbed least.
Timing measure(int frames)
{
    Timing best{1e30, 1e30};
    for (int round = 0; round < kRounds; ++round) {
        best.ours = std::min(best.ours, millisecondsPerFrame(DrawGLScene, frames));
        best.reference = std::min(best.reference, millisecondsPerFrame(referenceFrame, frames));
    }
    return best;
}

long modelTriangles()
{
    const Reference& r = reference;
    const long once = r.hand.count() + r.land.count() + r.treetrunk.count() + r.treeleaves.count() +
                      r.waterPot.count() + r.waterBlob.count() + r.saveFolder.count() + r.coins.count() +
                      r.bomb.count() + r.plunger.count() + r.modelPlate.count() + r.heightPole.count() +
                      r.heightBlock.count();
    return (once + 5L * r.paintBucket.count() + 5L * r.paintLevel.count()) / 3;
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    const fs::path sceneDir = argc > 1 ? fs::path(argv[1]) : fs::path(PALLWICK_SCENE_DIR);
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultFrames;

    int models = 0;
    const fs::path workDir = copyScene(sceneDir, models);
    if (workDir.empty() || chdir(workDir.c_str()) != 0) {
        std::fprintf(stderr, "cannot make a working copy of %s\n", sceneDir.c_str());
        return 1;
    }

    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(kWidth, kHeight);
    glutInitWindowPosition(0, 0);
    initInterface();
    window = glutCreateWindow("Wisp");
    glutDisplayFunc([] {});
    for (int i = 0; i < 10; ++i)
        glutMainLoopEvent();
    InitGL(kWidth, kHeight);
    ReSizeGLScene(kWidth, kHeight);

    std::minstd_rand random(kSceneSeed);
    makeShapes(*std::max_element(std::begin(kShapeCounts), std::end(kShapeCounts)), random);
    showShapes(kHeavyShapes);
    placeAndExplode(random);
    int flight = 0;
    while (flyingExplosions() > 0 && flight < kMaxFlightFrames) {
        DrawGLScene();
        ++flight;
    }
    glFinish();

    buildModels();
    buildParticles();
    buildShapes();
    long particles = 0;
    for (const Explosion& explosion : Explosions)
        particles += lengthLL(explosion.particles);

    std::fprintf(stderr, "Frame rate, %dx%d under %s\n", kWidth, kHeight,
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::fprintf(stderr, "  scene: %d of %d model files, %ld model triangles per frame; %d bombs, %ld particles",
                 models, kModelFiles, modelTriangles(), kBombs, particles);
    std::fprintf(stderr, " (%d still flying after %d frames)\n", flyingExplosions(), flight);
    std::fprintf(stderr, "  %d frames per measurement, best of %d rounds\n\n", frames, kRounds);

    std::vector<Timing> timings;
    double heavyDiffering = 0;
    for (int count : kShapeCounts) {
        showShapes(static_cast<size_t>(count));
        buildShapes();
        if (count == kHeavyShapes)
            heavyDiffering = differingPixels();
        timings.push_back(measure(frames));
    }

    for (size_t i = 0; i < timings.size(); ++i) {
        if (kShapeCounts[i] != kHeavyShapes)
            continue;
        const Timing& heavy = timings[i];
        std::fprintf(stderr, "Heavy scene: %d shapes of %d points, %d bombs\n", kHeavyShapes, kPointsPerShape, kBombs);
        std::fprintf(stderr, "  %-36s %7.1f fps %9.2f ms/frame\n", "pallwick frame (DrawGLScene)", 1000 / heavy.ours,
                     heavy.ours);
        std::fprintf(stderr, "  %-36s %7.1f fps %9.2f ms/frame\n", "reference (client vertex arrays)",
                     1000 / heavy.reference, heavy.reference);
        std::fprintf(stderr, "  %-36s %7.2f\n", "frame time ratio ours / reference", heavy.ours / heavy.reference);
        std::fprintf(stderr, "  %-36s %7.2f %%\n\n", "pixels that differ between the two", heavyDiffering);
    }

    std::fprintf(stderr, "Frame time by number of shapes (ms/frame)\n");
    std::fprintf(stderr, "  %8s %12s %12s %8s\n", "shapes", "pallwick", "reference", "ratio");
    for (size_t i = 0; i < timings.size(); ++i)
        std::fprintf(stderr, "  %8d %12.2f %12.2f %8.2f\n", kShapeCounts[i], timings[i].ours, timings[i].reference,
                     timings[i].ours / timings[i].reference);

    std::error_code error;
    fs::remove_all(workDir, error);
    // Leave without static destruction: the program's exit handlers are not registered here, and
    // the point lists go with the process.
    std::fflush(nullptr);
    std::_Exit(0);
}
