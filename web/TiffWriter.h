// A small TIFF writer: 8-bit RGB images as baseline TIFF files with LZW compression, the kind of
// file that the desktop program's snapshots are.
#ifndef TIFFWRITER_H
#define TIFFWRITER_H

#include <cstddef>
#include <vector>

// The TIFF file of a width by height image of RGB pixels, rows top first, 3 bytes a pixel.
std::vector<unsigned char> writeTiff(int width, int height, const unsigned char* rgb);

// The bytes compressed with TIFF's LZW (a clear code first, codes of 9 to 12 bits, most
// significant bit first, each wider code taken one entry early, and an end code).
std::vector<unsigned char> compressLzw(const unsigned char* bytes, size_t count);

#endif
