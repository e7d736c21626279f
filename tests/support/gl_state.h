// What a fixed-function GL would hold and show after the recorded calls: the calls replayed on a
// small model of the GL state (capabilities, matrices, fog, light, clears, swaps) that notes each
// vertex and sphere drawn with the state it was drawn in. Tests then check what a frame does (its
// background, where things land, what is lit or fogged, what one swap shows) rather than which
// calls in which order it makes. The matrices follow the GL and GLU reference pages.
#ifndef GL_STATE_H
#define GL_STATE_H

#include <GL/gl.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "recorder.h"

using Vec3 = std::array<double, 3>;
using Vec4 = std::array<double, 4>;
using Mat4 = std::array<double, 16>;  // column-major, as GL keeps it

// m applied to the point p (w = 1), divided through by the resulting w.
Vec3 transformPoint(const Mat4& m, const Vec3& p);

// A light as set with glLightfv; the position is in eye coordinates, as GL keeps it.
struct LightState {
    Vec4 ambient = {0, 0, 0, 1};
    Vec4 diffuse = {0, 0, 0, 1};
    Vec4 position = {0, 0, 1, 0};
};

struct FogState {
    double mode = GL_EXP;
    double start = 0;
    double end = 1;
    double density = 1;
    Vec4 colour = {0, 0, 0, 0};
};

// The state in which something was drawn.
struct DrawState {
    bool lit = false;     // GL_LIGHTING on
    bool fogged = false;  // GL_FOG on
    bool depthTested = false;
    bool blended = false;
    bool smoothLines = false;
    Vec4 material = {0.8, 0.8, 0.8, 1};  // front ambient and diffuse, as glMaterialfv sets it
    Vec4 colour = {1, 1, 1, 1};          // the current colour, as glColor3f sets it
    double lineWidth = 1;
};

// A vertex (glVertex3f) or a sphere (glutSolidSphere, at the origin of the current matrix).
struct Drawn {
    std::string kind;  // "vertex" or "sphere"
    double primitive;  // the glBegin mode of a vertex; -1 outside glBegin and for a sphere
    Vec3 given;        // the coordinates passed, (0, 0, 0) for a sphere
    Vec3 eye;          // where it lands in eye coordinates: the modelview matrix applied
    DrawState state;
    int swapsBefore;  // buffer swaps before it was drawn: it shows in the frame of that swap
    size_t call;      // its place in the replayed calls
};

// A glClear, with the clear colour it cleared to.
struct Clear {
    double mask;
    Vec4 colour;
    int swapsBefore;
    size_t call;
};

struct GLState {
    std::set<double> enabled;  // capabilities switched on with glEnable
    Vec4 clearColour = {0, 0, 0, 0};
    double clearDepth = 1;
    double depthFunc = GL_LESS;
    double shadeModel = GL_SMOOTH;
    std::array<double, 2> blendFunc = {GL_ONE, GL_ZERO};
    std::array<double, 4> viewport = {0, 0, 0, 0};
    double matrixMode = GL_MODELVIEW;
    std::vector<Mat4> modelview;   // the stack, current matrix last
    std::vector<Mat4> projection;  // the stack, current matrix last
    FogState fog;
    std::map<double, LightState> lights;
    double cursor = -1;  // the last glutSetCursor, -1 before any
    DrawState current;
    double primitive = -1;  // inside glBegin: its mode
    int swaps = 0;
    std::vector<Clear> clears;
    std::vector<Drawn> drawn;
    std::vector<std::string> errors;  // what GL would reject: a pop of a one-matrix stack, a nested glBegin

    GLState();
    bool on(double capability) const { return enabled.count(capability) != 0; }
    const Mat4& currentModelview() const { return modelview.back(); }
    const Mat4& currentProjection() const { return projection.back(); }
    // Everything drawn that was passed the coordinates given, in order.
    std::vector<Drawn> drawnAt(const Vec3& given) const;
    // Everything drawn of the kind given, in order.
    std::vector<Drawn> drawnOfKind(const std::string& kind) const;
};

// The state after calls, replayed from start.
GLState replay(const std::vector<GLCall>& calls, GLState start = GLState());

#endif
