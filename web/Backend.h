// The state of the web layer's GL, fixed-function OpenGL 1.x over WebGL 1, and what its parts ask
// of each other. Its parts, a file each:
//
//   State.cpp         what the GL calls set (matrices, lights, fog, ...) and what a draw takes from it
//   Record.cpp        the frame's record of clears and draws, and the rule for skipping a frame
//   Primitives.cpp    GL's primitives as triangles and line segments; GLUT's sphere
//   Shaders.cpp       the WebGL programs
//   Replay.cpp        a record carried out with WebGL: the render state, the attributes, the draws
//   FrameBuffers.cpp  the back buffer, the frames waiting to be shown, the capture
//   Backend.cpp       the context and this state
//   Gl.cpp            the GL entry points
//
// A frame is drawn in two steps. The GL calls take each vertex to eye coordinates as it arrives
// and record the frame (Record.h): vertices are collected until some state that the drawing
// depends on changes, and then recorded as one draw with a copy of that state. At the buffer swap,
// or before the back buffer is read, the record is carried out into the back buffer, unless it
// would draw what the back buffer holds already; the back buffer is a texture, shown on the
// canvas one frame per display frame (FixedFunction.h).
//
// All the state is one object, Backend, reached through backend(). The parts without WebGL (State,
// Record) take what they work on as arguments, so that they can be tested on the desktop.
//
// Not done, because the program does none of it: points, flat shading, spot lights, two-sided
// lighting, colour material, textures, display lists, scissors, masks, and the query functions.
#ifndef BACKEND_H
#define BACKEND_H

#include <emscripten/html5.h>
#include <webgl/webgl1.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "FixedFunction.h"
#include "Record.h"
#include "State.h"

namespace web {

// --- Shaders (Shaders.cpp) ---

// Attribute locations, the same in every program.
enum Attribute : GLuint { kPosition, kNormal, kColour, kOther, kCorner };

// A drawing program and its uniforms' locations (-1 where it has no such uniform).
struct Program {
    static constexpr size_t kNoState = static_cast<size_t>(-1);

    GLuint id = 0;
    GLint projection = -1, lighting = -1, sceneColour = -1, lights = -1, lightPosition = -1, lightAmbient = -1,
          lightDiffuse = -1, lightSpecular = -1, lightAttenuation = -1, shininess = -1, fogMode = -1, fog = -1,
          fogColour = -1;
    GLint viewport = -1, halfWidth = -1, smooth = -1;  // lines only
    size_t state = kNoState;  // the record's state that its uniforms were last set from, while a record is carried out
};

struct Programs {
    Program triangles;
    GLuint show = 0;            // draws a frame's texture over the whole canvas
    Program lines;              // id 0 until it is started
    bool framesLinked = false;  // the two that every frame needs have linked: triangles and show
    bool linesLinked = false;   // and the lines' uniforms are located
};

// Starts compiling and linking the programs that every frame needs in the current context.
void startPrograms(Programs& programs);

// Starts linking the lines' program, unless it has been.
void startLinesProgram(Programs& programs);

// Waits for the programs that every frame needs to link, and with lines (or when those failed) for
// the lines' too, the first time each is asked for; then "" when they did, else the driver's logs
// of those it rejected. While the context is lost nothing can be known: "", and the programs are made again
// when it is restored.
std::string finishPrograms(Programs& programs, bool lines);

// --- Frame buffers (FrameBuffers.cpp) ---

// A frame swapped but not shown yet.
struct WaitingFrame {
    GLuint texture;
    uint64_t content;  // its BackBufferContent::id
};

struct FrameBuffers {
    // The canvas: its size in device pixels, which the back buffer and the frames have, and the
    // device pixel ratio.
    int width = 0;
    int height = 0;
    Scale scale;

    // The back buffer, drawn into through its frame buffer, and what it holds.
    GLuint framebuffer = 0;
    GLuint texture = 0;
    GLuint depth = 0;  // depth and stencil
    BackBufferContent content;

    std::deque<WaitingFrame> waiting;  // oldest first
    std::vector<GLuint> spare;         // textures of frames shown, to take again
    uint64_t shown = 0;                // the content that the canvas shows; 0: not known
    GLuint quad = 0;                   // the canvas's corners, to show a frame with
};

// Makes the frame buffers of the canvas's size in a context that has none (new or restored).
void makeFrameBuffers(const WindowSize& size);

// --- Replay (Replay.cpp) ---

// WebGL's fixed state as setRenderState last set it, when it is known.
struct RenderState {
    DrawState set{};
    bool known = false;
};

// Sets all of WebGL's fixed render state that a draw depends on, viewport, depth test, blending and
// culling, from s: what differs from what is set (all of it after forgetRenderState).
void setRenderState(const DrawState& s);

// WebGL's state is as a new context has it: every state is set at the next setRenderState.
void forgetRenderState();

// Points attribute at size floats in the bound vertex buffer, every stride bytes from offset.
void pointAttribute(Attribute attribute, GLint size, GLsizei stride, size_t offset);

// Carries out the frame's record into the back buffer, unless the back buffer holds what it would
// draw, and starts a new record.
void execute();

// --- Primitives (Primitives.cpp) ---

// Adds a finished primitive (glBegin to glEnd) to the record, as triangles or segments.
void addPrimitive(GLenum mode, const std::vector<Vertex>& vertices);

// --- The backend (Backend.cpp) ---

struct Backend {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;  // 0 until openContext
    GlState gl;                                   // what the GL calls set
    Recorder recorder;                            // the frame's record since it was last carried out
    Programs programs;
    GLuint vertexBuffer = 0;  // the record's vertices as it is carried out: its triangles, then its lines
    RenderState applied;
    FrameBuffers frames;
};

Backend& backend();

// Records the vertices collected since the last draw as one draw with the state as it is: called
// before anything in that state changes, and before the frame is cleared or carried out.
void flush();

}  // namespace web

#endif
