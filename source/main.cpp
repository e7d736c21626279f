#include <GL/glut.h>
#include <unistd.h>

#include <cstdlib>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Globals.h"
#include "Input.h"
#include "Interface.h"
#include "uObject.h"

int window = 0;
int toggledrawInterface = 1;

namespace {
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr unsigned char kEscape = 27;
}  // namespace

void keyPressed(unsigned char key, int x, int y)
{
    (void)x;
    (void)y;
    usleep(100);
    if (key == kEscape) {
        glutDestroyWindow(window);
        exit(0);
    }
    if (key == 's')
        writeShot(0);
}

int main(int argc, char** argv)
{
    atexit(wipeSlate);
    atexit(objectCleanUp);
    atexit(explosionCleanUp);

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(kWidth, kHeight);
    glutInitWindowPosition(0, 0);

    initInterface();

    window = glutCreateWindow("Wisp");

    void (*frame)() = toggledrawInterface != 0 ? DrawGLScene : drawSaveScene;
    glutDisplayFunc(frame);
    glutIdleFunc(frame);
    glutReshapeFunc(ReSizeGLScene);
    glutKeyboardFunc(keyPressed);
    glutPassiveMotionFunc(PassiveMotion);
    glutMotionFunc(ClickedMotion);
    glutMouseFunc(ButtonClick);

    InitGL(kWidth, kHeight);

    glutMainLoop();
    return 1;
}
