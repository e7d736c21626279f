// The model file that the loading benchmark reads: a gently rolling height field, large enough to
// time the reader, and read by the differential reader test too.
#ifndef HEIGHT_FIELD_H
#define HEIGHT_FIELD_H

#include <string>

constexpr int kHeightFieldSide = 100;  // vertices per grid row and column: 10000, the reader's limit
constexpr int kHeightFieldVertices = kHeightFieldSide * kHeightFieldSide;  // also the number of normals
constexpr int kHeightFieldTriangles = 100000;

// Writes the model to path: one "v" and one "vn" record per grid vertex, then the faces, each one
// half of a grid cell picked by a fixed pseudo-random sequence, so that faces reach all over both
// tables as an exporter's output would. Returns the file's size in bytes, or -1 when it cannot
// be written.
long writeHeightField(const std::string& path);

#endif
