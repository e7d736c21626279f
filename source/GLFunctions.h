// GL state, projection, the two kinds of frame, and the ending of the program.
#ifndef GLFUNCTIONS_H
#define GLFUNCTIONS_H

#include <memory>
#include <string>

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

// The pictures of the two frames, drawn into the back buffer without the swap that shows them, for
// a capture of what is drawn: after a swap GLX leaves the back buffer undefined. showFrame then
// ends the frame as the two above do, so that the GL calls of the whole are theirs.
// The normal frame's picture as the last normal frame showed it: the explosions do not move.
void drawSceneAgain();
// The snapshot frame's picture.
void drawSnapshotPicture();
// Shows the picture drawn: swaps the buffers and leaves lighting disabled.
void showFrame();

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
// standard output first, as much of it as the output takes at once: it never waits for room.
// holdQuit(nullptr) lets the next frame quit again and withdraws the notice.
// NOTE: notice must stay unchanged and alive until it is withdrawn or replaced (QuitHold does that).
void holdQuit(const char* notice);
// Lets the next frame quit again, and puts notice (nullptr for none) in the place of the held one:
// it is still written should the process end before the caller has printed that line itself. Ends
// the naming of a file (namingFile, SnapshotFile.h): the notice now tells how it went.
void releaseQuit(const char* notice);

// holdQuit and releaseQuit for one piece of work, owning the notice's text: the hold and the
// notice end with it on every way out of the scope that holds it. One at a time.
class QuitHold {
public:
    explicit QuitHold(std::string notice);
    ~QuitHold();
    QuitHold(const QuitHold&) = delete;
    QuitHold& operator=(const QuitHold&) = delete;

    // The work is done or given up: as releaseQuit, with notice empty for none.
    void release(std::string notice);

private:
    // The text that the handlers may be writing stays until a new one has taken its place.
    std::unique_ptr<const std::string> notice_;
};

#endif
