// The WebGL programs: one for triangles and one for lines, and one that shows a frame on the
// canvas. They are compiled and linked without waiting, so that the browser works on them while
// the program goes on; whether they linked is asked once, with the driver's logs of what it
// rejected. The browser does the work in the order it is asked for, and a question waits for all
// that was asked before it: so the lines' program, which a first frame seldom needs, is linked
// after the first frame is drawn, while the browser shows it.
//
// Positions and normals arrive in eye coordinates. The vertex shaders light each vertex as
// fixed-function GL does (emission, the scene's ambient light, and every enabled light with its
// ambient, diffuse and specular terms and its attenuation, the colour clamped per vertex and
// interpolated over the primitive); the fragment shaders fog each fragment by its eye distance |z|
// (linear, exp or exp2).
//
// Lines are drawn as triangles facing the camera, so that they are as wide as glLineWidth asks
// (WebGL draws no line wider than one pixel). With GL_LINE_SMOOTH each segment is a rectangle as
// wide as the line plus one pixel, lengthened by half a pixel at each end, whose fragments are
// covered by their distance from its edges, as the desktop's software renderer (Mesa llvmpipe)
// does: the coverage multiplies the alpha, which blending then uses.
#include <emscripten/html5.h>
#include <webgl/webgl1.h>

#include <string>

#include "Backend.h"

namespace web {

namespace {

// --- Sources ---

// The drawing programs' shaders, the triangles' as they are and the lines' with LINES defined.
// The vertex's colour as fixed-function lighting gives it, and its fog distance; for a line, the
// corner of the segment's rectangle.
constexpr const char* kVertex = R"(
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

#ifndef LINES
void main() {
    gl_Position = transform();
}
#else
// A segment's corner: this end of the segment (aPosition), its other end (aOther), and which
// corner (aCorner.x: the side, -1 or 1; aCorner.y: -1 at the segment's first end, 1 at its last).
// The segment is cut at the near plane, taken to window coordinates, and the corner placed there.
// vLine holds the fragment's place across and along the segment from its middle, and the two
// half extents, in pixels; they are multiplied by w here and divided by it again per fragment, so
// that they are interpolated linearly in the window, not in perspective.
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
#endif
)";

// The fragment's colour with fog; for a smoothed line, its coverage in the alpha.
constexpr const char* kFragment = R"(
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

#ifdef LINES
uniform bool uSmooth;
varying vec4 vLine;
varying float vW;
#endif

void main() {
    vec4 colour = fogged();
#ifdef LINES
    if (uSmooth) {
        vec4 line = vLine / vW;
        vec2 coverage = clamp(line.zw - abs(line.xy), 0.0, 1.0);
        colour.a *= coverage.x * coverage.y;
    }
#endif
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

// --- Compiling and linking ---

GLuint compile(GLenum type, const std::string& source)
{
    const GLuint shader = emscripten_glCreateShader(type);
    const char* text = source.c_str();
    emscripten_glShaderSource(shader, 1, &text, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

// Starts linking a program of these shaders, without waiting for the link.
GLuint link(const std::string& vertex, const std::string& fragment)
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

// A drawing program, with what defines precede its shaders.
GLuint linkDrawing(const char* defines)
{
    return link(defines + std::string(kVertex), defines + std::string(kFragment));
}

// The driver's logs of a program that did not link, and of those of its shaders that did not
// compile; "" when it linked (or the context is lost, when nothing can be known).
std::string linkFailure(GLuint program, const char* name)
{
    GLint linked = GL_FALSE;
    emscripten_glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE || emscripten_is_webgl_context_lost(backend().context) != 0)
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

// Finds the uniforms of a linked program.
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
    p.state = Program::kNoState;
}

}  // namespace

void startPrograms(Programs& programs)
{
    programs.triangles.id = linkDrawing("");
    programs.show = link(kShowVertex, kShowFragment);
    programs.lines.id = 0;
    programs.framesLinked = programs.linesLinked = false;
}

void startLinesProgram(Programs& programs)
{
    if (programs.lines.id == 0)
        programs.lines.id = linkDrawing("#define LINES\n");
}

std::string finishPrograms(Programs& programs, bool lines)
{
    std::string failure;
    if (!programs.framesLinked) {
        failure = linkFailure(programs.triangles.id, "triangle") + linkFailure(programs.show, "frame");
        if (failure.empty())
            locate(programs.triangles);
        programs.framesLinked = failure.empty();
    }
    // A failure says every program that the driver rejected.
    if ((lines || !failure.empty()) && !programs.linesLinked) {
        startLinesProgram(programs);
        const std::string linesFailure = linkFailure(programs.lines.id, "line");
        if (linesFailure.empty())
            locate(programs.lines);
        programs.linesLinked = linesFailure.empty();
        failure += linesFailure;
    }
    return failure;
}

}  // namespace web
