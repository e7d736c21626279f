// The web layer's GL state, and its WebGL context: taken over from the page, and made again
// when the browser restores it after a loss.
#include "Backend.h"

#include <algorithm>

// The page side (library.js): makes the WebGL context that the page made on its canvas, with the
// attributes it chose (web/shell.html), the current one; its handle, or 0 when there is none.
extern "C" EMSCRIPTEN_WEBGL_CONTEXT_HANDLE webTakeContext();

namespace web {

Backend& backend()
{
    static Backend state;
    return state;
}

void flush()
{
    Backend& b = backend();
    if (b.recorder.waiting())
        b.recorder.draw(drawState(b.gl, b.frames.scale));
}

bool openContext()
{
    Backend& b = backend();
    b.context = webTakeContext();
    if (b.context == 0)
        return false;
    startPrograms(b.programs);
    return true;
}

void openWindow(const WindowSize& size)
{
    makeFrameBuffers(size);
    const GLint whole[4] = {0, 0, size.width, size.height};
    std::copy(whole, whole + 4, backend().gl.viewport);
}

void restoreContext(const WindowSize& size)
{
    // The objects of the lost context are gone with it: their names are only forgotten.
    startPrograms(backend().programs);
    makeFrameBuffers(size);
}

std::string programFailures(bool all)
{
    return finishPrograms(backend().programs, all);
}

}  // namespace web
