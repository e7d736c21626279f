// The start-up floor of the start-up benchmark: the least a program can do to show pallwick's first
// frame. It links the same libraries and opens the same window, reads the same sixteen models in
// the same order, initialises DevIL as pallwick does, sets the same GL state and draws the same
// first frame, with nothing else: the models are read by a flat reader over a mapped file, and the
// frame is drawn from flat arrays by a single function. startup_bench compares its first frame
// with pallwick's pixel for pixel before it times either.
//
// Runs in the scene directory, as pallwick does, and like pallwick draws until it is ended:
// startup_bench's preloaded library ends it at its first frame.
#include <GL/glu.h>
#include <GL/glut.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <IL/ilut.h>
#include <fcntl.h>     // open
#include <sys/mman.h>  // mmap
#include <sys/stat.h>  // fstat
#include <unistd.h>    // close

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FrameState.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// One corner as it is drawn: its normal, then its vertex.
struct Corner {
    float normal[3];
    float vertex[3];
};
using Model = std::vector<Corner>;

// The models in the order pallwick reads them, named after the program's records.
enum ModelName {
#define MODEL(record, file) record,
#include "Models.def"
#undef MODEL
    kModels
};
constexpr const char* kModelFiles[kModels] = {
#define MODEL(record, file) file,
#include "Models.def"
#undef MODEL
};
Model models[kModels];

// --- The flat reader: the records of the scene's files, "v X Y Z", "vn X Y Z" and
// "f V//N V//N V//N", one to a line; any other line is skipped. ---

const char* skipBlanks(const char* at, const char* end)
{
    while (at != end && (*at == ' ' || *at == '\t'))
        ++at;
    return at;
}

// Three coordinates, rounded as atof's double is to float.
const char* readPoint(const char* at, const char* end, float* point)
{
    for (int i = 0; i < 3; ++i) {
        double value = 0;
        at = std::from_chars(skipBlanks(at, end), end, value).ptr;
        point[i] = static_cast<float>(value);
    }
    return at;
}

[[noreturn]] void unreadable(const char* path)
{
    std::fprintf(stderr, "startup_floor: cannot read %s\n", path);
    std::exit(1);
}

// Every model starts with a degenerate triangle at the origin, as pallwick's records do.
Model readModel(const char* path)
{
    Model model(3, Corner{{0, 0, 0}, {0, 0, 0}});
    const int file = open(path, O_RDONLY);
    struct stat status;
    if (file < 0 || fstat(file, &status) != 0 || status.st_size == 0)
        unreadable(path);
    const size_t size = static_cast<size_t>(status.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
    close(file);
    if (mapped == MAP_FAILED) {
        std::perror(path);
        std::exit(1);
    }
    std::vector<float> vertices, normals;  // x, y, z of each record
    const char* at = static_cast<const char*>(mapped);
    const char* const end = at + size;
    while (at != end) {
        if (at[0] == 'v' && at + 1 != end && at[1] == ' ') {
            float point[3];
            at = readPoint(at + 2, end, point);
            vertices.insert(vertices.end(), point, point + 3);
        } else if (at[0] == 'v' && end - at > 2 && at[1] == 'n' && at[2] == ' ') {
            float point[3];
            at = readPoint(at + 3, end, point);
            normals.insert(normals.end(), point, point + 3);
        } else if (at[0] == 'f' && at + 1 != end && at[1] == ' ') {
            ++at;
            for (int i = 0; i < 3; ++i) {
                size_t vertex = 0, normal = 0;
                at = std::from_chars(skipBlanks(at, end), end, vertex).ptr;
                if (end - at < 2 || at[0] != '/' || at[1] != '/')
                    unreadable(path);
                at = std::from_chars(at + 2, end, normal).ptr;
                if (vertex == 0 || 3 * vertex > vertices.size() || normal == 0 || 3 * normal > normals.size())
                    unreadable(path);
                Corner corner;
                for (int c = 0; c < 3; ++c) {
                    corner.normal[c] = normals[3 * (normal - 1) + c];
                    corner.vertex[c] = vertices[3 * (vertex - 1) + c];
                }
                model.push_back(corner);
            }
        }
        while (at != end && *at++ != '\n') {}
    }
    munmap(mapped, size);
    return model;
}

// --- The first frame ---

const GLfloat kDirt[] = {0.9f, 0.9f, 0.4f, 1};
const GLfloat kTrunk[] = {0.4f, 0.2f, 0.2f, 1};
const GLfloat kLeaf[] = {0.6f, 0.8f, 0.3f, 1};
const GLfloat kDeepWater[] = {0, 0, 0, 1};
const GLfloat kWater3[] = {0.3f, 0.4f, 0.5f, 0.9f};
const GLfloat kWater2[] = {0.5f, 0.7f, 0.95f, 0.7f};
const GLfloat kBucket[] = {0.5f, 0.5f, 0.5f, 1};
const GLfloat kPaints[5][4] = {
    {1, 0, 0, 0.8f}, {0, 1, 0, 0.8f}, {0, 0, 1, 0.8f}, {0.9f, 0.9f, 0.9f, 0.8f}, {0, 0, 0, 0.8f}};
const GLfloat kGlass[] = {0.8f, 0.8f, 0.9f, 0.4f};
const GLfloat kPotWater[] = {0.8f, 0.8f, 0.8f, 0.8f};
const GLfloat kPlateColour[] = {0.9f, 0.5f, 0.4f, 1};
const GLfloat kGold[] = {1, 1, 0, 1};
const GLfloat kBombColour[] = {0.2f, 0.2f, 0.2f, 1};
const GLfloat kPlungerColour[] = {1, 0.2f, 0.2f, 1};
const GLfloat kHandColour[] = {0.85f, 0.75f, 0.65f, 1};
constexpr float kHandY = 0.4f + 0.2f;  // the start height of the hand, and its lift

void drawModel(ModelName name, const GLfloat* colour)
{
    if (colour != nullptr)
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
    glBegin(GL_TRIANGLES);
    for (const Corner& corner : models[name]) {
        glNormal3fv(corner.normal);
        glVertex3fv(corner.vertex);
    }
    glEnd();
}

void drawModelAt(ModelName name, const GLfloat* colour, float x, float y, float z)
{
    glPushMatrix();
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
    glTranslatef(x, y, z);
    drawModel(name, nullptr);
    glPopMatrix();
}

// A square of the ground and water layers; it keeps the last normal sent.
void drawPlane(const GLfloat* colour, float y)
{
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
    glBegin(GL_QUADS);
    glVertex3f(100, y, 100);
    glVertex3f(-100, y, 100);
    glVertex3f(-100, y, -100);
    glVertex3f(100, y, -100);
    glEnd();
}

void drawFirstFrame()
{
    setNormalFrameState(0, 20, 20);  // the start view

    // The hand at the origin, turned with the start view.
    glPushMatrix();
    glTranslatef(0, kHandY, 0);
    glRotatef(-90.0f, 0, 1, 0);
    glColor3f(0.95f, 0.85f, 0.75f);
    drawModel(hand, kHandColour);
    glPopMatrix();

    glColor3f(0.9f, 0.9f, 1.0f);
    drawModel(land, kDirt);
    drawModel(treetrunk, kTrunk);
    drawModel(treeleaves, kLeaf);
    drawPlane(kDeepWater, -9);
    drawPlane(kWater3, -8.5f);
    drawPlane(kWater2, -8);

    // The bench row along +Z: buckets, their paint, the water pot, the chest.
    glPushMatrix();
    glTranslatef(-11, 0.8f, -8);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, kBucket);
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            glTranslatef(0, 0, 3);
        drawModel(paintBucket, nullptr);
    }
    glTranslatef(0, 0, -12);
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            glTranslatef(0, 0, 3);
        drawModel(paintLevel, kPaints[i]);
    }
    glTranslatef(0, 0, 3);
    drawModel(waterPot, kGlass);
    drawModel(waterBlob, kPotWater);
    glTranslatef(0, 0, 4);
    drawModel(saveFolder, kPlateColour);
    drawModel(coins, kGold);
    glPopMatrix();

    drawModelAt(bomb, kBombColour, 14, 0, 5);
    drawModelAt(plunger, kPlungerColour, 14, 0, 3);
    glPushMatrix();
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, kPlateColour);
    glTranslatef(-1, 0.4f, 1);
    glScalef(0.5f, 1, 0.5f);
    drawModel(modelPlate, nullptr);
    glPopMatrix();
    drawModelAt(heightPole, kTrunk, 4, 0.2f, 0);
    drawModelAt(heightBlock, kPlateColour, 4, kHandY, 0);

    glutSwapBuffers();
}

void setProjection(int width, int height)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<GLdouble>(width) / height, 0.1f, 100.0);
    glMatrixMode(GL_MODELVIEW);
}

void reshape(int width, int height)
{
    glViewport(0, 0, width, height);
    setProjection(width, height);
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(kWidth, kHeight);
    glutInitWindowPosition(0, 0);

    for (int i = 0; i < kModels; ++i)
        models[i] = readModel(kModelFiles[i]);
    ilInit();
    iluInit();
    ilutInit();

    glutCreateWindow("Wisp");
    glutDisplayFunc(drawFirstFrame);
    glutIdleFunc(drawFirstFrame);
    glutReshapeFunc(reshape);

    glClearColor(0.2f, 0.2f, 0.3f, 0.0f);
    glClearDepth(1.0);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    setProjection(kWidth, kHeight);
    glutSetCursor(GLUT_CURSOR_NONE);

    glutMainLoop();
    return 1;
}
