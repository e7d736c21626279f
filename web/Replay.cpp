// A frame's record carried out with WebGL into the back buffer: its vertices in one buffer, then
// each clear, and each draw with its state and its program's uniforms set first.
#include <algorithm>
#include <cstddef>

#include "Backend.h"

namespace web {

namespace {

void setEnabled(GLenum cap, int32_t on)
{
    // Any nonzero value counts as on.
    if (on != 0)
        emscripten_glEnable(cap);
    else
        emscripten_glDisable(cap);
}

// Uses program, its uniforms set from the record's state at index (unless they were already).
void useProgram(Program& program, const DrawState& s, size_t index)
{
    // The program is bound every time, because program.state tracks only its uniforms, not which
    // program is in use.
    emscripten_glUseProgram(program.id);
    if (program.state == index)
        return;
    program.state = index;
    emscripten_glUniformMatrix4fv(program.projection, 1, GL_FALSE, s.projection);
    emscripten_glUniform1i(program.lighting, s.lighting);
    // With lighting off, the vertex shader returns the vertex colour, so the light uniforms are
    // left as they were.
    if (s.lighting != 0) {
        emscripten_glUniform4fv(program.sceneColour, 1, s.sceneColour);
        emscripten_glUniform1i(program.lights, s.lights);
        if (s.lights > 0) {
            // Only the enabled lights are sent, as the first rows of each array.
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
    // uViewport exists only in the LINES code, so the triangles program finds its location as -1.
    if (program.viewport >= 0) {
        // The shader needs only the width and height, to go to window coordinates and back.
        emscripten_glUniform2f(program.viewport, static_cast<GLfloat>(s.viewport[2]),
                               static_cast<GLfloat>(s.viewport[3]));
        emscripten_glUniform1f(program.halfWidth, s.halfWidth);
        emscripten_glUniform1i(program.smooth, s.smooth);
    }
}

// Points the attributes at the triangles' or the lines' part of the vertex buffer, which holds
// the record's triangles and then its lines.
void pointAttributes(Command::Kind kind, size_t triangleBytes)
{
    if (kind == Command::kTriangles) {
        pointAttribute(kPosition, 3, sizeof(Vertex), offsetof(Vertex, position));
        pointAttribute(kNormal, 3, sizeof(Vertex), offsetof(Vertex, normal));
        pointAttribute(kColour, 4, sizeof(Vertex), offsetof(Vertex, colour));
        // Triangle vertices have no other end or corner.
        emscripten_glDisableVertexAttribArray(kOther);
        emscripten_glDisableVertexAttribArray(kCorner);
        return;
    }
    constexpr GLsizei kStride = sizeof(LineVertex);
    // Line vertices begin after the triangles: with 2 triangles, which are 6 vertices of 40 bytes,
    // the first line vertex is at 240 and the next at 300.
    const size_t vertex = triangleBytes + offsetof(LineVertex, vertex);
    pointAttribute(kPosition, 3, kStride, vertex + offsetof(Vertex, position));
    pointAttribute(kNormal, 3, kStride, vertex + offsetof(Vertex, normal));
    pointAttribute(kColour, 4, kStride, vertex + offsetof(Vertex, colour));
    pointAttribute(kOther, 3, kStride, triangleBytes + offsetof(LineVertex, other));
    pointAttribute(kCorner, 2, kStride, triangleBytes + offsetof(LineVertex, corner));
}

// Draws record into the bound frame buffer.
void replay(const Record& record)
{
    Backend& b = backend();
    const size_t triangleBytes = record.triangles.size() * sizeof(Vertex);
    const size_t lineBytes = record.lines.size() * sizeof(LineVertex);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, b.vertexBuffer);
    // The buffer is sized for both parts at once, then filled part by part, skipping an empty
    // part.
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangleBytes + lineBytes), nullptr,
                            GL_STREAM_DRAW);
    if (triangleBytes > 0)
        emscripten_glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(triangleBytes), record.triangles.data());
    if (lineBytes > 0)
        emscripten_glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(triangleBytes),
                                   static_cast<GLsizeiptr>(lineBytes), record.lines.data());
    // State indices belong to one record, so neither program's uniforms count as set for this one.
    b.programs.triangles.state = b.programs.lines.state = Program::kNoState;
    // No draw is kClear, so the first draw always points the attributes.
    Command::Kind pointed = Command::kClear;  // the kind of vertices the attributes point at
    for (const Command& command : record.commands) {
        if (command.kind == Command::kClear) {
            emscripten_glClearColor(command.clearColour[0], command.clearColour[1], command.clearColour[2],
                                    command.clearColour[3]);
            emscripten_glClearDepthf(command.clearDepth);
            emscripten_glClear(command.mask);
            continue;
        }
        const DrawState& state = record.states[command.state];
        setRenderState(state);
        useProgram(command.kind == Command::kTriangles ? b.programs.triangles : b.programs.lines, state, command.state);
        // The attributes are pointed again only when the kind of vertices changes between draws.
        if (command.kind != pointed)
            pointAttributes(command.kind, triangleBytes);
        pointed = command.kind;
        // first and count are in vertices of the command's own part, since the attribute offsets
        // already skip the triangles.
        emscripten_glDrawArrays(GL_TRIANGLES, static_cast<GLint>(command.first), static_cast<GLsizei>(command.count));
    }
}

}  // namespace

void setRenderState(const DrawState& s)
{
    RenderState& applied = backend().applied;
    const DrawState& was = applied.set;
    // While the state is unknown, every piece is set, whatever the last stored state says.
    const bool all = !applied.known;
    if (all || s.depthTest != was.depthTest)
        setEnabled(GL_DEPTH_TEST, s.depthTest);
    if (all || s.blend != was.blend)
        setEnabled(GL_BLEND, s.blend);
    if (all || s.cullFace != was.cullFace)
        setEnabled(GL_CULL_FACE, s.cullFace);
    if (all || s.depthFunc != was.depthFunc)
        emscripten_glDepthFunc(s.depthFunc);
    if (all || s.blendSource != was.blendSource || s.blendDestination != was.blendDestination)
        emscripten_glBlendFunc(s.blendSource, s.blendDestination);
    if (all || !std::equal(s.viewport, s.viewport + 4, was.viewport))
        emscripten_glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    // The whole state is stored, though only its fixed-state members are compared above.
    applied.set = s;
    applied.known = true;
}

void forgetRenderState()
{
    // The next setRenderState then sets all of WebGL's fixed state again.
    backend().applied.known = false;
}

void pointAttribute(Attribute attribute, GLint size, GLsizei stride, size_t offset)
{
    emscripten_glEnableVertexAttribArray(attribute);
    // WebGL takes the offset in the bound buffer in place of a pointer.
    const void* at = reinterpret_cast<const void*>(offset);  // NOLINT(performance-no-int-to-ptr)
    emscripten_glVertexAttribPointer(attribute, size, GL_FLOAT, GL_FALSE, stride, at);
}

void execute()
{
    // Records what still waits as a draw, so the record holds every draw of the frame.
    flush();
    Backend& b = backend();
    Record& record = b.recorder.record();
    if (record.empty())
        return;
    // Until the programs it needs have linked nothing can be drawn; the display frame says why.
    if (finishPrograms(b.programs, !record.lines.empty()).empty() && !b.frames.content.holds(record)) {
        replay(record);
        b.frames.content.drawn(record);
    }
    // The record is discarded whether it was drawn, skipped, or could not be drawn because a
    // program had not linked.
    b.recorder.restart();
}

}  // namespace web
