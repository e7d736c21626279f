// Fixed-function OpenGL 1.x over WebGL 1, for the calls the program makes.
//
// Vertices are given in immediate mode and taken to eye coordinates here as they arrive (with the
// modelview matrix and its normal matrix of that moment). They are collected until some state
// that the drawing depends on changes, and then recorded as one draw with a copy of that state;
// clears are recorded too. A frame's record is carried out at the buffer swap, or before the back
// buffer is read, through one of two shaders. These light each vertex as fixed-function GL does
// (emission, the scene's ambient light, and every enabled light with its ambient, diffuse and
// specular terms and its attenuation, the colour clamped per vertex and interpolated over the
// primitive), fog each fragment by its eye distance |z| (linear, exp or exp2), and blend and
// depth-test as set.
//
// A record that begins by clearing the colour and depth buffers makes the whole back buffer, so
// when it is the same as the one that made the back buffer's content, carrying it out again would
// give the same pixels: it is skipped. An idle program draws the same frame over and over, and so
// costs the browser's renderer (which may be the processor, as SwiftShader is) next to nothing.
//
// Lines are drawn as triangles facing the camera, so that they are as wide as glLineWidth asks
// (WebGL draws no line wider than one pixel). With GL_LINE_SMOOTH each segment is a rectangle as
// wide as the line plus one pixel, lengthened by half a pixel at each end, whose fragments are
// covered by their distance from its edges, as the desktop's software renderer (Mesa llvmpipe)
// does: the coverage multiplies the alpha, which blending then uses.
//
// The program's viewport and line widths are in the window's pixels, the page's CSS pixels; the
// back buffer has the canvas's device pixels, so they are scaled by the device pixel ratio as they
// are recorded (the smoothing of a line stays a device pixel wide): the picture at a ratio of 2 is
// the one at 1, only sharper. When the browser restores a lost context, the programs, buffers and
// frames are made again in it, and what the back buffer and the canvas were known to hold is
// forgotten.
//
// Not done, because the program does none of it: points, flat shading, spot lights, two-sided
// lighting, colour material, textures, display lists, scissors, masks, and the query functions.
#include "FixedFunction.h"

#include <GL/gl.h>
#include <emscripten/html5.h>
#include <webgl/webgl1.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

namespace {

// --- Constants ---

constexpr int kLights = 8;
constexpr size_t kMatrixStackDepth = 32;
constexpr size_t kMaxWaitingFrames = 8;  // frames swapped in one task, to be shown one per display frame

// Attribute locations, the same in every program.
enum Attribute : GLuint { kPosition, kNormal, kColour, kOther, kCorner };

// Vertex shaders' shared part: the vertex's colour as fixed-function lighting gives it, and its
// fog distance. Positions and normals arrive in eye coordinates.
constexpr const char* kShading = R"(
uniform mat4 uProjection;
uniform bool uLighting;
uniform vec4 uSceneColour;
uniform int uLights;
uniform vec4 uLightPosition[8];
uniform vec3 uLightAmbient[8];
uniform vec3 uLightDiffuse[8];
uniform vec3 uLightSpecular[8];
uniform vec3 uLightAttenuation[8];
uniform float uShininess;
attribute vec3 aPosition;
attribute vec3 aNormal;
attribute vec4 aColour;
varying vec4 vColour;
varying float vFogDistance;

vec4 shade(vec3 eye, vec3 normal, vec4 colour) {
    if (!uLighting)
        return colour;
    vec3 sum = uSceneColour.rgb;
    for (int i = 0; i < 8; ++i) {
        if (i >= uLights)
            break;
        vec4 light = uLightPosition[i];
        vec3 toLight = normalize(light.xyz);
        float attenuation = 1.0;
        if (light.w != 0.0) {
            vec3 apart = light.xyz / light.w - eye;
            float distance = length(apart);
            toLight = apart / distance;
            vec3 k = uLightAttenuation[i];
            attenuation = 1.0 / (k.x + (k.y + k.z * distance) * distance);
        }
        float facing = dot(normal, toLight);
        vec3 term = uLightAmbient[i] + max(facing, 0.0) * uLightDiffuse[i];
        if (facing != 0.0) {
            float shine = max(dot(normal, normalize(toLight + vec3(0.0, 0.0, 1.0))), 0.0);
            term += (uShininess == 0.0 ? 1.0 : pow(shine, uShininess)) * uLightSpecular[i];
        }
        sum += attenuation * term;
    }
    return clamp(vec4(sum, uSceneColour.a), 0.0, 1.0);
}

// Sets the vertex's colour and fog distance; returns its clip position.
vec4 transform() {
    vColour = shade(aPosition, aNormal, aColour);
    vFogDistance = abs(aPosition.z);
    return uProjection * vec4(aPosition, 1.0);
}
)";

constexpr const char* kTriangleVertex = R"(
void main() {
    gl_Position = transform();
}
)";

// A segment's corner: this end of the segment (aPosition), its other end (aOther), and which
// corner (aCorner.x: the side, -1 or 1; aCorner.y: -1 at the segment's first end, 1 at its last).
// The segment is cut at the near plane, taken to window coordinates, and the corner placed there.
// vLine holds the fragment's place across and along the segment from its middle, and the two
// half extents, in pixels; they are multiplied by w here and divided by it again per fragment, so
// that they are interpolated linearly in the window, not in perspective.
constexpr const char* kLineVertex = R"(
attribute vec3 aOther;
attribute vec2 aCorner;
uniform vec2 uViewport;
uniform float uHalfWidth;
uniform bool uSmooth;
varying vec4 vLine;
varying float vW;

void main() {
    vec4 here = transform();
    vec4 there = uProjection * vec4(aOther, 1.0);
    float hereIn = here.z + here.w;
    float thereIn = there.z + there.w;
    if (hereIn < 0.0 && thereIn < 0.0) {
        gl_Position = vec4(0.0, 0.0, -2.0, 1.0);
        vLine = vec4(0.0);
        vW = 1.0;
        return;
    }
    if (hereIn < 0.0)
        here = mix(here, there, hereIn / (hereIn - thereIn));
    if (thereIn < 0.0)
        there = mix(there, here, thereIn / (thereIn - hereIn));
    vec2 hereWindow = (here.xy / here.w * 0.5 + 0.5) * uViewport;
    vec2 thereWindow = (there.xy / there.w * 0.5 + 0.5) * uViewport;
    vec2 span = (hereWindow - thereWindow) * aCorner.y;
    float spanLength = length(span);
    vec2 along = spanLength > 0.0 ? span / spanLength : vec2(1.0, 0.0);
    vec2 across = vec2(-along.y, along.x);
    float extend = uSmooth ? 0.5 : 0.0;
    float halfLength = spanLength < 1.0 ? spanLength : 0.5 * spanLength + 0.5;
    vec2 window = hereWindow + aCorner.y * extend * along + aCorner.x * uHalfWidth * across;
    gl_Position = vec4((window / uViewport * 2.0 - 1.0) * here.w, here.z, here.w);
    vLine = vec4(aCorner.x * uHalfWidth, aCorner.y * halfLength, uHalfWidth, halfLength) * here.w;
    vW = here.w;
}
)";

constexpr const char* kFragmentCommon = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform int uFogMode;
uniform vec3 uFog;
uniform vec3 uFogColour;
varying vec4 vColour;
varying float vFogDistance;

// The fragment's colour with fog: uFogMode 0 none, 1 linear (uFog.x the end, uFog.y one over
// the end less the start), 2 exp and 3 exp2 (uFog.z the density).
vec4 fogged() {
    if (uFogMode == 0)
        return vColour;
    float f;
    if (uFogMode == 1)
        f = (uFog.x - vFogDistance) * uFog.y;
    else if (uFogMode == 2)
        f = exp(-uFog.z * vFogDistance);
    else
        f = exp(-(uFog.z * vFogDistance) * (uFog.z * vFogDistance));
    return vec4(mix(uFogColour, vColour.rgb, clamp(f, 0.0, 1.0)), vColour.a);
}
)";

constexpr const char* kTriangleFragment = R"(
void main() {
    gl_FragColor = fogged();
}
)";

constexpr const char* kLineFragment = R"(
uniform bool uSmooth;
varying vec4 vLine;
varying float vW;

void main() {
    vec4 colour = fogged();
    if (uSmooth) {
        vec4 line = vLine / vW;
        vec2 coverage = clamp(line.zw - abs(line.xy), 0.0, 1.0);
        colour.a *= coverage.x * coverage.y;
    }
    gl_FragColor = colour;
}
)";

// Shows a frame texture on the whole canvas, texel for pixel.
constexpr const char* kShowVertex = R"(
attribute vec2 aPosition;
varying vec2 vPlace;
void main() {
    vPlace = aPosition * 0.5 + 0.5;
    gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

constexpr const char* kShowFragment = R"(
precision mediump float;
uniform sampler2D uFrame;
varying vec2 vPlace;
void main() {
    gl_FragColor = vec4(texture2D(uFrame, vPlace).rgb, 1.0);
}
)";

// --- Types ---

// Column-major, as GL keeps its matrices.
struct Matrix {
    GLfloat m[16];
};

constexpr Matrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// A vertex in eye coordinates, with its eye-space normal and its colour.
struct Vertex {
    GLfloat position[3];
    GLfloat normal[3];
    GLfloat colour[4];
};

// A corner of a line segment (see kLineVertex).
struct LineVertex {
    Vertex vertex;
    GLfloat other[3];
    GLfloat corner[2];
};

struct Light {
    bool enabled = false;
    GLfloat ambient[4] = {0, 0, 0, 1};
    GLfloat diffuse[4] = {0, 0, 0, 1};   // light 0: (1, 1, 1, 1)
    GLfloat specular[4] = {0, 0, 0, 1};  // light 0: (1, 1, 1, 1)
    GLfloat position[4] = {0, 0, 1, 0};  // eye coordinates
    GLfloat attenuation[3] = {1, 0, 0};  // constant, linear, quadratic
};

struct Material {
    GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    GLfloat specular[4] = {0, 0, 0, 1};
    GLfloat emission[4] = {0, 0, 0, 1};
    GLfloat shininess = 0;
};

// Everything a recorded draw depends on besides its vertices: the shaders' uniforms and WebGL's
// fixed state. Only 4-byte members, so that it has no padding and its bytes can be compared and
// hashed.
struct DrawState {
    GLfloat projection[16];
    GLint lighting;
    GLfloat sceneColour[4];  // emission plus the scene's ambient light times the material's; diffuse alpha
    GLint lights;            // enabled lights, in the arrays below
    GLfloat lightPosition[kLights][4];
    GLfloat lightAmbient[kLights][3];  // the light's colours times the material's
    GLfloat lightDiffuse[kLights][3];
    GLfloat lightSpecular[kLights][3];
    GLfloat lightAttenuation[kLights][3];
    GLfloat shininess;
    GLint fogMode;  // 0 none, 1 linear, 2 exp, 3 exp2
    GLfloat fog[3];
    GLfloat fogColour[3];
    GLint viewport[4];
    GLfloat halfWidth;  // lines only
    GLint smooth;       // lines only
    GLint depthTest, blend, cullFace;
    GLenum depthFunc, blendSource, blendDestination;
};

// One step of a frame's record.
struct Command {
    enum Kind { kTriangles, kLines, kClear } kind;
    size_t first = 0;  // draws: the vertices in the frame's triangles or lines
    size_t count = 0;
    size_t state = 0;     // draws: the index of their state in the frame's states
    GLbitfield mask = 0;  // clears
    GLfloat clearColour[4] = {};
    GLfloat clearDepth = 1;
};

// What the geometry collected so far is drawn as.
enum class Batch { kNone, kTriangles, kLines };

struct Program {
    GLuint id = 0;
    GLint projection, lighting, sceneColour, lights, lightPosition, lightAmbient, lightDiffuse, lightSpecular,
        lightAttenuation, shininess, fogMode, fog, fogColour;
    GLint viewport, halfWidth, smooth;  // lines only
    const DrawState* set = nullptr;     // the state its uniforms were last set from, in this frame
};

// A 64-bit hash of bytes, fed in pieces (FNV-1a's constants, taken eight bytes at a time).
class Hash {
public:
    void add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (; size >= 8; bytes += 8, size -= 8) {
            uint64_t word;
            std::memcpy(&word, bytes, 8);
            mix(word);
        }
        uint64_t last = size;
        for (size_t i = 0; i < size; ++i)
            last = last << 8 | bytes[i];
        mix(last);
    }
    uint64_t value() const { return value_; }

private:
    void mix(uint64_t word)
    {
        value_ = (value_ ^ word) * 0x100000001b3u;
        value_ ^= value_ >> 29;
    }
    uint64_t value_ = 0xcbf29ce484222325u;
};

// --- State ---

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
Program triangles, lines;
GLuint showProgram = 0;
bool programsLinked = false;  // the three programs have linked, and their uniforms are located
GLuint vertexBuffer = 0;
GLuint quadBuffer = 0;  // the canvas's corners, for showing a frame

// The canvas: its size in device pixels, which the back buffer and the frames have, and how many
// device pixels one pixel of the window spans across and down (the device pixel ratio).
struct Canvas {
    int width = 0;
    int height = 0;
    GLfloat scaleX = 1;
    GLfloat scaleY = 1;
};
Canvas canvas;

// The back buffer and the frames swapped but not shown yet, each with the hash of its content:
// that of the record that made it, or for a record that did not begin with a full clear, of that
// record and the content it was carried out on.
GLuint backFramebuffer = 0;
GLuint backTexture = 0;
GLuint backDepth = 0;
uint64_t backContent = 0;  // 0: not known
struct WaitingFrame {
    GLuint texture;
    uint64_t content;
};
std::deque<WaitingFrame> waitingFrames;
std::vector<GLuint> spareFrames;
uint64_t shownContent = 0;  // what the canvas shows; 0: not known

// Matrices.
GLenum matrixMode = GL_MODELVIEW;
std::vector<Matrix> modelview(1, kIdentity);
std::vector<Matrix> projection(1, kIdentity);
GLfloat normalMatrix[9];  // inverse transpose of the modelview's upper 3 by 3, while normalMatrixValid
bool normalMatrixValid = false;

// Current vertex values.
GLfloat currentColour[4] = {1, 1, 1, 1};
GLfloat currentNormal[3] = {0, 0, 1};

// Lighting.
bool lighting = false;
bool normalize = false;
Light lightSources[kLights];
Material material;
GLfloat sceneAmbient[4] = {0.2f, 0.2f, 0.2f, 1};

// Fog.
bool fog = false;
GLenum fogMode = GL_EXP;
GLfloat fogDensity = 1;
GLfloat fogStart = 0;
GLfloat fogEnd = 1;
GLfloat fogColour[4] = {0, 0, 0, 0};

// Lines.
bool lineSmooth = false;
GLfloat lineWidth = 1;

// Fragment operations and clearing.
bool depthTest = false;
bool blend = false;
bool cullFace = false;
GLenum depthFunc = GL_LESS;
GLenum blendSource = GL_ONE;
GLenum blendDestination = GL_ZERO;
GLint viewport[4] = {0, 0, 0, 0};
GLfloat clearColour[4] = {0, 0, 0, 0};
GLfloat clearDepth = 1;

// glBegin to glEnd.
bool insidePrimitive = false;
GLenum primitiveMode = GL_TRIANGLES;
std::vector<Vertex> primitive;

// Geometry collected for the next draw, which goes into the frame's vertices.
Batch batch = Batch::kNone;
size_t batchFirst = 0;

// The frame's record since it was last carried out.
std::vector<Vertex> frameTriangles;
std::vector<LineVertex> frameLines;
std::vector<DrawState> frameStates;
std::vector<Command> frameCommands;
Hash frameHash;

// What WebGL holds now, while a record is carried out.
DrawState applied;

// --- Matrices ---

std::vector<Matrix>& currentStack()
{
    return matrixMode == GL_PROJECTION ? projection : modelview;
}

Matrix& currentMatrix()
{
    return currentStack().back();
}

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            GLfloat sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            r.m[column * 4 + row] = sum;
        }
    return r;
}

void flush();

// Called before the current matrix changes.
void matrixChanging()
{
    if (matrixMode == GL_PROJECTION)
        flush();  // the projection is the shaders'; the modelview has been applied to what waits
    normalMatrixValid = false;
}

// Multiplies the current matrix by m on the right, as every GL matrix call does.
void multiplyCurrent(const Matrix& m)
{
    matrixChanging();
    Matrix& current = currentMatrix();
    current = multiply(current, m);
}

// The normal matrix of the current modelview: its upper 3 by 3, inverted and transposed.
const GLfloat* currentNormalMatrix()
{
    if (normalMatrixValid)
        return normalMatrix;
    const GLfloat* m = modelview.back().m;
    double u[3][3];  // the upper 3 by 3, u[row][column]
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            u[r][c] = static_cast<double>(m[c * 4 + r]);
    // The inverse is the transposed cofactors over the determinant, so the inverse transpose is
    // the cofactors over it.
    double cofactors[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            cofactors[r][c] = u[(r + 1) % 3][(c + 1) % 3] * u[(r + 2) % 3][(c + 2) % 3] -
                              u[(r + 1) % 3][(c + 2) % 3] * u[(r + 2) % 3][(c + 1) % 3];
    const double determinant = u[0][0] * cofactors[0][0] + u[0][1] * cofactors[0][1] + u[0][2] * cofactors[0][2];
    const double scale = determinant != 0 ? 1 / determinant : 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            normalMatrix[c * 3 + r] = static_cast<GLfloat>(cofactors[r][c] * scale);
    normalMatrixValid = true;
    return normalMatrix;
}

// --- Shaders ---

GLuint compile(GLenum type, const std::string& source)
{
    const GLuint shader = emscripten_glCreateShader(type);
    const char* text = source.c_str();
    emscripten_glShaderSource(shader, 1, &text, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

GLuint linkProgram(const std::string& vertex, const std::string& fragment)
{
    const GLuint program = emscripten_glCreateProgram();
    emscripten_glAttachShader(program, compile(GL_VERTEX_SHADER, vertex));
    emscripten_glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragment));
    emscripten_glBindAttribLocation(program, kPosition, "aPosition");
    emscripten_glBindAttribLocation(program, kNormal, "aNormal");
    emscripten_glBindAttribLocation(program, kColour, "aColour");
    emscripten_glBindAttribLocation(program, kOther, "aOther");
    emscripten_glBindAttribLocation(program, kCorner, "aCorner");
    emscripten_glLinkProgram(program);
    return program;
}

// Links a program of the shaders' shared parts and these, without waiting for the link.
GLuint makeProgram(const char* vertexMain, const char* fragmentMain)
{
    return linkProgram(std::string(kShading) + vertexMain, std::string(kFragmentCommon) + fragmentMain);
}

// Starts linking the three programs; the browser links them while the program goes on (it reads
// its models meanwhile), until finishPrograms waits for them.
void makePrograms()
{
    triangles.id = makeProgram(kTriangleVertex, kTriangleFragment);
    lines.id = makeProgram(kLineVertex, kLineFragment);
    showProgram = linkProgram(kShowVertex, kShowFragment);
    programsLinked = false;
}

// The driver's logs of a program that did not link, and of those of its shaders that did not
// compile; empty when it linked (or the context is lost, when nothing can be known).
std::string linkFailure(GLuint program, const char* name)
{
    GLint linked = GL_FALSE;
    emscripten_glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE || emscripten_is_webgl_context_lost(context))
        return "";
    std::string failure = std::string("The ") + name + " shaders did not link.\n";
    GLuint shaders[2] = {};
    GLsizei count = 0;
    emscripten_glGetAttachedShaders(program, 2, &count, shaders);
    char log[4096];
    for (GLsizei i = 0; i < count; ++i) {
        GLint compiled = GL_FALSE;
        emscripten_glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
        if (compiled == GL_TRUE)
            continue;
        GLint type = 0;
        emscripten_glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        log[0] = '\0';
        emscripten_glGetShaderInfoLog(shaders[i], sizeof log, nullptr, log);
        failure += std::string(type == GL_VERTEX_SHADER ? "Vertex" : "Fragment") + " shader: " + log + "\n";
    }
    log[0] = '\0';
    emscripten_glGetProgramInfoLog(program, sizeof log, nullptr, log);
    return failure + "Link: " + log;
}

// Finds the uniforms of a linked program (which waits for the link).
void locate(Program& p)
{
    auto at = [&p](const char* name) { return emscripten_glGetUniformLocation(p.id, name); };
    p.projection = at("uProjection");
    p.lighting = at("uLighting");
    p.sceneColour = at("uSceneColour");
    p.lights = at("uLights");
    p.lightPosition = at("uLightPosition");
    p.lightAmbient = at("uLightAmbient");
    p.lightDiffuse = at("uLightDiffuse");
    p.lightSpecular = at("uLightSpecular");
    p.lightAttenuation = at("uLightAttenuation");
    p.shininess = at("uShininess");
    p.fogMode = at("uFogMode");
    p.fog = at("uFog");
    p.fogColour = at("uFogColour");
    p.viewport = at("uViewport");
    p.halfWidth = at("uHalfWidth");
    p.smooth = at("uSmooth");
    p.set = nullptr;
}

// Waits for the programs to link, the first time; what failed, or "" when all three did.
std::string finishPrograms()
{
    if (programsLinked)
        return "";
    std::string failure =
        linkFailure(triangles.id, "triangle") + linkFailure(lines.id, "line") + linkFailure(showProgram, "frame");
    if (failure.empty()) {
        locate(triangles);
        locate(lines);
        programsLinked = true;
    }
    return failure;
}

// Takes the page's WebGL context (or makes one) and starts linking the programs. False when the
// browser has no WebGL.
bool takeContext()
{
    if (context > 0)
        return true;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    // The canvas only shows finished frames: it needs no depth, no alpha and no smoothing of its own.
    // NOTE: the page makes the context with these same attributes before the program starts
    // (web/shell.html), and this takes that one over.
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_FALSE;
    context = emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0)
        return false;
    emscripten_webgl_make_context_current(context);
    makePrograms();
    return true;
}

// Done before main: the browser links the programs while the program reads its models.
[[maybe_unused]] const bool contextTaken = takeContext();

// --- Recording ---

// The half width, in device pixels, of the rectangle a line is drawn as: as wide as the line at
// the window's scale, with smoothing a device pixel wider, and never below one, as Mesa draws it.
GLfloat halfLineWidth()
{
    const GLfloat width = lineWidth * (canvas.scaleX + canvas.scaleY) / 2;
    if (!lineSmooth)
        return std::max(width, 1.0f) / 2;
    return width <= 1 ? 1.0f : width / 2 + 0.5f;
}

// The viewport in the canvas's device pixels.
void deviceViewport(GLint* device)
{
    const GLint left = static_cast<GLint>(std::lround(static_cast<GLfloat>(viewport[0]) * canvas.scaleX));
    const GLint bottom = static_cast<GLint>(std::lround(static_cast<GLfloat>(viewport[1]) * canvas.scaleY));
    device[0] = left;
    device[1] = bottom;
    device[2] = static_cast<GLint>(std::lround(static_cast<GLfloat>(viewport[0] + viewport[2]) * canvas.scaleX)) - left;
    device[3] =
        static_cast<GLint>(std::lround(static_cast<GLfloat>(viewport[1] + viewport[3]) * canvas.scaleY)) - bottom;
}

// The state as it is now, for a draw: the lights' products with the material are formed here,
// once per change, as fixed-function GL forms them.
DrawState currentState()
{
    DrawState d;
    std::memset(&d, 0, sizeof d);
    std::memcpy(d.projection, projection.back().m, sizeof d.projection);
    d.lighting = lighting ? 1 : 0;
    if (lighting) {
        for (int c = 0; c < 3; ++c)
            d.sceneColour[c] = material.emission[c] + sceneAmbient[c] * material.ambient[c];
        d.sceneColour[3] = material.diffuse[3];
        for (const Light& light : lightSources) {
            if (!light.enabled)
                continue;
            for (int c = 0; c < 3; ++c) {
                d.lightAmbient[d.lights][c] = light.ambient[c] * material.ambient[c];
                d.lightDiffuse[d.lights][c] = light.diffuse[c] * material.diffuse[c];
                d.lightSpecular[d.lights][c] = light.specular[c] * material.specular[c];
                d.lightAttenuation[d.lights][c] = light.attenuation[c];
            }
            std::memcpy(d.lightPosition[d.lights], light.position, sizeof d.lightPosition[0]);
            ++d.lights;
        }
        d.shininess = material.shininess;
    }
    if (fog) {
        d.fogMode = fogMode == GL_LINEAR ? 1 : fogMode == GL_EXP ? 2 : 3;
        const GLfloat range = fogEnd - fogStart;
        d.fog[0] = fogEnd;
        d.fog[1] = range != 0 ? 1 / range : 1;
        d.fog[2] = fogDensity;
        std::memcpy(d.fogColour, fogColour, sizeof d.fogColour);
    }
    deviceViewport(d.viewport);
    d.halfWidth = halfLineWidth();
    d.smooth = lineSmooth ? 1 : 0;
    d.depthTest = depthTest ? 1 : 0;
    d.blend = blend ? 1 : 0;
    d.cullFace = cullFace ? 1 : 0;
    d.depthFunc = depthFunc;
    d.blendSource = blendSource;
    d.blendDestination = blendDestination;
    return d;
}

void record(const Command& command)
{
    frameHash.add(&command.kind, sizeof command.kind);
    frameCommands.push_back(command);
}

// Records the geometry collected since the last draw as one draw with the state as it is:
// called before anything that state is changed or the frame is cleared or carried out.
void flush()
{
    const size_t end = batch == Batch::kTriangles ? frameTriangles.size() : frameLines.size();
    if (batch != Batch::kNone && end > batchFirst) {
        const DrawState state = currentState();
        if (frameStates.empty() || std::memcmp(&frameStates.back(), &state, sizeof state) != 0) {
            frameStates.push_back(state);
            frameHash.add(&state, sizeof state);
        }
        Command draw{batch == Batch::kTriangles ? Command::kTriangles : Command::kLines};
        draw.first = batchFirst;
        draw.count = end - batchFirst;
        draw.state = frameStates.size() - 1;
        if (batch == Batch::kTriangles)
            frameHash.add(frameTriangles.data() + batchFirst, draw.count * sizeof(Vertex));
        else
            frameHash.add(frameLines.data() + batchFirst, draw.count * sizeof(LineVertex));
        record(draw);
    }
    batch = Batch::kNone;
}

// Sets a state value, recording what waits first when it changes.
template <typename T> void change(T& value, const T& to)
{
    if (value == to)
        return;
    flush();
    value = to;
}

template <typename T> void changeArray(T* values, const T* to, size_t count)
{
    if (std::equal(values, values + count, to))
        return;
    flush();
    std::copy(to, to + count, values);
}

void enable(GLenum cap, bool on)
{
    switch (cap) {
    case GL_LIGHTING:
        change(lighting, on);
        break;
    case GL_FOG:
        change(fog, on);
        break;
    case GL_LINE_SMOOTH:
        change(lineSmooth, on);
        break;
    case GL_NORMALIZE:
        normalize = on;  // applied to each vertex as it comes
        break;
    case GL_DEPTH_TEST:
        change(depthTest, on);
        break;
    case GL_BLEND:
        change(blend, on);
        break;
    case GL_CULL_FACE:
        change(cullFace, on);
        break;
    default:
        if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + kLights)
            change(lightSources[cap - GL_LIGHT0].enabled, on);
        break;
    }
}

// --- Carrying out a record ---

void setEnabled(GLenum cap, GLint on)
{
    if (on != 0)
        emscripten_glEnable(cap);
    else
        emscripten_glDisable(cap);
}

// Brings WebGL's fixed state to s, and program's uniforms.
void apply(const DrawState& s, Program& program)
{
    if (s.depthTest != applied.depthTest)
        setEnabled(GL_DEPTH_TEST, s.depthTest);
    if (s.blend != applied.blend)
        setEnabled(GL_BLEND, s.blend);
    if (s.cullFace != applied.cullFace)
        setEnabled(GL_CULL_FACE, s.cullFace);
    if (s.depthFunc != applied.depthFunc)
        emscripten_glDepthFunc(s.depthFunc);
    if (s.blendSource != applied.blendSource || s.blendDestination != applied.blendDestination)
        emscripten_glBlendFunc(s.blendSource, s.blendDestination);
    if (!std::equal(s.viewport, s.viewport + 4, applied.viewport))
        emscripten_glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    applied = s;

    emscripten_glUseProgram(program.id);
    if (program.set == &s)
        return;
    program.set = &s;
    emscripten_glUniformMatrix4fv(program.projection, 1, GL_FALSE, s.projection);
    emscripten_glUniform1i(program.lighting, s.lighting);
    if (s.lighting != 0) {
        emscripten_glUniform4fv(program.sceneColour, 1, s.sceneColour);
        emscripten_glUniform1i(program.lights, s.lights);
        if (s.lights > 0) {
            emscripten_glUniform4fv(program.lightPosition, s.lights, s.lightPosition[0]);
            emscripten_glUniform3fv(program.lightAmbient, s.lights, s.lightAmbient[0]);
            emscripten_glUniform3fv(program.lightDiffuse, s.lights, s.lightDiffuse[0]);
            emscripten_glUniform3fv(program.lightSpecular, s.lights, s.lightSpecular[0]);
            emscripten_glUniform3fv(program.lightAttenuation, s.lights, s.lightAttenuation[0]);
        }
        emscripten_glUniform1f(program.shininess, s.shininess);
    }
    emscripten_glUniform1i(program.fogMode, s.fogMode);
    emscripten_glUniform3fv(program.fog, 1, s.fog);
    emscripten_glUniform3fv(program.fogColour, 1, s.fogColour);
    if (program.viewport >= 0) {
        emscripten_glUniform2f(program.viewport, static_cast<GLfloat>(s.viewport[2]),
                               static_cast<GLfloat>(s.viewport[3]));
        emscripten_glUniform1f(program.halfWidth, s.halfWidth);
        emscripten_glUniform1i(program.smooth, s.smooth);
    }
}

void pointAttribute(Attribute attribute, GLint size, GLsizei stride, size_t offset)
{
    emscripten_glEnableVertexAttribArray(attribute);
    emscripten_glVertexAttribPointer(attribute, size, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offset));
}

// Points the attributes at the triangles' or the lines' part of the vertex buffer, which holds
// the frame's triangles and then its lines.
void pointAttributes(Command::Kind kind)
{
    if (kind == Command::kTriangles) {
        pointAttribute(kPosition, 3, sizeof(Vertex), offsetof(Vertex, position));
        pointAttribute(kNormal, 3, sizeof(Vertex), offsetof(Vertex, normal));
        pointAttribute(kColour, 4, sizeof(Vertex), offsetof(Vertex, colour));
        emscripten_glDisableVertexAttribArray(kOther);
        emscripten_glDisableVertexAttribArray(kCorner);
        return;
    }
    const size_t base = frameTriangles.size() * sizeof(Vertex);
    const GLsizei stride = sizeof(LineVertex);
    pointAttribute(kPosition, 3, stride, base + offsetof(LineVertex, vertex) + offsetof(Vertex, position));
    pointAttribute(kNormal, 3, stride, base + offsetof(LineVertex, vertex) + offsetof(Vertex, normal));
    pointAttribute(kColour, 4, stride, base + offsetof(LineVertex, vertex) + offsetof(Vertex, colour));
    pointAttribute(kOther, 3, stride, base + offsetof(LineVertex, other));
    pointAttribute(kCorner, 2, stride, base + offsetof(LineVertex, corner));
}

void clearRecord()
{
    frameTriangles.clear();
    frameLines.clear();
    frameStates.clear();
    frameCommands.clear();
    frameHash = Hash();
}

// Draws the frame's record into the back buffer, unless that would give the content it has.
void execute()
{
    flush();
    if (frameCommands.empty())
        return;
    if (!finishPrograms().empty()) {
        clearRecord();  // nothing can be drawn (the failure is the display frame's to say)
        return;
    }
    const Command& first = frameCommands.front();
    const bool whole = first.kind == Command::kClear && (first.mask & GL_COLOR_BUFFER_BIT) != 0 &&
                       (first.mask & GL_DEPTH_BUFFER_BIT) != 0;
    Hash content = frameHash;
    if (!whole)
        content.add(&backContent, sizeof backContent);
    const uint64_t result = content.value() != 0 ? content.value() : 1;

    if (result != backContent) {
        const size_t triangleBytes = frameTriangles.size() * sizeof(Vertex);
        const size_t lineBytes = frameLines.size() * sizeof(LineVertex);
        emscripten_glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangleBytes + lineBytes), nullptr,
                                GL_STREAM_DRAW);
        if (triangleBytes > 0)
            emscripten_glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(triangleBytes),
                                       frameTriangles.data());
        if (lineBytes > 0)
            emscripten_glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(triangleBytes),
                                       static_cast<GLsizeiptr>(lineBytes), frameLines.data());
        triangles.set = lines.set = nullptr;
        Command::Kind pointed = Command::kClear;
        for (const Command& command : frameCommands) {
            if (command.kind == Command::kClear) {
                emscripten_glClearColor(command.clearColour[0], command.clearColour[1], command.clearColour[2],
                                        command.clearColour[3]);
                emscripten_glClearDepthf(command.clearDepth);
                emscripten_glClear(command.mask);
                continue;
            }
            apply(frameStates[command.state], command.kind == Command::kTriangles ? triangles : lines);
            if (command.kind != pointed)
                pointAttributes(command.kind);
            pointed = command.kind;
            emscripten_glDrawArrays(GL_TRIANGLES, static_cast<GLint>(command.first),
                                    static_cast<GLsizei>(command.count));
        }
        backContent = result;
    }
    clearRecord();
}

// --- Primitives ---

void startBatch(Batch kind)
{
    if (batch == kind)
        return;
    flush();
    batch = kind;
    batchFirst = kind == Batch::kTriangles ? frameTriangles.size() : frameLines.size();
}

void addSegment(const Vertex& a, const Vertex& b)
{
    const Vertex* ends[2] = {&a, &b};
    // Two triangles over the corners (first end, side -1), (first, 1), (last, -1), (last, 1).
    constexpr int kCorners[6][2] = {{0, -1}, {0, 1}, {1, -1}, {0, 1}, {1, 1}, {1, -1}};
    for (const auto& corner : kCorners) {
        const int end = corner[0];
        LineVertex v;
        v.vertex = *ends[end];
        std::memcpy(v.other, ends[1 - end]->position, sizeof v.other);
        v.corner[0] = static_cast<GLfloat>(corner[1]);
        v.corner[1] = end == 0 ? -1.0f : 1.0f;
        frameLines.push_back(v);
    }
}

void addTriangle(const Vertex& a, const Vertex& b, const Vertex& c)
{
    frameTriangles.push_back(a);
    frameTriangles.push_back(b);
    frameTriangles.push_back(c);
}

// Adds a finished primitive to the geometry that waits, as separate triangles or segments.
void addPrimitive(GLenum mode, const std::vector<Vertex>& v)
{
    const size_t n = v.size();
    switch (mode) {
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        startBatch(Batch::kLines);
        if (mode == GL_LINES)
            for (size_t i = 0; i + 1 < n; i += 2)
                addSegment(v[i], v[i + 1]);
        else
            for (size_t i = 0; i + 1 < n; ++i)
                addSegment(v[i], v[i + 1]);
        if (mode == GL_LINE_LOOP && n > 1)
            addSegment(v[n - 1], v[0]);
        break;
    case GL_TRIANGLES:
        startBatch(Batch::kTriangles);
        for (size_t i = 0; i + 2 < n; i += 3)
            addTriangle(v[i], v[i + 1], v[i + 2]);
        break;
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP:
        startBatch(Batch::kTriangles);
        for (size_t i = 0; i + 2 < n; ++i)
            addTriangle(v[i], v[i + 1], v[i + 2]);
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        startBatch(Batch::kTriangles);
        for (size_t i = 1; i + 1 < n; ++i)
            addTriangle(v[0], v[i], v[i + 1]);
        break;
    case GL_QUADS:
        // Split along the diagonal from the second corner to the fourth, as Mesa splits them.
        startBatch(Batch::kTriangles);
        for (size_t i = 0; i + 3 < n; i += 4) {
            addTriangle(v[i], v[i + 1], v[i + 3]);
            addTriangle(v[i + 1], v[i + 2], v[i + 3]);
        }
        break;
    default:
        break;  // points are not drawn
    }
}

// A vertex given in object coordinates, with the normal given, taken to eye coordinates.
Vertex eyeVertex(GLfloat x, GLfloat y, GLfloat z, const GLfloat* objectNormal)
{
    const GLfloat* m = modelview.back().m;
    const GLfloat w = m[3] * x + m[7] * y + m[11] * z + m[15];
    Vertex v;
    for (int r = 0; r < 3; ++r)
        v.position[r] = (m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r]) / w;
    const GLfloat* n = currentNormalMatrix();
    for (int r = 0; r < 3; ++r)
        v.normal[r] = n[r] * objectNormal[0] + n[3 + r] * objectNormal[1] + n[6 + r] * objectNormal[2];
    if (normalize) {
        const GLfloat length =
            std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        if (length > 0)
            for (GLfloat& c : v.normal)
                c /= length;
    }
    std::memcpy(v.colour, currentColour, sizeof v.colour);
    return v;
}

// --- Frame buffers ---

GLuint newFrameTexture()
{
    GLuint texture;
    emscripten_glGenTextures(1, &texture);
    emscripten_glBindTexture(GL_TEXTURE_2D, texture);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    emscripten_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, canvas.width, canvas.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            nullptr);
    return texture;
}

void dropFrameTextures()
{
    for (const WaitingFrame& frame : waitingFrames)
        spareFrames.push_back(frame.texture);
    waitingFrames.clear();
    for (GLuint texture : spareFrames)
        emscripten_glDeleteTextures(1, &texture);
    spareFrames.clear();
}

// What WebGL's fixed state is after a clear of the back buffer has been drawn on the canvas, and
// after the context is made or restored: what the next record's draws find set.
void resetApplied()
{
    std::memset(&applied, 0, sizeof applied);
    applied.depthFunc = GL_LESS;
    applied.blendSource = GL_ONE;
    applied.blendDestination = GL_ZERO;
    applied.viewport[2] = canvas.width;
    applied.viewport[3] = canvas.height;
}

// Draws texture over the whole canvas, unless the canvas shows its content already; then goes
// back to drawing into the back buffer.
web::Shown show(GLuint texture, uint64_t content)
{
    if (content != 0 && content == shownContent)
        return web::Shown::kSame;
    shownContent = content;
    emscripten_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    emscripten_glViewport(0, 0, canvas.width, canvas.height);
    emscripten_glDisable(GL_DEPTH_TEST);
    emscripten_glDisable(GL_BLEND);
    emscripten_glDisable(GL_CULL_FACE);
    emscripten_glUseProgram(showProgram);
    emscripten_glBindTexture(GL_TEXTURE_2D, texture);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    for (GLuint attribute = kNormal; attribute <= kCorner; ++attribute)
        emscripten_glDisableVertexAttribArray(attribute);
    pointAttribute(kPosition, 2, 0, 0);
    emscripten_glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    emscripten_glBindFramebuffer(GL_FRAMEBUFFER, backFramebuffer);
    resetApplied();
    emscripten_glDepthFunc(GL_LESS);
    emscripten_glBlendFunc(GL_ONE, GL_ZERO);
    return web::Shown::kNew;
}

// Makes the buffers and the back buffer of the canvas's size, in a context that has none of them
// (new or restored).
void makeObjects(const web::WindowSize& size)
{
    emscripten_glGenBuffers(1, &vertexBuffer);
    emscripten_glGenBuffers(1, &quadBuffer);
    const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    emscripten_glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    emscripten_glGenFramebuffers(1, &backFramebuffer);
    emscripten_glGenRenderbuffers(1, &backDepth);
    backTexture = 0;
    waitingFrames.clear();
    spareFrames.clear();
    web::resizeBackBuffer(size);
}

}  // namespace

namespace web {

bool openContext(const WindowSize& size)
{
    if (!takeContext())
        return false;
    lightSources[0].diffuse[0] = lightSources[0].diffuse[1] = lightSources[0].diffuse[2] = 1;
    lightSources[0].specular[0] = lightSources[0].specular[1] = lightSources[0].specular[2] = 1;
    makeObjects(size);
    glViewport(0, 0, size.width, size.height);
    return true;
}

void restoreContext(const WindowSize& size)
{
    // The objects of the lost context are gone with it: their names are only forgotten.
    makePrograms();
    makeObjects(size);
}

std::string programFailures()
{
    return finishPrograms();
}

void resizeBackBuffer(const WindowSize& size)
{
    execute();
    dropFrameTextures();
    if (backTexture != 0)
        emscripten_glDeleteTextures(1, &backTexture);
    canvas.width = size.pixelWidth;
    canvas.height = size.pixelHeight;
    canvas.scaleX = static_cast<GLfloat>(size.pixelWidth) / static_cast<GLfloat>(std::max(size.width, 1));
    canvas.scaleY = static_cast<GLfloat>(size.pixelHeight) / static_cast<GLfloat>(std::max(size.height, 1));
    backTexture = newFrameTexture();
    emscripten_glBindRenderbuffer(GL_RENDERBUFFER, backDepth);
    // Depth and stencil together: WebGL 1's one depth format of 24 bits.
    emscripten_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_STENCIL, canvas.width, canvas.height);
    emscripten_glBindFramebuffer(GL_FRAMEBUFFER, backFramebuffer);
    emscripten_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backTexture, 0);
    emscripten_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, backDepth);
    resetApplied();
    backContent = 0;
    shownContent = 0;
}

Shown swapBuffers(bool showNow)
{
    execute();
    if (showNow && waitingFrames.empty())
        return show(backTexture, backContent);
    GLuint frame;
    if (waitingFrames.size() >= kMaxWaitingFrames) {
        frame = waitingFrames.back().texture;
        waitingFrames.pop_back();
    } else if (!spareFrames.empty()) {
        frame = spareFrames.back();
        spareFrames.pop_back();
    } else {
        frame = newFrameTexture();
    }
    emscripten_glBindTexture(GL_TEXTURE_2D, frame);
    emscripten_glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, canvas.width, canvas.height);
    waitingFrames.push_back({frame, backContent});
    return Shown::kNothing;
}

Shown showWaitingFrame()
{
    if (waitingFrames.empty())
        return Shown::kNothing;
    const WaitingFrame frame = waitingFrames.front();
    waitingFrames.pop_front();
    spareFrames.push_back(frame.texture);
    return show(frame.texture, frame.content);
}

void readBackBuffer(std::vector<unsigned char>& rgb, int& width, int& height)
{
    execute();
    GLint area[4];
    deviceViewport(area);
    width = std::max(area[2], 0);
    height = std::max(area[3], 0);
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    emscripten_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    emscripten_glReadPixels(area[0], area[1], width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // GL's rows start at the bottom.
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = rgba.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
        unsigned char* to = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        for (int x = 0; x < width; ++x, from += 4, to += 3)
            std::memcpy(to, from, 3);
    }
}

void drawTriangleStrips(const float* positions, const float* normals, const unsigned short* indices, int strips,
                        int perStrip)
{
    std::vector<Vertex> strip;
    for (int s = 0; s < strips; ++s) {
        strip.clear();
        for (int i = 0; i < perStrip; ++i) {
            const size_t at = static_cast<size_t>(indices[s * perStrip + i]) * 3;
            strip.push_back(eyeVertex(positions[at], positions[at + 1], positions[at + 2], normals + at));
        }
        addPrimitive(GL_TRIANGLE_STRIP, strip);
    }
}

}  // namespace web

// --- The GL entry points ---

extern "C" {

void glBegin(GLenum mode)
{
    insidePrimitive = true;
    primitiveMode = mode;
    primitive.clear();
}

void glEnd()
{
    if (!insidePrimitive)
        return;
    insidePrimitive = false;
    addPrimitive(primitiveMode, primitive);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (insidePrimitive)
        primitive.push_back(eyeVertex(x, y, z, currentNormal));
}

void glVertex2f(GLfloat x, GLfloat y)
{
    glVertex3f(x, y, 0);
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    currentNormal[0] = x;
    currentNormal[1] = y;
    currentNormal[2] = z;
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)
{
    currentColour[0] = red;
    currentColour[1] = green;
    currentColour[2] = blue;
    currentColour[3] = alpha;
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue)
{
    glColor4f(red, green, blue, 1);
}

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
    switch (pname) {
    case GL_AMBIENT:
        changeArray(material.ambient, params, 4);
        break;
    case GL_DIFFUSE:
        changeArray(material.diffuse, params, 4);
        break;
    case GL_AMBIENT_AND_DIFFUSE:
        changeArray(material.ambient, params, 4);
        changeArray(material.diffuse, params, 4);
        break;
    case GL_SPECULAR:
        changeArray(material.specular, params, 4);
        break;
    case GL_EMISSION:
        changeArray(material.emission, params, 4);
        break;
    case GL_SHININESS:
        change(material.shininess, params[0]);
        break;
    default:
        break;
    }
}

void glMaterialf(GLenum face, GLenum pname, GLfloat param)
{
    glMaterialfv(face, pname, &param);
}

void glLightfv(GLenum name, GLenum pname, const GLfloat* params)
{
    if (name < GL_LIGHT0 || name >= GL_LIGHT0 + kLights)
        return;
    Light& light = lightSources[name - GL_LIGHT0];
    switch (pname) {
    case GL_AMBIENT:
        changeArray(light.ambient, params, 4);
        break;
    case GL_DIFFUSE:
        changeArray(light.diffuse, params, 4);
        break;
    case GL_SPECULAR:
        changeArray(light.specular, params, 4);
        break;
    case GL_POSITION: {
        // Kept in eye coordinates, through the modelview matrix of this moment.
        const GLfloat* m = modelview.back().m;
        GLfloat eye[4];
        for (int r = 0; r < 4; ++r)
            eye[r] = m[r] * params[0] + m[4 + r] * params[1] + m[8 + r] * params[2] + m[12 + r] * params[3];
        changeArray(light.position, eye, 4);
        break;
    }
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
        change(light.attenuation[pname - GL_CONSTANT_ATTENUATION], params[0]);
        break;
    default:
        break;
    }
}

void glLightf(GLenum name, GLenum pname, GLfloat param)
{
    glLightfv(name, pname, &param);
}

void glLightModelfv(GLenum pname, const GLfloat* params)
{
    if (pname == GL_LIGHT_MODEL_AMBIENT)
        changeArray(sceneAmbient, params, 4);
}

void glFogfv(GLenum pname, const GLfloat* params)
{
    switch (pname) {
    case GL_FOG_MODE:
        change(fogMode, static_cast<GLenum>(params[0]));
        break;
    case GL_FOG_DENSITY:
        change(fogDensity, params[0]);
        break;
    case GL_FOG_START:
        change(fogStart, params[0]);
        break;
    case GL_FOG_END:
        change(fogEnd, params[0]);
        break;
    case GL_FOG_COLOR:
        changeArray(fogColour, params, 4);
        break;
    default:
        break;
    }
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

void glHint(GLenum, GLenum) {}

void glShadeModel(GLenum) {}

void glLineWidth(GLfloat width)
{
    change(lineWidth, width);
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    clearColour[0] = red;
    clearColour[1] = green;
    clearColour[2] = blue;
    clearColour[3] = alpha;
}

void glClearDepth(GLclampd depth)
{
    clearDepth = static_cast<GLfloat>(depth);
}

void glClear(GLbitfield mask)
{
    flush();
    Command clear{Command::kClear};
    clear.mask = mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    std::memcpy(clear.clearColour, clearColour, sizeof clear.clearColour);
    clear.clearDepth = clearDepth;
    frameHash.add(&clear.mask, sizeof clear.mask);
    frameHash.add(clear.clearColour, sizeof clear.clearColour);
    frameHash.add(&clear.clearDepth, sizeof clear.clearDepth);
    record(clear);
}

void glDepthFunc(GLenum func)
{
    change(depthFunc, func);
}

void glBlendFunc(GLenum source, GLenum destination)
{
    change(blendSource, source);
    change(blendDestination, destination);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    const GLint to[4] = {x, y, width, height};
    changeArray(viewport, to, 4);
}

void glMatrixMode(GLenum mode)
{
    matrixMode = mode;
}

void glLoadIdentity()
{
    glLoadMatrixf(kIdentity.m);
}

void glLoadMatrixf(const GLfloat* m)
{
    matrixChanging();
    std::memcpy(currentMatrix().m, m, sizeof(Matrix));
}

void glMultMatrixf(const GLfloat* m)
{
    Matrix matrix;
    std::memcpy(matrix.m, m, sizeof matrix);
    multiplyCurrent(matrix);
}

void glMultMatrixd(const GLdouble* m)
{
    Matrix matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m[i] = static_cast<GLfloat>(m[i]);
    multiplyCurrent(matrix);
}

void glPushMatrix()
{
    std::vector<Matrix>& stack = currentStack();
    if (stack.size() < kMatrixStackDepth)
        stack.push_back(stack.back());
}

void glPopMatrix()
{
    std::vector<Matrix>& stack = currentStack();
    if (stack.size() < 2)
        return;
    matrixChanging();
    stack.pop_back();
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    Matrix m = kIdentity;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    multiplyCurrent(m);
}

void glTranslated(GLdouble x, GLdouble y, GLdouble z)
{
    glTranslatef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    Matrix m = kIdentity;
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    multiplyCurrent(m);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    const GLfloat length = std::sqrt(x * x + y * y + z * z);
    if (length == 0)
        return;
    x /= length;
    y /= length;
    z /= length;
    const double radians = static_cast<double>(angle) * M_PI / 180;
    const GLfloat s = static_cast<GLfloat>(std::sin(radians));
    const GLfloat c = static_cast<GLfloat>(std::cos(radians));
    const GLfloat t = 1 - c;
    const Matrix m = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0,  //
                       t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0,  //
                       t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,  //
                       0, 0, 0, 1}};
    multiplyCurrent(m);
}

void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar)
{
    GLdouble m[16] = {};
    m[0] = 2 / (right - left);
    m[5] = 2 / (top - bottom);
    m[10] = -2 / (zFar - zNear);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(zFar + zNear) / (zFar - zNear);
    m[15] = 1;
    glMultMatrixd(m);
}

}  // extern "C"
