/*
 * Replays a recorded list of GL and GLUT calls into a GLState, so a test can check what was drawn
 * and with what state. Replayer dispatches each call by name onto the state: enabled capabilities,
 * clear colour, lights, fog, the current colour and material, and the two matrix stacks. Each
 * vertex or sphere becomes a Drawn entry with its given point, that point under the current
 * modelview, a copy of the draw state, the swap count and the call's index. Matrices hold 16
 * doubles column after column, entry (r, c) at c * 4 + r, and each product multiplies the top of
 * the stack on the right.
 */
#include "gl_state.h"

#include <GL/glut.h>

#include <cmath>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;

Mat4 identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The matrix whose rows are the given ones (the reference pages write matrices row by row).
Mat4 fromRows(const std::array<Vec4, 4>& rows)
{
    // Row r, column c lands at index c * 4 + r; e.g. a translation's x, row 0 column 3, goes to
    // index 12.
    Mat4 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[static_cast<size_t>(c) * 4 + static_cast<size_t>(r)] =
                rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
    return m;
}

Mat4 multiply(const Mat4& a, const Mat4& b)
{
    Mat4 m{};
    // Entry (r, c) of a times b is the sum over k of a's (r, k) and b's (k, c), in the same
    // column-major layout.
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 4; ++c)
            for (size_t k = 0; k < 4; ++k)
                m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}

Vec4 apply(const Mat4& m, const Vec4& v)
{
    Vec4 out{};
    // Matrix times column vector: out[r] sums m's (r, k) times v[k], with no division by w.
    for (size_t r = 0; r < 4; ++r)
        for (size_t k = 0; k < 4; ++k)
            out[r] += m[k * 4 + r] * v[k];
    return out;
}

Vec3 normalised(const Vec3& v)
{
    // A zero vector gives a length of 0, and the division then gives non-finite components.
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Mat4 translation(double x, double y, double z)
{
    return fromRows({Vec4{1, 0, 0, x}, Vec4{0, 1, 0, y}, Vec4{0, 0, 1, z}, Vec4{0, 0, 0, 1}});
}

Mat4 scaling(double x, double y, double z)
{
    return fromRows({Vec4{x, 0, 0, 0}, Vec4{0, y, 0, 0}, Vec4{0, 0, z, 0}, Vec4{0, 0, 0, 1}});
}

// glRotate: angle degrees counter-clockwise about the axis (x, y, z).
Mat4 rotation(double angle, double ax, double ay, double az)
{
    // The axis is normalised first, so (0, 0, 2) turns the same as (0, 0, 1).
    const Vec3 axis = normalised({ax, ay, az});
    const double x = axis[0], y = axis[1], z = axis[2];
    const double c = std::cos(angle * kPi / 180), s = std::sin(angle * kPi / 180);
    return fromRows({Vec4{x * x * (1 - c) + c, x * y * (1 - c) - z * s, x * z * (1 - c) + y * s, 0},
                     Vec4{y * x * (1 - c) + z * s, y * y * (1 - c) + c, y * z * (1 - c) - x * s, 0},
                     Vec4{x * z * (1 - c) - y * s, y * z * (1 - c) + x * s, z * z * (1 - c) + c, 0}, Vec4{0, 0, 0, 1}});
}

// gluLookAt.
Mat4 lookAt(const std::vector<double>& a)
{
    // a holds the nine gluLookAt arguments: eye at 0 to 2, centre at 3 to 5, up at 6 to 8. f
    // points from the eye to the centre, s is perpendicular to f and up, and u completes the
    // frame. The product applies the translation first, moving the eye to the origin, and then the
    // rotation, which sends f to -z.
    const Vec3 f = normalised({a[3] - a[0], a[4] - a[1], a[5] - a[2]});
    const Vec3 s = normalised(cross(f, normalised({a[6], a[7], a[8]})));
    const Vec3 u = cross(s, f);
    const Mat4 m = fromRows(
        {Vec4{s[0], s[1], s[2], 0}, Vec4{u[0], u[1], u[2], 0}, Vec4{-f[0], -f[1], -f[2], 0}, Vec4{0, 0, 0, 1}});
    return multiply(m, translation(-a[0], -a[1], -a[2]));
}

// gluPerspective.
Mat4 perspective(double fovy, double aspect, double zNear, double zFar)
{
    // f is the cotangent of half of fovy, which is given in degrees; e.g. fovy 90 gives tan(pi /
    // 4) = 1, so f = 1.
    const double f = 1 / std::tan(fovy * kPi / 360);
    return fromRows({Vec4{f / aspect, 0, 0, 0}, Vec4{0, f, 0, 0},
                     Vec4{0, 0, (zFar + zNear) / (zNear - zFar), 2 * zFar * zNear / (zNear - zFar)},
                     Vec4{0, 0, -1, 0}});
}

// The caller must supply at least from + 4 arguments.
Vec4 four(const std::vector<double>& args, size_t from)
{
    return {args[from], args[from + 1], args[from + 2], args[from + 3]};
}

class Replayer {
public:
    explicit Replayer(GLState& state) : s_(state) {}

    // index is the call's position in the list and is stored with each clear and draw. Any name
    // not matched here goes to matrix, which ignores names it does not know.
    void take(const GLCall& call, size_t index)
    {
        const std::vector<double>& a = call.args;
        const std::string& n = call.name;
        if (n == "glEnable")
            s_.enabled.insert(a[0]);
        else if (n == "glDisable")
            s_.enabled.erase(a[0]);
        else if (n == "glClearColor")
            s_.clearColour = four(a, 0);
        else if (n == "glClearDepth")
            s_.clearDepth = a[0];
        else if (n == "glDepthFunc")
            s_.depthFunc = a[0];
        else if (n == "glShadeModel")
            s_.shadeModel = a[0];
        else if (n == "glBlendFunc")
            s_.blendFunc = {a[0], a[1]};
        else if (n == "glViewport")
            s_.viewport = {a[0], a[1], a[2], a[3]};
        else if (n == "glutSetCursor")
            s_.cursor = a[0];
        else if (n == "glColor3f")
            s_.current.colour = {a[0], a[1], a[2], 1};
        else if (n == "glLineWidth")
            s_.current.lineWidth = a[0];
        else if (n == "glMaterialfv")
            material(a);
        else if (n == "glLightfv")
            light(a);
        else if (n == "glFogi" || n == "glFogf")
            fog(a);
        else if (n == "glFogfv" && a[0] == GL_FOG_COLOR)
            s_.fog.colour = four(a, 1);
        else if (n == "glClear")
            s_.clears.push_back({a[0], s_.clearColour, s_.swaps, index});
        else if (n == "glutSwapBuffers")
            ++s_.swaps;
        else if (n == "glBegin")
            begin(a[0]);
        else if (n == "glEnd")
            s_.primitive = -1;
        else if (n == "glVertex3f")
            draw("vertex", {a[0], a[1], a[2]}, index);
        else if (n == "glutSolidSphere")
            draw("sphere", {0, 0, 0}, index);
        else
            matrix(n, a);
    }

private:
    // Every mode other than GL_PROJECTION picks the modelview stack.
    std::vector<Mat4>& stack() { return s_.matrixMode == GL_PROJECTION ? s_.projection : s_.modelview; }

    void matrix(const std::string& n, const std::vector<double>& a)
    {
        // Each product multiplies the top on the right, so the call made last is the first to act
        // on a point.
        const std::map<std::string, std::function<Mat4()>> products = {
            {"glTranslatef", [&a] { return translation(a[0], a[1], a[2]); }},
            {"glScalef", [&a] { return scaling(a[0], a[1], a[2]); }},
            {"glRotatef", [&a] { return rotation(a[0], a[1], a[2], a[3]); }},
            {"gluLookAt", [&a] { return lookAt(a); }},
            {"gluPerspective", [&a] { return perspective(a[0], a[1], a[2], a[3]); }},
        };
        if (n == "glMatrixMode") {
            s_.matrixMode = a[0];
        } else if (n == "glLoadIdentity") {
            stack().back() = identity();
        } else if (n == "glPushMatrix") {
            stack().push_back(stack().back());
        } else if (n == "glPopMatrix") {
            // The bottom matrix is never popped; popping it is recorded as an error and the stack
            // is left as it was.
            if (stack().size() > 1)
                stack().pop_back();
            else
                s_.errors.push_back("glPopMatrix of a stack that holds one matrix");
        } else if (const auto found = products.find(n); found != products.end()) {
            stack().back() = multiply(stack().back(), found->second());
        }
    }

    void material(const std::vector<double>& a)
    {
        // Only the front face with GL_DIFFUSE or GL_AMBIENT_AND_DIFFUSE sets the current material;
        // other faces and parameters are ignored.
        const bool front = a[0] == GL_FRONT || a[0] == GL_FRONT_AND_BACK;
        if (front && (a[1] == GL_AMBIENT_AND_DIFFUSE || a[1] == GL_DIFFUSE))
            s_.current.material = four(a, 2);
    }

    void light(const std::vector<double>& a)
    {
        LightState& light = s_.lights[a[0]];
        const Vec4 value = four(a, 2);
        if (a[1] == GL_AMBIENT)
            light.ambient = value;
        else if (a[1] == GL_DIFFUSE)
            light.diffuse = value;
        else if (a[1] == GL_POSITION)
            light.position = apply(s_.currentModelview(), value);
    }

    void fog(const std::vector<double>& a)
    {
        if (a[0] == GL_FOG_MODE)
            s_.fog.mode = a[1];
        else if (a[0] == GL_FOG_START)
            s_.fog.start = a[1];
        else if (a[0] == GL_FOG_END)
            s_.fog.end = a[1];
        else if (a[0] == GL_FOG_DENSITY)
            s_.fog.density = a[1];
    }

    void begin(double mode)
    {
        // A nested glBegin is recorded as an error, and its mode still replaces the open one.
        if (s_.primitive != -1)
            s_.errors.push_back("glBegin inside glBegin");
        s_.primitive = mode;
    }

    void draw(const std::string& kind, const Vec3& given, size_t index)
    {
        // A copy of the current state, plus the capabilities enabled at this moment, so later
        // calls do not change what is recorded.
        DrawState state = s_.current;
        state.lit = s_.on(GL_LIGHTING);
        state.fogged = s_.on(GL_FOG);
        state.depthTested = s_.on(GL_DEPTH_TEST);
        state.blended = s_.on(GL_BLEND);
        state.smoothLines = s_.on(GL_LINE_SMOOTH);
        // Spheres get a primitive of -1 and the origin as their given point, so their transformed
        // point is where the modelview puts the origin.
        const double primitive = kind == "vertex" ? s_.primitive : -1;
        s_.drawn.push_back(
            {kind, primitive, given, transformPoint(s_.currentModelview(), given), state, s_.swaps, index});
    }

    GLState& s_;
};

}  // namespace

Vec3 transformPoint(const Mat4& m, const Vec3& p)
{
    const Vec4 v = apply(m, {p[0], p[1], p[2], 1});
    // Divides by w; for a modelview made of these products w stays 1.
    return {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
}

// Each stack starts with one identity matrix, which the pop check in matrix relies on.
GLState::GLState() : modelview{identity()}, projection{identity()} {}

std::vector<Drawn> GLState::drawnAt(const Vec3& given) const
{
    std::vector<Drawn> out;
    // The given coordinates are compared exactly, so only a point recorded with the same doubles
    // matches.
    for (const Drawn& d : drawn)
        if (d.given == given)
            out.push_back(d);
    return out;
}

std::vector<Drawn> GLState::drawnOfKind(const std::string& kind) const
{
    std::vector<Drawn> out;
    for (const Drawn& d : drawn)
        if (d.kind == kind)
            out.push_back(d);
    return out;
}

GLState replay(const std::vector<GLCall>& calls, GLState start)
{
    // start is a copy, so the caller's state is left as it was; the replayed copy is returned.
    Replayer replayer(start);
    for (size_t i = 0; i < calls.size(); ++i)
        replayer.take(calls[i], i);
    return start;
}
