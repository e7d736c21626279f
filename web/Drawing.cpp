// Whether the page holds a drawing that leaving or reloading it would lose, for the page to ask
// first: a stored shape, a stroke being drawn, or a bomb put down or set off. Only the program's
// page links this.
#include <emscripten/emscripten.h>

#include "Explosions.h"
#include "Globals.h"
#include "uObject.h"

extern "C" EMSCRIPTEN_KEEPALIVE int webHasDrawing()
{
    return !objectList.empty() || movementSlate != nullptr || !Explosions.empty() ? 1 : 0;
}
