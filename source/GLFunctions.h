// GL state, projection and the two kinds of frame.
#ifndef GLFUNCTIONS_H
#define GLFUNCTIONS_H

void InitGL(int Width, int Height);
void ReSizeGLScene(int Width, int Height);
// The normal frame: whole scene, one explosion step, buffer swap.
void DrawGLScene();
// The snapshot frame: shapes and explosions only, on light grey.
void drawSaveScene();

#endif
