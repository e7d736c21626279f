// The window's frame buffers in WebGL. The back buffer is a texture that every frame is drawn into
// and that keeps its content after a swap; the canvas shows a copy of it. The browser shows the
// canvas only between two tasks, so the frames swapped inside one (an input callback's) wait as
// textures of their own, to be shown one per display frame. Each frame carries the number of its
// content (BackBufferContent), so that a frame that the canvas shows already is not drawn on it
// again.
#include <algorithm>
#include <cstring>

#include "Backend.h"

namespace web {

namespace {

constexpr size_t kMaxWaitingFrames = 8;  // frames swapped in one task, to be shown one per display frame

GLuint newFrameTexture()
{
    const FrameBuffers& f = backend().frames;
    GLuint texture = 0;
    emscripten_glGenTextures(1, &texture);
    emscripten_glBindTexture(GL_TEXTURE_2D, texture);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    emscripten_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    emscripten_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, f.width, f.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return texture;
}

// A back buffer of size, in place of the one before (if any), with unknown content.
void makeBackBuffer(const WindowSize& size)
{
    FrameBuffers& f = backend().frames;
    for (const WaitingFrame& frame : f.waiting)
        f.spare.push_back(frame.texture);
    f.waiting.clear();
    if (f.texture != 0)
        f.spare.push_back(f.texture);
    for (GLuint texture : f.spare)
        emscripten_glDeleteTextures(1, &texture);
    f.spare.clear();

    f.width = size.pixelWidth;
    f.height = size.pixelHeight;
    f.scale.x = static_cast<float>(size.pixelWidth) / static_cast<float>(std::max(size.width, 1));
    f.scale.y = static_cast<float>(size.pixelHeight) / static_cast<float>(std::max(size.height, 1));
    f.texture = newFrameTexture();
    emscripten_glBindRenderbuffer(GL_RENDERBUFFER, f.depth);
    // Depth and stencil together: WebGL 1's one depth format of 24 bits.
    emscripten_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_STENCIL, f.width, f.height);
    emscripten_glBindFramebuffer(GL_FRAMEBUFFER, f.framebuffer);
    emscripten_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.texture, 0);
    emscripten_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, f.depth);
    f.content.forget();
    f.shown = 0;
}

// Draws texture over the whole canvas, unless the canvas shows its content already; then goes
// back to drawing into the back buffer.
Shown show(GLuint texture, uint64_t content)
{
    Backend& b = backend();
    FrameBuffers& f = b.frames;
    if (content != 0 && content == f.shown)
        return Shown::kSame;
    f.shown = content;
    emscripten_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    DrawState whole{};  // no depth test, blending or culling
    whole.depthFunc = GL_LESS;
    whole.blendSource = GL_ONE;
    whole.blendDestination = GL_ZERO;
    whole.viewport[2] = f.width;
    whole.viewport[3] = f.height;
    setRenderState(whole);
    emscripten_glUseProgram(b.programs.show);
    emscripten_glBindTexture(GL_TEXTURE_2D, texture);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, f.quad);
    for (GLuint attribute = kNormal; attribute <= kCorner; ++attribute)
        emscripten_glDisableVertexAttribArray(attribute);
    pointAttribute(kPosition, 2, 0, 0);
    emscripten_glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    emscripten_glBindFramebuffer(GL_FRAMEBUFFER, f.framebuffer);
    // The first frame is on its way: the browser links the lines' program while it shows it.
    startLinesProgram(b.programs);
    return Shown::kNew;
}

}  // namespace

void makeFrameBuffers(const WindowSize& size)
{
    Backend& b = backend();
    FrameBuffers& f = b.frames;
    emscripten_glGenBuffers(1, &b.vertexBuffer);
    emscripten_glGenBuffers(1, &f.quad);
    const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, f.quad);
    emscripten_glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    emscripten_glGenFramebuffers(1, &f.framebuffer);
    emscripten_glGenRenderbuffers(1, &f.depth);
    f.texture = 0;
    f.waiting.clear();
    f.spare.clear();
    forgetRenderState();
    makeBackBuffer(size);
}

void resizeBackBuffer(const WindowSize& size)
{
    execute();
    makeBackBuffer(size);
}

Shown swapBuffers(bool showNow)
{
    execute();
    FrameBuffers& f = backend().frames;
    if (showNow && f.waiting.empty())
        return show(f.texture, f.content.id());
    GLuint frame = 0;
    if (f.waiting.size() >= kMaxWaitingFrames) {
        frame = f.waiting.back().texture;
        f.waiting.pop_back();
    } else if (!f.spare.empty()) {
        frame = f.spare.back();
        f.spare.pop_back();
    } else {
        frame = newFrameTexture();
    }
    emscripten_glBindTexture(GL_TEXTURE_2D, frame);
    emscripten_glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, f.width, f.height);
    f.waiting.push_back({frame, f.content.id()});
    return Shown::kNothing;
}

Shown showWaitingFrame()
{
    FrameBuffers& f = backend().frames;
    if (f.waiting.empty())
        return Shown::kNothing;
    const WaitingFrame frame = f.waiting.front();
    f.waiting.pop_front();
    f.spare.push_back(frame.texture);
    return show(frame.texture, frame.content);
}

void readBackBuffer(std::vector<unsigned char>& rgb, int& width, int& height)
{
    execute();
    const Backend& b = backend();
    int32_t area[4];
    deviceViewport(b.gl, b.frames.scale, area);
    width = std::max(area[2], 0);
    height = std::max(area[3], 0);
    const size_t row = static_cast<size_t>(width);
    std::vector<unsigned char> rgba(row * static_cast<size_t>(height) * 4);
    emscripten_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    emscripten_glReadPixels(area[0], area[1], width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    rgb.resize(row * static_cast<size_t>(height) * 3);
    // GL's rows start at the bottom.
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        const unsigned char* from = rgba.data() + (static_cast<size_t>(height) - 1 - y) * row * 4;
        unsigned char* to = rgb.data() + y * row * 3;
        for (size_t x = 0; x < row; ++x, from += 4, to += 3)
            std::memcpy(to, from, 3);
    }
}

}  // namespace web
