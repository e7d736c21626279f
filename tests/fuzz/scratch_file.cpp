/*
 * Keeps one unlinked file in /dev/shm open for the process and rewrites it for each input. The
 * returned /proc/self/fd path lets a path-taking reader open a file that has no name.
 * openScratchFile must run before writeScratchFile.
 */
#include "scratch_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int scratchFile = -1;     // the unlinked file's descriptor
std::string scratchPath;  // the name under which it opens

}  // namespace

void openScratchFile()
{
    char name[] = "/dev/shm/model_reader_fuzz_XXXXXX";
    scratchFile = mkstemp(name);
    if (scratchFile < 0) {
        std::perror("mkstemp in /dev/shm");
        std::exit(1);
    }
    unlink(name);
    scratchPath = "/proc/self/fd/" + std::to_string(scratchFile);
}

const std::string& writeScratchFile(const uint8_t* data, size_t size)
{
    if (ftruncate(scratchFile, 0) != 0) {
        std::perror("ftruncate");
        std::exit(1);
    }
    // pwrite may take fewer bytes than asked, so the loop writes the rest from where it stopped; a
    // return of 0 or -1 ends the process.
    for (size_t done = 0; done < size;) {
        const ssize_t wrote = pwrite(scratchFile, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0) {
            std::perror("pwrite");
            std::exit(1);
        }
        done += static_cast<size_t>(wrote);
    }
    return scratchPath;
}
