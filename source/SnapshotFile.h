// Snapshot files: the window captured, the capture encoded as TIFF in memory, and new files written
// whole or not at all, never over an existing file.
#ifndef SNAPSHOTFILE_H
#define SNAPSHOTFILE_H

#include <csignal>
#include <string>
#include <vector>

// Makes what the GL read buffer holds (the back buffer: capture before the swap that shows it) the
// image that encodeTiff encodes. On failure returns false with the reason; the image from before
// is then not to be encoded.
bool captureScreen(std::string& reason);

// The captured image as TIFF file content. On failure returns false with the reason.
bool encodeTiff(std::vector<unsigned char>& content, std::string& reason);

// How many names writeNewFile tries for a file before it gives up: numberedName 1 to this. A
// snapshot name comes round only when an earlier run saved a snapshot with the same number at the
// same second of the day, so this many are never taken in practice, and trying them all costs
// a few milliseconds.
constexpr int kNewFileNames = 1000;

// The n-th name tried for path, n from 1: path itself, then path with "-n" before its extension
// ("./Renders/a.tiff" gives "./Renders/a-2.tiff"), or at its end when it has none.
std::string numberedName(const std::string& path, int n);

// Writes content to a new file under the first free one of path's numbered names, whole or not at
// all: the file takes its name only once every byte is on the disk, and no existing file is ever
// replaced. Where the file system refuses the names for their ":" (FAT, exFAT, Windows shares),
// the names with "-" in place of each ":" are taken instead. Returns 0 with savedAs set to the
// name taken, or the errno of the step that failed (EEXIST when every name is taken), and then
// leaves no new file. Sets namingFile (below) before it first tries a name.
// NOTE: a process killed while writing leaves no file either, except where the file cannot be
// written without a name (a file system without such files, or no /proc to link one in through):
// there a hidden temporary file, .snapshot-XXXXXX.part, stays behind, and a kill in the instant
// between reserving a name and moving the file there leaves an empty file under that name. A
// damaged snapshot is never left.
int writeNewFile(const std::string& path, const std::vector<unsigned char>& content, std::string& savedAs);

// Set to 1 by writeNewFile just before it first tries to give the file a name, and left so: from
// then on, until whoever reports the outcome has put it where a signal handler can read it and
// sets this back to 0 (releaseQuit, GLFunctions.h), a handler cannot tell whether the file is saved.
inline volatile std::sig_atomic_t namingFile = 0;

#endif
