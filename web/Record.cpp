// The frame's record, its collection and the rule for skipping it (see Record.h).
#include "Record.h"

#include <GL/gl.h>  // the buffer bits of a clear

#include <algorithm>
#include <cstring>

namespace web {

namespace {

// The record is compared as bytes: its types have no padding (their members are all 4 bytes),
// and floats with other bytes may draw other pixels (0 and -0 differ as divisors).
bool sameBytes(const void* a, const void* b, size_t size)
{
    // Empty arrays may have null data, and memcmp must not be given null even for zero bytes, so a
    // zero size counts as the same without calling it.
    return size == 0 || std::memcmp(a, b, size) == 0;
}

template <typename T> bool sameBytes(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size() * sizeof(T));
}

// Each product counts 4-byte members: a light adds 16, its position's 4 and 3 each for its three
// colours and its attenuation, so kLights of 8 add 128.
static_assert(sizeof(Vertex) == 10 * 4 && sizeof(LineVertex) == 15 * 4 && sizeof(Command) == 10 * 4 &&
                  sizeof(DrawState) == (16 + 1 + 4 + 1 + kLights * 16 + 1 + 1 + 3 + 3 + 4 + 1 + 1 + 6) * 4,
              "the record's types have padding, whose bytes would be compared");

}  // namespace

bool Record::whole() const
{
    // A clear of the colour alone would keep the depth that the frame before left, and the draws
    // depend on that depth.
    if (commands.empty() || commands.front().kind != Command::kClear)
        return false;
    const uint32_t both = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    return (commands.front().mask & both) == both;
}

void Record::clear()
{
    triangles.clear();
    lines.clear();
    states.clear();
    commands.clear();
}

bool operator==(const Record& a, const Record& b)
{
    return sameBytes(a.commands, b.commands) && sameBytes(a.states, b.states) && sameBytes(a.triangles, b.triangles) &&
           sameBytes(a.lines, b.lines);
}

// --- Recorder ---

size_t Recorder::end(Batch kind) const
{
    return kind == Batch::kTriangles ? record_.triangles.size() : record_.lines.size();
}

bool Recorder::waiting() const
{
    // start marks the array's end, so anything added since lies beyond it.
    return batch_ != Batch::kNone && end(batch_) > batchFirst_;
}

void Recorder::start(Batch kind)
{
    batch_ = kind;
    batchFirst_ = end(kind);
}

void Recorder::triangle(const Vertex& a, const Vertex& b, const Vertex& c)
{
    record_.triangles.insert(record_.triangles.end(), {a, b, c});
}

void Recorder::segment(const Vertex& a, const Vertex& b)
{
    // Each corner carries the other end too, so the shader can find the segment's direction:
    // corner {1, -1} is the last end, b, on side -1, with a as its other end.
    const Vertex* ends[2] = {&a, &b};
    // Two triangles over the corners (first end, side -1), (first, 1), (last, -1), (last, 1).
    constexpr int kCorners[6][2] = {{0, -1}, {0, 1}, {1, -1}, {0, 1}, {1, 1}, {1, -1}};
    for (const auto& corner : kCorners) {
        const int end = corner[0];
        LineVertex v{};
        v.vertex = *ends[end];
        std::memcpy(v.other, ends[1 - end]->position, sizeof v.other);
        v.corner[0] = static_cast<float>(corner[1]);
        v.corner[1] = end == 0 ? -1.0f : 1.0f;
        record_.lines.push_back(v);
    }
}

void Recorder::draw(const DrawState& state)
{
    if (waiting()) {
        std::vector<DrawState>& states = record_.states;
        // Only the last state is compared, so consecutive draws with the same state share one
        // entry.
        if (states.empty() || !sameBytes(&states.back(), &state, sizeof state))
            states.push_back(state);
        Command command{};
        command.kind = batch_ == Batch::kTriangles ? Command::kTriangles : Command::kLines;
        command.first = static_cast<uint32_t>(batchFirst_);
        // Counted in vertices: three for a triangle, six for a segment.
        command.count = static_cast<uint32_t>(end(batch_) - batchFirst_);
        command.state = static_cast<uint32_t>(states.size() - 1);
        record_.commands.push_back(command);
    }
    // The batch ends even when nothing waited, so the next primitive starts a batch at the arrays'
    // current end.
    batch_ = Batch::kNone;
}

void Recorder::clear(uint32_t mask, const float colour[4], float depth)
{
    Command command{};
    command.kind = Command::kClear;
    command.mask = mask;
    std::copy(colour, colour + 4, command.clearColour);
    command.clearDepth = depth;
    record_.commands.push_back(command);
}

void Recorder::restart()
{
    record_.clear();
    batch_ = Batch::kNone;
}

// --- BackBufferContent ---

bool BackBufferContent::holds(const Record& record) const
{
    return known_ && record == made_;
}

void BackBufferContent::drawn(Record& record)
{
    // Every record drawn gets a new number, whole or not.
    id_ = ++lastId_;
    known_ = record.whole();
    // The kept record's storage comes back in record, to be used by the next frame once it is
    // restarted.
    if (known_)
        std::swap(made_, record);
}

void BackBufferContent::forget()
{
    known_ = false;
    id_ = 0;
}

}  // namespace web
