/*
 * Writes the benchmark's height-field model as text: one vertex and one normal per grid point,
 * both from a fixed sine-cosine surface, then faces that each cover half of a grid cell. The cells
 * are picked by a seeded generator, so every run writes the same faces.
 */
#include "height_field.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace {

// With a side of 100 this is 99 * 99 = 9801 cells.
constexpr int kCells = (kHeightFieldSide - 1) * (kHeightFieldSide - 1);
constexpr double kGridStep = 0.1;  // distance between neighbouring grid vertices
constexpr unsigned kFaceSeed = 20240611;

double height(int column, int row)
{
    return 0.5 * std::sin(column * 0.3) * std::cos(row * 0.2);
}

}  // namespace

long writeHeightField(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return -1;
    std::fprintf(file, "# generated height field: %d vertices, %d triangles\n", kHeightFieldVertices,
                 kHeightFieldTriangles);
    for (int row = 0; row < kHeightFieldSide; ++row)
        for (int column = 0; column < kHeightFieldSide; ++column)
            std::fprintf(file, "v %.6f %.6f %.6f\n", (column - kHeightFieldSide / 2) * kGridStep, height(column, row),
                         (row - kHeightFieldSide / 2) * kGridStep);
    // Normals follow the vertices in the same order, so a vertex's number is also its normal's
    // number.
    for (int row = 0; row < kHeightFieldSide; ++row)
        for (int column = 0; column < kHeightFieldSide; ++column) {
            // Normal of the height field from its central differences.
            const double dx = (height(column + 1, row) - height(column - 1, row)) / (2 * kGridStep);
            const double dz = (height(column, row + 1) - height(column, row - 1)) / (2 * kGridStep);
            const double length = std::sqrt(dx * dx + 1 + dz * dz);
            std::fprintf(file, "vn %.6f %.6f %.6f\n", -dx / length, 1 / length, -dz / length);
        }
    std::minstd_rand pick(kFaceSeed);  // the same sequence on every platform
    for (int i = 0; i < kHeightFieldTriangles; ++i) {
        const int cell = static_cast<int>(pick() % kCells);
        // For example, cell 205 gives row 2 and column 7, so a = 208, b = 209, c = 308 and d =
        // 309.
        const int row = cell / (kHeightFieldSide - 1);
        const int column = cell % (kHeightFieldSide - 1);
        const int a = row * kHeightFieldSide + column + 1;  // numbers count from 1
        const int b = a + 1;
        const int c = a + kHeightFieldSide;
        const int d = c + 1;
        // Either triangle lies on the same side of the b-c diagonal.
        if (pick() % 2 == 0)
            std::fprintf(file, "f %d//%d %d//%d %d//%d\n", a, a, c, c, b, b);
        else
            std::fprintf(file, "f %d//%d %d//%d %d//%d\n", b, b, c, c, d, d);
    }
    // The file was opened empty, so the end position is its size.
    const long size = std::ftell(file);
    std::fclose(file);
    return size;
}
