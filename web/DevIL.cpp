// The image library's functions that the program calls, for the browser: start-up, which needs
// nothing, and the capture of the screen, kept as the image that the next snapshot encodes.
#include <IL/il.h>
#include <IL/ilu.h>
#include <IL/ilut.h>

#include "Capture.h"
#include "FixedFunction.h"

web::Image& web::capturedImage()
{
    static Image image;
    return image;
}

extern "C" {

void ilInit() {}

void iluInit() {}

ILboolean ilutInit()
{
    return 1;
}

ILboolean ilutGLScreen()
{
    web::Image& image = web::capturedImage();
    web::readBackBuffer(image.rgb, image.width, image.height);
    return 1;
}

}  // extern "C"
