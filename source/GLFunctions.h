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
// cannot finish; a second ending signal ends it at once. A signal that was ignored when the
// program started (nohup, a background job) stays ignored.
void catchEndingSignals();
// Holds off the quit that an ending signal asks for while notice is not null: frames drawn meanwhile
// do not quit, so that work begun (a snapshot) is finished first. Should the process end all the
// same (the 3 seconds are up, or a second signal came), notice, a whole line, is written to
// standard output first. holdQuit(nullptr) lets the next frame quit again.
// NOTE: notice must stay unchanged until the hold ends.
void holdQuit(const char* notice);

#endif
