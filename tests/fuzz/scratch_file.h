// The file through which a fuzz target hands each input to a reader that takes a path.
#ifndef SCRATCH_FILE_H
#define SCRATCH_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

// Makes this process's scratch file in /dev/shm, unlinked at once so that nothing is left behind,
// not even by a crash. Ends the process when it cannot.
void openScratchFile();

// Replaces the scratch file's contents with data and returns the name under which it opens:
// /proc/self/fd/N. Ends the process when it cannot write.
const std::string& writeScratchFile(const uint8_t* data, size_t size);

#endif
