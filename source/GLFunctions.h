// GL state, projection and the two kinds of frame.
#ifndef GLFUNCTIONS_H
#define GLFUNCTIONS_H

#include <csignal>

// 1 once an ending signal has come; the next normal frame then quits as Escape does. The only
// thing the signal handlers touch.
extern volatile std::sig_atomic_t quitRequested;

void InitGL(int Width, int Height);
// The colour, red, green, blue and alpha, that InitGL sets and every normal frame is cleared to.
// NOTE: whatever clears to another colour (the snapshot frame, a bomb's flash) sets this one back.
constexpr float kSceneClearColour[4] = {0.2f, 0.2f, 0.3f, 0.0f};
// Sets the viewport and projection for the new size and records it for the pointer mapping.
void ReSizeGLScene(int Width, int Height);
// The normal frame: whole scene, one explosion step, buffer swap. Quits first if asked to.
void DrawGLScene();
// The snapshot frame: shapes and explosions only, on light grey.
void drawSaveScene();
// Ends the program as Escape does: destroys the window, then exits with status 0, which runs the
// exit handlers.
void quitProgram();

#endif
