// The fixed-function state that the program sets through its GL calls, kept as GL 1.x keeps it,
// with the matrix stacks; and what a draw takes from it: its vertices in eye coordinates and its
// DrawState. No WebGL here.
#ifndef STATE_H
#define STATE_H

#include <GL/gl.h>

#include <vector>

#include "Record.h"

namespace web {

// Column-major, as GL keeps its matrices.
struct Matrix {
    float m[16];
};

constexpr Matrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

struct Light {
    bool enabled = false;
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {0, 0, 0, 1};   // light 0: (1, 1, 1, 1)
    float specular[4] = {0, 0, 0, 1};  // light 0: (1, 1, 1, 1)
    float position[4] = {0, 0, 1, 0};  // eye coordinates
    float attenuation[3] = {1, 0, 0};  // constant, linear, quadratic
};

struct Material {
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    float specular[4] = {0, 0, 0, 1};
    float emission[4] = {0, 0, 0, 1};
    float shininess = 0;
};

// How many device pixels of the canvas one pixel of the window spans, across and down: the
// device pixel ratio.
struct Scale {
    float x = 1;
    float y = 1;
};

// GL's state, with GL's initial values.
struct GlState {
    GlState();

    // Matrices.
    GLenum matrixMode = GL_MODELVIEW;
    std::vector<Matrix> modelview{kIdentity};  // a stack, the current matrix last
    std::vector<Matrix> projection{kIdentity};
    float normalMatrix[9] = {};  // inverse transpose of the modelview's upper 3 by 3, while normalMatrixValid
    bool normalMatrixValid = false;

    // Current vertex values.
    float colour[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};

    // Lighting.
    bool lighting = false;
    bool normalize = false;
    Light lights[kLights];
    Material material;
    float sceneAmbient[4] = {0.2f, 0.2f, 0.2f, 1};

    // Fog.
    bool fog = false;
    GLenum fogMode = GL_EXP;
    float fogDensity = 1;
    float fogStart = 0;
    float fogEnd = 1;
    float fogColour[4] = {0, 0, 0, 0};

    // Lines.
    bool lineSmooth = false;
    float lineWidth = 1;  // the window's pixels

    // Fragment operations and clearing.
    bool depthTest = false;
    bool blend = false;
    bool cullFace = false;
    GLenum depthFunc = GL_LESS;
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    GLint viewport[4] = {0, 0, 0, 0};  // the window's pixels
    float clearColour[4] = {0, 0, 0, 0};
    float clearDepth = 1;

    // glBegin to glEnd.
    bool insidePrimitive = false;
    GLenum primitiveMode = GL_TRIANGLES;
    std::vector<Vertex> primitive;

    // The stack that the matrix mode chooses.
    std::vector<Matrix>& currentStack() { return matrixMode == GL_PROJECTION ? projection : modelview; }
};

// a times b.
Matrix multiply(const Matrix& a, const Matrix& b);

// The vertex at (x, y, z) in object coordinates, with objectNormal and the current colour, in eye
// coordinates: through the modelview matrix, and its normal through the normal matrix (normalised
// if GL_NORMALIZE is on).
Vertex eyeVertex(GlState& gl, float x, float y, float z, const float* objectNormal);

// The viewport in the canvas's device pixels.
void deviceViewport(const GlState& gl, Scale scale, int32_t device[4]);

// The state of a draw made now. The lights' products with the material are formed here, once
// per change, as fixed-function GL forms them.
DrawState drawState(const GlState& gl, Scale scale);

}  // namespace web

#endif
