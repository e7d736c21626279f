// The GL entry points that the program, GLU (Glu.cpp) and the browser test's flat scene call. Each
// sets the state that GL keeps; a change of anything that a draw depends on records first the
// vertices that wait, with the state as it was.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "Backend.h"

namespace {

using web::backend;

// Sets a state value, recording first what waits when it changes.
template <typename T> void change(T& value, const T& to)
{
    // Returns without flushing when the value is unchanged, so repeating a call with the same
    // value does not cut the batch of waiting vertices. When it does change, the flush comes
    // before the assignment so that what waits is recorded with the old value.
    if (value == to)
        return;
    web::flush();
    value = to;
}

// The array form of change: all count elements are compared first, and a single differing element
// flushes once and then copies the whole array.
template <typename T> void changeArray(T* values, const T* to, size_t count)
{
    if (std::equal(values, values + count, to))
        return;
    web::flush();
    std::copy(to, to + count, values);
}

// A parameter of glMaterialfv, glLightfv or glFogfv: its name, and the count floats that it sets.
struct Parameter {
    GLenum name;
    float* value;
    size_t count;
};

// Sets the parameter named pname, if it is one of parameters, to params.
void setParameter(std::initializer_list<Parameter> parameters, GLenum pname, const GLfloat* params)
{
    // A pname that matches no entry is ignored. The matching entry's count says how many floats
    // are read from params: 4 for colours, 1 for scalars.
    for (const Parameter& parameter : parameters)
        if (parameter.name == pname)
            changeArray(parameter.value, params, parameter.count);
}

void enable(GLenum cap, bool on)
{
    web::GlState& gl = backend().gl;
    // Needs no flush, since normalising happens per vertex as each one is added. Vertices already
    // waiting keep the normals they were given.
    if (cap == GL_NORMALIZE) {
        gl.normalize = on;  // applied to each vertex as it comes
        return;
    }
    // Lights outside the kLights range fall through to the table below. They match nothing there,
    // so they are ignored, as is any other unknown cap.
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + web::kLights) {
        change(gl.lights[cap - GL_LIGHT0].enabled, on);
        return;
    }
    const std::pair<GLenum, bool*> capabilities[] = {
        {GL_LIGHTING, &gl.lighting},    {GL_FOG, &gl.fog},     {GL_LINE_SMOOTH, &gl.lineSmooth},
        {GL_DEPTH_TEST, &gl.depthTest}, {GL_BLEND, &gl.blend}, {GL_CULL_FACE, &gl.cullFace}};
    for (const auto& [name, value] : capabilities)
        if (name == cap)
            change(*value, on);
}

// Called before the current matrix changes.
void matrixChanging()
{
    web::GlState& gl = backend().gl;
    if (gl.matrixMode == GL_PROJECTION)
        web::flush();  // the projection is the shaders'; the modelview has been applied to what waits
    // The normal matrix is marked stale whichever matrix mode is current.
    gl.normalMatrixValid = false;
}

// Multiplies the current matrix by m on the right, as every GL matrix call does.
void multiplyCurrent(const web::Matrix& m)
{
    matrixChanging();
    // The top of the current stack. matrixChanging must run before it is overwritten, so that a
    // projection flush still records with the old matrix.
    web::Matrix& current = backend().gl.currentStack().back();
    current = web::multiply(current, m);
}

}  // namespace

extern "C" {

// --- Primitives ---

void glBegin(GLenum mode)
{
    web::GlState& gl = backend().gl;
    // Vertices gathered since an earlier glBegin that had no glEnd are discarded by this clear.
    gl.insidePrimitive = true;
    gl.primitiveMode = mode;
    gl.primitive.clear();
}

void glEnd()
{
    web::GlState& gl = backend().gl;
    // A glEnd without a glBegin does nothing.
    if (!gl.insidePrimitive)
        return;
    gl.insidePrimitive = false;
    web::addPrimitive(gl.primitiveMode, gl.primitive);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    web::GlState& gl = backend().gl;
    // Vertices outside glBegin/glEnd are dropped. eyeVertex takes the modelview and normal of this
    // moment, so glNormal must come before the glVertex it belongs to.
    if (gl.insidePrimitive)
        gl.primitive.push_back(web::eyeVertex(gl, x, y, z, gl.normal));
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    web::GlState& gl = backend().gl;
    // No flush is needed: the normal is captured into each vertex as it is added.
    gl.normal[0] = x;
    gl.normal[1] = y;
    gl.normal[2] = z;
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue)
{
    web::GlState& gl = backend().gl;
    gl.colour[0] = red;
    gl.colour[1] = green;
    gl.colour[2] = blue;
    // glColor3f always sets alpha to 1.
    gl.colour[3] = 1;
}

// --- State ---

void glEnable(GLenum cap)
{
    enable(cap, true);
}

void glDisable(GLenum cap)
{
    enable(cap, false);
}

void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params)
{
    // Two-sided lighting is off, so the back material is never used.
    if (face == GL_BACK)
        return;
    web::Material& m = backend().gl.material;
    // Both arrays are set, and each one flushes only if it actually changes.
    if (pname == GL_AMBIENT_AND_DIFFUSE) {
        changeArray(m.ambient, params, 4);
        changeArray(m.diffuse, params, 4);
        return;
    }
    setParameter({{GL_AMBIENT, m.ambient, 4},
                  {GL_DIFFUSE, m.diffuse, 4},
                  {GL_SPECULAR, m.specular, 4},
                  {GL_EMISSION, m.emission, 4},
                  {GL_SHININESS, &m.shininess, 1}},
                 pname, params);
}

void glLightfv(GLenum name, GLenum pname, const GLfloat* params)
{
    if (name < GL_LIGHT0 || name >= GL_LIGHT0 + web::kLights)
        return;
    web::GlState& gl = backend().gl;
    web::Light& light = gl.lights[name - GL_LIGHT0];
    if (pname == GL_POSITION) {
        // Kept in eye coordinates, through the modelview matrix of this moment.
        const GLfloat* m = gl.modelview.back().m;
        GLfloat eye[4];
        for (int r = 0; r < 4; ++r)
            eye[r] = m[r] * params[0] + m[4 + r] * params[1] + m[8 + r] * params[2] + m[12 + r] * params[3];
        changeArray(light.position, eye, 4);
        return;
    }
    setParameter({{GL_AMBIENT, light.ambient, 4},
                  {GL_DIFFUSE, light.diffuse, 4},
                  {GL_SPECULAR, light.specular, 4},
                  {GL_CONSTANT_ATTENUATION, &light.attenuation[0], 1},
                  {GL_LINEAR_ATTENUATION, &light.attenuation[1], 1},
                  {GL_QUADRATIC_ATTENUATION, &light.attenuation[2], 1}},
                 pname, params);
}

void glFogfv(GLenum pname, const GLfloat* params)
{
    web::GlState& gl = backend().gl;
    if (pname == GL_FOG_MODE) {
        // The mode arrives as a float, from glFogi's conversion or the caller, and is cast back to
        // an enum.
        change(gl.fogMode, static_cast<GLenum>(params[0]));
        return;
    }
    setParameter({{GL_FOG_DENSITY, &gl.fogDensity, 1},
                  {GL_FOG_START, &gl.fogStart, 1},
                  {GL_FOG_END, &gl.fogEnd, 1},
                  {GL_FOG_COLOR, gl.fogColour, 4}},
                 pname, params);
}

void glFogf(GLenum pname, GLfloat param)
{
    glFogfv(pname, &param);
}

void glFogi(GLenum pname, GLint param)
{
    const GLfloat value = static_cast<GLfloat>(param);
    glFogfv(pname, &value);
}

// Hints have no effect here.
void glHint(GLenum, GLenum) {}

void glShadeModel(GLenum) {}  // smooth: flat shading is not done

void glLineWidth(GLfloat width)
{
    change(backend().gl.lineWidth, width);
}

void glDepthFunc(GLenum func)
{
    change(backend().gl.depthFunc, func);
}

void glBlendFunc(GLenum source, GLenum destination)
{
    web::GlState& gl = backend().gl;
    change(gl.blendSource, source);
    change(gl.blendDestination, destination);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    // Kept in GL's order: x, y, width, height.
    const GLint to[4] = {x, y, width, height};
    changeArray(backend().gl.viewport, to, 4);
}

// --- Clearing ---

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    web::GlState& gl = backend().gl;
    // No flush: the clear colour is only read when glClear records a clear.
    gl.clearColour[0] = red;
    gl.clearColour[1] = green;
    gl.clearColour[2] = blue;
    gl.clearColour[3] = alpha;
}

void glClearDepth(GLclampd depth)
{
    backend().gl.clearDepth = static_cast<GLfloat>(depth);
}

void glClear(GLbitfield mask)
{
    // Flushes first so that vertices drawn before the clear are recorded before it. Mask bits
    // other than colour, depth and stencil are dropped.
    web::flush();
    const web::GlState& gl = backend().gl;
    backend().recorder.clear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT), gl.clearColour,
                             gl.clearDepth);
}

// --- Matrices ---

void glMatrixMode(GLenum mode)
{
    // No flush: the mode only selects which stack later matrix calls change.
    backend().gl.matrixMode = mode;
}

void glLoadIdentity()
{
    matrixChanging();
    backend().gl.currentStack().back() = web::kIdentity;
}

void glMultMatrixf(const GLfloat* m)
{
    web::Matrix matrix{};
    // Copied as 16 floats in GL's column-major order.
    std::memcpy(matrix.m, m, sizeof matrix);
    multiplyCurrent(matrix);
}

void glMultMatrixd(const GLdouble* m)
{
    web::Matrix matrix{};
    for (int i = 0; i < 16; ++i)
        matrix.m[i] = static_cast<GLfloat>(m[i]);
    multiplyCurrent(matrix);
}

void glPushMatrix()
{
    // A push onto a full stack of 32 is ignored. A push does not change the top matrix, so it
    // needs no flush.
    constexpr size_t kMatrixStackDepth = 32;
    std::vector<web::Matrix>& stack = backend().gl.currentStack();
    if (stack.size() < kMatrixStackDepth)
        stack.push_back(stack.back());
}

void glPopMatrix()
{
    std::vector<web::Matrix>& stack = backend().gl.currentStack();
    // A pop that would empty the stack is ignored, so back() is always valid.
    if (stack.size() < 2)
        return;
    matrixChanging();
    stack.pop_back();
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    // Column-major: the translation sits in elements 12 to 14.
    multiplyCurrent({{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}});
}

void glTranslated(GLdouble x, GLdouble y, GLdouble z)
{
    glTranslatef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    multiplyCurrent({{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}});
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    const GLfloat length = std::sqrt(x * x + y * y + z * z);
    // A zero-length axis leaves the matrix unchanged.
    if (length == 0)
        return;
    x /= length;
    y /= length;
    z /= length;
    const double radians = static_cast<double>(angle) * M_PI / 180;
    const GLfloat s = static_cast<GLfloat>(std::sin(radians));
    const GLfloat c = static_cast<GLfloat>(std::cos(radians));
    const GLfloat t = 1 - c;
    // The axis-angle rotation in column-major order. For example, 90 degrees about (0,0,1) gives c
    // 0, s 1 and t 1, so the first column is (0,1,0): the X axis turns onto Y.
    const web::Matrix m = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0,  //
                            t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0,  //
                            t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,  //
                            0, 0, 0, 1}};
    multiplyCurrent(m);
}

}  // extern "C"
