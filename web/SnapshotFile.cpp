// Snapshot files in the browser: the screen is captured from the back buffer and encoded by the
// web layer's own TIFF writer (DevIL has no web build), and a new file is a download that the
// browser saves where its user keeps downloads, under the snapshot's file name with "-" for each
// ":", which many file systems refuse. The browser finds a free name itself, so numberedName is not
// needed here.
#include "SnapshotFile.h"

#include "FixedFunction.h"  // readBackBuffer
#include "SnapshotName.h"   // withoutColons
#include "TiffWriter.h"

// The page side (library.js): offers size bytes at data as a download named name.
extern "C" void webDownload(const char* name, const unsigned char* data, size_t size);

namespace {

// The last screen captured, which the next snapshot encodes, as DevIL holds it on the desktop.
struct Image {
    int width = 0;  // pixels; 0 before the first capture
    int height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top first
} captured;

}  // namespace

bool captureScreen(std::string&)
{
    web::readBackBuffer(captured.rgb, captured.width, captured.height);
    return true;
}

bool encodeTiff(std::vector<unsigned char>& content, std::string& reason)
{
    if (captured.width <= 0 || captured.height <= 0) {
        reason = "the screen was not captured";
        return false;
    }
    content = writeTiff(captured.width, captured.height, captured.rgb.data());
    return true;
}

int writeNewFile(const std::string& path, const std::vector<unsigned char>& content, std::string& savedAs)
{
    const std::string name = withoutColons(path.substr(path.rfind('/') + 1));
    webDownload(name.c_str(), content.data(), content.size());
    savedAs = path;
    return 0;
}
