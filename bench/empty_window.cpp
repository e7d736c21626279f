// The start-up benchmark's empty window: a freeglut program that opens the program's window, with
// the same size, place, title and display mode, and swaps its buffers once.
#include <GL/glut.h>

#include <cstdlib>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

void swapOnce()
{
    glutSwapBuffers();
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(kWidth, kHeight);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("Wisp");
    glutDisplayFunc(swapOnce);
    glutMainLoop();
    return 1;
}
