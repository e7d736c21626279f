// GL's primitives as the record holds them: triangles, and line segments (each drawn as a
// rectangle of two triangles); and GLUT's sphere as freeglut builds it.
#include <cmath>
#include <vector>

#include "Backend.h"

namespace web {

namespace {

// Starts collecting vertices of kind, recording first what waits of the other kind.
void startBatch(Batch kind)
{
    Recorder& recorder = backend().recorder;
    if (recorder.batch() == kind)
        return;
    flush();
    recorder.start(kind);
}

// The sphere as freeglut builds it: a vertex at each pole (on Z), stacks - 1 rings of slices
// vertices between them, the normals pointing out; the rings run the other way round the pole.
struct Sphere {
    std::vector<float> positions, normals;
    std::vector<unsigned short> strips;  // stacks triangle strips of (slices + 1) * 2 indices
};

// Sines and cosines of n steps round a full circle (or, for half, half of it), with the first
// repeated at the end (or sin pi, cos pi); a negative n goes the other way.
void circle(int n, bool half, std::vector<float>& sines, std::vector<float>& cosines)
{
    const size_t size = static_cast<size_t>(std::abs(n));
    const float angle = (half ? 1.0f : 2.0f) * static_cast<float>(M_PI) / static_cast<float>(n);
    sines.assign(size + 1, 0);
    cosines.assign(size + 1, 1);
    for (size_t i = 1; i < size; ++i) {
        sines[i] = static_cast<float>(std::sin(static_cast<double>(angle * static_cast<float>(i))));
        cosines[i] = static_cast<float>(std::cos(static_cast<double>(angle * static_cast<float>(i))));
    }
    sines[size] = half ? 0.0f : sines[0];
    cosines[size] = half ? -1.0f : cosines[0];
}

Sphere makeSphere(float radius, int slices, int stacks)
{
    Sphere s;
    std::vector<float> sin1, cos1, sin2, cos2;
    circle(-slices, false, sin1, cos1);
    circle(stacks, true, sin2, cos2);
    auto add = [&s, radius](float x, float y, float z) {
        s.positions.insert(s.positions.end(), {x * radius, y * radius, z * radius});
        s.normals.insert(s.normals.end(), {x, y, z});
    };
    add(0, 0, 1);
    for (size_t i = 1; i < static_cast<size_t>(stacks); ++i)
        for (size_t j = 0; j < static_cast<size_t>(slices); ++j)
            add(cos1[j] * sin2[i], sin1[j] * sin2[i], cos2[i]);
    add(0, 0, -1);

    // The index of vertex j of a ring, where ring 0 is the top pole and ring stacks the bottom one.
    auto at = [slices, stacks](int ring, int j) {
        if (ring == 0)
            return 0;
        if (ring == stacks)
            return 1 + (stacks - 1) * slices;
        return 1 + (ring - 1) * slices + j;
    };
    // Strip i runs between ring i and the ring below it: a vertex of each for every slice, then the
    // first two again.
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j <= slices; ++j)
            s.strips.insert(s.strips.end(), {static_cast<unsigned short>(at(i + 1, j % slices)),
                                             static_cast<unsigned short>(at(i, j % slices))});
    return s;
}

}  // namespace

void addPrimitive(GLenum mode, const std::vector<Vertex>& v)
{
    Recorder& recorder = backend().recorder;
    const size_t n = v.size();
    switch (mode) {
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP: {
        startBatch(Batch::kLines);
        const size_t step = mode == GL_LINES ? 2 : 1;  // pairs, or each vertex joined to the next
        for (size_t i = 0; i + 1 < n; i += step)
            recorder.segment(v[i], v[i + 1]);
        if (mode == GL_LINE_LOOP && n > 1)
            recorder.segment(v[n - 1], v[0]);
        break;
    }
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        startBatch(Batch::kTriangles);
        for (size_t i = 1; i + 1 < n; ++i)
            recorder.triangle(v[0], v[i], v[i + 1]);
        break;
    case GL_QUADS:
        // Split along the diagonal from the second corner to the fourth, as Mesa splits them.
        startBatch(Batch::kTriangles);
        for (size_t i = 0; i + 3 < n; i += 4) {
            recorder.triangle(v[i], v[i + 1], v[i + 3]);
            recorder.triangle(v[i + 1], v[i + 2], v[i + 3]);
        }
        break;
    case GL_TRIANGLES:
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP: {
        startBatch(Batch::kTriangles);
        const size_t step = mode == GL_TRIANGLES ? 3 : 1;  // threes, or each vertex with the two before it
        for (size_t i = 0; i + 2 < n; i += step)
            recorder.triangle(v[i], v[i + 1], v[i + 2]);
        break;
    }
    default:
        break;  // points are not drawn
    }
}

void solidSphere(float radius, int slices, int stacks)
{
    if (slices == 0 || stacks < 2)
        return;
    const Sphere sphere = makeSphere(radius, slices, stacks);
    GlState& gl = backend().gl;
    const size_t perStrip = static_cast<size_t>(slices + 1) * 2;
    std::vector<Vertex> strip;
    for (size_t s = 0; s < static_cast<size_t>(stacks); ++s) {
        strip.clear();
        for (size_t i = 0; i < perStrip; ++i) {
            const size_t at = static_cast<size_t>(sphere.strips[s * perStrip + i]) * 3;
            strip.push_back(eyeVertex(gl, sphere.positions[at], sphere.positions[at + 1], sphere.positions[at + 2],
                                      sphere.normals.data() + at));
        }
        addPrimitive(GL_TRIANGLE_STRIP, strip);
    }
}

}  // namespace web
