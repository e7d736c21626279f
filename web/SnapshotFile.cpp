// Snapshot files in the browser: the captured image is encoded by the web layer's own TIFF
// writer (DevIL has no web build), and a new file is a download that the browser saves where its
// user keeps downloads, under the snapshot's file name with "-" for each ":", which many file
// systems refuse. The browser finds a free name itself, so numberedName is not needed here.
#include "SnapshotFile.h"

#include <IL/ilut.h>

#include "Capture.h"
#include "SnapshotName.h"  // withoutColons
#include "TiffWriter.h"

// The page side (library.js): offers size bytes at data as a download named name.
extern "C" void webDownload(const char* name, const unsigned char* data, size_t size);

bool captureScreen(std::string& reason)
{
    if (ilutGLScreen() != 0)
        return true;
    reason = "the screen was not captured";
    return false;
}

bool encodeTiff(std::vector<unsigned char>& content, std::string& reason)
{
    const web::Image& image = web::capturedImage();
    if (image.width <= 0 || image.height <= 0) {
        reason = "the screen was not captured";
        return false;
    }
    content = writeTiff(image.width, image.height, image.rgb.data());
    return true;
}

int writeNewFile(const std::string& path, const std::vector<unsigned char>& content, std::string& savedAs)
{
    const std::string name = withoutColons(path.substr(path.rfind('/') + 1));
    webDownload(name.c_str(), content.data(), content.size());
    savedAs = path;
    return 0;
}
