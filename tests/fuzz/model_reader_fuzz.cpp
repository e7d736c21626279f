// libFuzzer target for the model file reader: every input is written to a file and loaded into a
// fresh OBJFile, and the record must come out whole whatever the file holds.
//
// Checked after each load (a failed check aborts, which libFuzzer reports as a crash):
//  - both lists have the same length, a multiple of three;
//  - both start with the constructor's three origin points;
//  - the lists grew by exactly three points per face record of the file;
//  - DrawObject issues one normal and one vertex per point inside one balanced primitive.
#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include "Basics.h"
#include "OBJFunctions.h"
#include "scratch_file.h"

namespace {

// Swallows everything written to it, so the reader's progress lines cost nothing.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

NullBuffer nullBuffer;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "model reader invariant broken: %s\n", what);
    std::abort();
}

bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Face records the reader must find: an "f" token followed by three corner tokens, which are
// consumed even when they are "f" themselves; a face cut short by the end still counts.
long countFaces(const uint8_t* data, size_t size)
{
    long faces = 0;
    int cornersLeft = 0;
    size_t at = 0;
    while (true) {
        while (at < size && isBlank(data[at]))
            ++at;
        if (at == size)
            break;
        const size_t start = at;
        while (at < size && !isBlank(data[at]))
            ++at;
        if (cornersLeft > 0) {
            --cornersLeft;
        } else if (at - start == 1 && data[start] == 'f') {
            ++faces;
            cornersLeft = 3;
        }
    }
    return faces;
}

bool startsWithOrigins(const pointListNode* list)
{
    for (int i = 0; i < 3; ++i, list = list->next)
        if (list == nullptr || list->x != 0 || list->y != 0 || list->z != 0)
            return false;
    return true;
}

// What DrawObject sends to GL, counted by the stand-ins below.
struct DrawCounts {
    long normals = 0;
    long vertices = 0;
    int begun = 0;  // glBegin calls
    int ended = 0;  // glEnd calls
    int matrixDepth = 0;
    bool vertexOutsideBegin = false;
};
DrawCounts drawn;

}  // namespace

// Stand-ins for the GL entry points that OBJFunctions.cpp uses, so no GL library is needed.
void glPushMatrix()
{
    ++drawn.matrixDepth;
}
void glPopMatrix()
{
    --drawn.matrixDepth;
}
void glBegin(GLenum)
{
    ++drawn.begun;
}
void glEnd()
{
    ++drawn.ended;
}
void glNormal3f(GLfloat, GLfloat, GLfloat)
{
    ++drawn.normals;
}
void glVertex3f(GLfloat, GLfloat, GLfloat)
{
    if (drawn.begun != drawn.ended + 1)
        drawn.vertexOutsideBegin = true;
    ++drawn.vertices;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::cout.rdbuf(&nullBuffer);
    openScratchFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OBJFile model;
    std::string path = writeScratchFile(data, size);
    model.LoadInObjectFile(&path[0]);

    const long corners = lengthLL(model.faces);
    if (corners != lengthLL(model.normals))
        fail("corner and normal lists differ in length");
    if (corners % 3 != 0)
        fail("list length is not a multiple of three");
    if (!startsWithOrigins(model.faces) || !startsWithOrigins(model.normals))
        fail("lists do not start with the three origin points");
    if (corners != 3 + 3 * countFaces(data, size))
        fail("not exactly three points per face record");

    drawn = DrawCounts{};
    model.DrawObject();
    if (drawn.begun != 1 || drawn.ended != 1 || drawn.matrixDepth != 0 || drawn.vertexOutsideBegin)
        fail("DrawObject left a primitive or the matrix stack unbalanced");
    if (drawn.vertices != corners || drawn.normals != corners)
        fail("DrawObject did not send one normal and one vertex per corner");
    return 0;
}
