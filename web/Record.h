// A frame's record: the clears and draws that the program's GL calls made since the frame was last
// carried out, each draw with its vertices, already in eye coordinates, and a copy of the state
// it is drawn with. Plain data, without WebGL, so that the rule for skipping a frame can be tested
// on the desktop (tests/web/web_layer_test.cpp).
#ifndef RECORD_H
#define RECORD_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace web {

constexpr int kLights = 8;  // GL_LIGHT0 to GL_LIGHT7

// A vertex in eye coordinates, with its eye-space normal and its colour.
struct Vertex {
    float position[3];
    float normal[3];
    float colour[4];
};

// A corner of a line segment, which is drawn as two triangles (see the line shader, Shaders.cpp).
struct LineVertex {
    Vertex vertex;    // this end of the segment
    float other[3];   // its other end, in eye coordinates
    float corner[2];  // the side, -1 or 1; the end, -1 the first, 1 the last
};

// Everything a draw depends on besides its vertices: the shaders' uniforms and WebGL's fixed
// state. Only 4-byte members, so that it has no padding and its bytes can be compared.
struct DrawState {
    float projection[16];
    int32_t lighting;
    float sceneColour[4];  // emission plus the scene's ambient light times the material's; diffuse alpha
    int32_t lights;        // enabled lights, in the arrays below
    float lightPosition[kLights][4];
    float lightAmbient[kLights][3];  // the light's colours times the material's
    float lightDiffuse[kLights][3];
    float lightSpecular[kLights][3];
    float lightAttenuation[kLights][3];
    float shininess;
    int32_t fogMode;  // 0 none, 1 linear, 2 exp, 3 exp2
    float fog[3];     // the end, one over the end less the start, the density
    float fogColour[3];
    int32_t viewport[4];  // in the canvas's device pixels
    float halfWidth;      // lines only: half the width of the rectangle a segment is drawn as, device pixels
    int32_t smooth;       // lines only
    int32_t depthTest, blend, cullFace;
    uint32_t depthFunc, blendSource, blendDestination;
};

// One step of a frame's record; only 4-byte members, as in DrawState.
struct Command {
    enum Kind : uint32_t { kTriangles, kLines, kClear };
    Kind kind;
    uint32_t first;  // draws: the first of their vertices in the record's triangles or lines
    uint32_t count;
    uint32_t state;  // draws: the index of their state in the record's states
    uint32_t mask;   // clears: GL's buffer bits
    float clearColour[4];
    float clearDepth;
};

struct Record {
    std::vector<Vertex> triangles;  // three vertices a triangle
    std::vector<LineVertex> lines;  // six corners a segment
    std::vector<DrawState> states;
    std::vector<Command> commands;

    bool empty() const { return commands.empty(); }
    // Begins by clearing the colour and depth buffers, so it makes the whole back buffer whatever
    // the back buffer held before.
    bool whole() const;
    // Empties it, keeping its storage.
    void clear();
};

// Byte for byte: the same commands, states and vertices. (A float's bytes: 0 and -0 differ.)
bool operator==(const Record& a, const Record& b);

// What the vertices collected since the last draw are drawn as.
enum class Batch { kNone, kTriangles, kLines };

// Collects a frame's record. The primitives' triangles and segments go straight into the record's
// arrays and wait there, as one batch, until draw records them as one draw with the state of that
// moment: the caller draws them before anything they depend on changes.
class Recorder {
public:
    Record& record() { return record_; }
    Batch batch() const { return batch_; }
    // Vertices wait to be recorded as a draw.
    bool waiting() const;
    // Starts a batch of kind, after what waited of the other kind has been drawn.
    void start(Batch kind);
    void triangle(const Vertex& a, const Vertex& b, const Vertex& c);
    void segment(const Vertex& a, const Vertex& b);
    // Records the vertices that wait as one draw with state, and ends the batch.
    void draw(const DrawState& state);
    // Records a clear of mask's buffers (after what waits has been drawn).
    void clear(uint32_t mask, const float colour[4], float depth);
    // Starts a new record in the storage of the one before.
    void restart();

private:
    // The end of the record's array that batches of kind go into: triangles, or else lines.
    size_t end(Batch kind) const;

    Record record_;
    Batch batch_ = Batch::kNone;
    size_t batchFirst_ = 0;  // the batch's first vertex in the record's triangles or lines
};

// What the back buffer holds, as the records carried out into it tell. A record that makes the
// whole back buffer and is the same as the one that made its content would give the same pixels
// again, so it need not be carried out: an idle program draws the same frame over and over, and
// costs the browser's renderer (which may be the processor, as SwiftShader is) next to nothing.
class BackBufferContent {
public:
    // Carrying out record would give the back buffer the content it has: the content was made by
    // a record that began by clearing the whole back buffer, and record is that one, byte for byte.
    bool holds(const Record& record) const;
    // record has been carried out into the back buffer. When it made the whole back buffer it is
    // kept, by exchanging it with the one kept before, whose storage it then holds.
    void drawn(Record& record);
    // The back buffer's content is unknown (new, or its context lost): no record is held by it.
    void forget();
    // The content's number: each content drawn has a new one; 0 while it is unknown.
    uint64_t id() const { return id_; }

private:
    Record made_;         // the record that made the content, when it was whole
    bool known_ = false;  // made_ is that record
    uint64_t id_ = 0;
    uint64_t lastId_ = 0;
};

}  // namespace web

#endif
