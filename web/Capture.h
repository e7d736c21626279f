// The screen capture that a snapshot saves, which DevIL holds as its current image on the desktop.
#ifndef CAPTURE_H
#define CAPTURE_H

#include <vector>

namespace web {

struct Image {
    int width = 0;  // pixels; 0 before the first capture
    int height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top first
};

// What the last ilutGLScreen captured.
Image& capturedImage();

}  // namespace web

#endif
