// GL's fixed-function state and matrices, and what a draw takes from them (see State.h).
#include "State.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace web {

namespace {

// The normal matrix of the current modelview: its upper 3 by 3, inverted and transposed.
const float* currentNormalMatrix(GlState& gl)
{
    // The cached matrix is reused while normalMatrixValid stays set, so whatever changes the
    // current modelview must clear that flag, or normals keep going through the old matrix.
    if (gl.normalMatrixValid)
        return gl.normalMatrix;
    const float* m = gl.modelview.back().m;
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
    // The determinant is expanded along the first row.
    const double determinant = u[0][0] * cofactors[0][0] + u[0][1] * cofactors[0][1] + u[0][2] * cofactors[0][2];
    // A singular matrix, such as a scale by zero, yields a zero normal matrix instead of
    // infinities.
    const double scale = determinant != 0 ? 1 / determinant : 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            gl.normalMatrix[c * 3 + r] = static_cast<float>(cofactors[r][c] * scale);
    gl.normalMatrixValid = true;
    return gl.normalMatrix;
}

// The half width, in device pixels, of the rectangle a line is drawn as: as wide as the line at
// the window's scale, with smoothing a device pixel wider, and never below one, as Mesa draws it.
float halfLineWidth(const GlState& gl, Scale scale)
{
    // The two scales are averaged. For example, a line width of 2 at scale (2, 2) is 4 device
    // pixels wide.
    const float width = gl.lineWidth * (scale.x + scale.y) / 2;
    if (!gl.lineSmooth)
        return std::max(width, 1.0f) / 2;
    // For example, a smoothed width of 3 gives 2, and a smoothed width of 0.8 gives 1.
    return width <= 1 ? 1.0f : width / 2 + 0.5f;
}

}  // namespace

GlState::GlState()
{
    // Only light 0 starts with white diffuse and specular; the other lights keep their black
    // defaults.
    std::fill(lights[0].diffuse, lights[0].diffuse + 3, 1.0f);
    std::fill(lights[0].specular, lights[0].specular + 3, 1.0f);
}

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            r.m[column * 4 + row] = sum;
        }
    return r;
}

Vertex eyeVertex(GlState& gl, float x, float y, float z, const float* objectNormal)
{
    const float* m = gl.modelview.back().m;
    // The fourth row gives w, and dividing by it turns the homogeneous result into a 3D eye
    // position.
    const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    Vertex v{};
    for (int r = 0; r < 3; ++r)
        v.position[r] = (m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r]) / w;
    // The normal matrix is computed here on first use after a modelview change.
    const float* n = currentNormalMatrix(gl);
    for (int r = 0; r < 3; ++r)
        v.normal[r] = n[r] * objectNormal[0] + n[3 + r] * objectNormal[1] + n[6 + r] * objectNormal[2];
    if (gl.normalize) {
        const float length =
            std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        // A zero-length normal is left as it is, since dividing by its length would be a division
        // by zero.
        if (length > 0) {
            v.normal[0] /= length;
            v.normal[1] /= length;
            v.normal[2] /= length;
        }
    }
    std::memcpy(v.colour, gl.colour, sizeof v.colour);
    return v;
}

void deviceViewport(const GlState& gl, Scale scale, int32_t device[4])
{
    const auto to = [](GLint pixels, float by) {
        return static_cast<int32_t>(std::lround(static_cast<float>(pixels) * by));
    };
    const GLint* v = gl.viewport;
    device[0] = to(v[0], scale.x);
    device[1] = to(v[1], scale.y);
    // Width and height are taken from the rounded edges, so viewports that share an edge keep
    // sharing it. For example, x = 1 and width 1 at scale 1.5 round to edges 2 and 3, giving a
    // width of 1.
    device[2] = to(v[0] + v[2], scale.x) - device[0];
    device[3] = to(v[1] + v[3], scale.y) - device[1];
}

DrawState drawState(const GlState& gl, Scale scale)
{
    DrawState d{};
    std::memcpy(d.projection, gl.projection.back().m, sizeof d.projection);
    d.lighting = gl.lighting ? 1 : 0;
    if (gl.lighting) {
        const Material& material = gl.material;
        for (int c = 0; c < 3; ++c)
            d.sceneColour[c] = material.emission[c] + gl.sceneAmbient[c] * material.ambient[c];
        // As in GL, the lit colour's alpha is the material's diffuse alpha.
        d.sceneColour[3] = material.diffuse[3];
        for (const Light& light : gl.lights) {
            if (!light.enabled)
                continue;
            for (int c = 0; c < 3; ++c) {
                // d.lights counts only enabled lights, so they are packed into the first slots
                // with no gaps.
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
    if (gl.fog) {
        // GL_LINEAR maps to 1 and GL_EXP to 2; any other mode maps to 3.
        d.fogMode = gl.fogMode == GL_LINEAR ? 1 : gl.fogMode == GL_EXP ? 2 : 3;
        const float range = gl.fogEnd - gl.fogStart;
        d.fog[0] = gl.fogEnd;
        // When start equals end, 1 is used in place of the reciprocal, which avoids a division by
        // zero.
        d.fog[1] = range != 0 ? 1 / range : 1;
        d.fog[2] = gl.fogDensity;
        std::memcpy(d.fogColour, gl.fogColour, sizeof d.fogColour);
    }
    deviceViewport(gl, scale, d.viewport);
    d.halfWidth = halfLineWidth(gl, scale);
    d.smooth = gl.lineSmooth ? 1 : 0;
    d.depthTest = gl.depthTest ? 1 : 0;
    d.blend = gl.blend ? 1 : 0;
    d.cullFace = gl.cullFace ? 1 : 0;
    d.depthFunc = gl.depthFunc;
    d.blendSource = gl.blendSource;
    d.blendDestination = gl.blendDestination;
    return d;
}

}  // namespace web
