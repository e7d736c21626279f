// A scene without lighting, fog, blending or wide lines: the program's models, each in a flat
// colour of its own, seen from the start view's camera. It is built for the desktop and for the
// browser, so that the browser test can see how far two different rasterizers (the desktop's
// llvmpipe and the browser's SwiftShader) draw the same triangles apart, which sets how near the
// page's pictures must come to the desktop program's. Runs in the scene directory; Escape ends it.
#include <GL/glu.h>
#include <GL/glut.h>

#include <cstdlib>
#include <string>

#include "Interface.h"  // where the tools stand

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr unsigned char kEscape = 27;

struct Piece {
    const char* file;
    Place place;
    float colour[3];
};

// Models placed roughly as the program places them, in colours far apart.
const Piece kPieces[] = {
    {"land.obj", {0, 0, 0}, {0.8f, 0.75f, 0.3f}},
    {"trunks.obj", {0, 0, 0}, {0.4f, 0.2f, 0.2f}},
    {"foliage.obj", {0, 0, 0}, {0.3f, 0.8f, 0.3f}},
    {"paintBucket.obj", kBenchStart, {0.6f, 0.6f, 0.65f}},
    {"paintLevel.obj", kBenchStart, {0.9f, 0.1f, 0.1f}},
    {"waterPot.obj", {kBenchStart.x, kBenchStart.y, kBenchStart.z + 5 * kBucketStep}, {0.5f, 0.6f, 0.9f}},
    {"chest.obj", {kBenchStart.x, kBenchStart.y, kBenchStart.z + 5 * kBucketStep + kChestStep}, {0.9f, 0.5f, 0.4f}},
    {"coins.obj", {kBenchStart.x, kBenchStart.y, kBenchStart.z + 5 * kBucketStep + kChestStep}, {1, 1, 0}},
    {"bomb.obj", kBombPile, {0.15f, 0.15f, 0.2f}},
    {"plunger.obj", kPlunger, {1, 0.2f, 0.2f}},
    {"heightPole.obj", kHeightPole, {0.5f, 0.3f, 0.1f}},
    {"modelplate.obj", {-1, kStackPlateY, 1}, {1, 0.6f, 0.5f}},
    {"hand-NORM2.obj", {0, 0.6f, 0}, {0.95f, 0.85f, 0.75f}},
};
constexpr int kPieceCount = sizeof kPieces / sizeof kPieces[0];
OBJFile models[kPieceCount];

void draw()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(0, 20, 20, 0, 0, 0, 0, 1, 0);
    for (int i = 0; i < kPieceCount; ++i) {
        glPushMatrix();
        glTranslatef(kPieces[i].place.x, kPieces[i].place.y, kPieces[i].place.z);
        glColor3f(kPieces[i].colour[0], kPieces[i].colour[1], kPieces[i].colour[2]);
        models[i].DrawObject();
        glPopMatrix();
    }
    glutSwapBuffers();
}

void reshape(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height > 0 ? height : 1), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
}

void key(unsigned char pressed, int, int)
{
    if (pressed == kEscape)
        std::exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(kWidth, kHeight);
    glutInitWindowPosition(0, 0);
    for (int i = 0; i < kPieceCount; ++i) {
        std::string path = kPieces[i].file;
        models[i].LoadInObjectFile(&path[0]);
    }
    glutCreateWindow("flat scene");
    glClearColor(0.2f, 0.2f, 0.3f, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glutDisplayFunc(draw);
    glutIdleFunc(draw);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(key);
    glutMainLoop();
    return 1;
}
