// GL state, projection, the two kinds of frame, and the ending of the program.
#ifndef GLFUNCTIONS_H
#define GLFUNCTIONS_H

void InitGL(int Width, int Height);
// The colour, red, green, blue and alpha, that InitGL sets and every normal frame is cleared to.
// NOTE: whatever clears to another colour (the snapshot frame, a bomb's flash) sets this one back.
constexpr float kSceneClearColour[4] = {0.2f, 0.2f, 0.3f, 0.0f};
// Sets the viewport and projection for the new size and records it for the pointer mapping.
void ReSizeGLScene(int Width, int Height);
// The normal frame: whole scene, one explosion step, buffer swap. Quits first if asked to.
void DrawGLScene();
// The snapshot frame: shapes and explosions only, on light grey. Quits first if asked to.
void drawSaveScene();
// Ends the program as Escape does: destroys the window, then exits with status 0, which runs the
// exit handlers.
void quitProgram();
// Makes SIGTERM, SIGINT and SIGHUP end the program as Escape does, from the next frame. Whatever
// the program is waiting on, it ends within 3 seconds, with status 0, even if the exit handlers
// cannot finish; a second ending signal ends it at once.
void catchEndingSignals();

#endif
