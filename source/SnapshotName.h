// Snapshot names: where snapshots go and what they are called, the same in the desktop build and
// in the browser build.
#ifndef SNAPSHOTNAME_H
#define SNAPSHOTNAME_H

#include <ctime>
#include <string>

// The folder of the working directory that snapshots are written into.
inline constexpr char kRendersDir[] = "Renders";
// How every snapshot's name starts: a path into kRendersDir.
inline constexpr char kSnapshotPrefix[] = "./Renders/Orlenne_Render_";

// The name of snapshot number taken at when: kSnapshotPrefix, the number, "_", the local time of
// day as hh:mm:ss, ".tiff"; for example ./Renders/Orlenne_Render_0_21:49:08.tiff. The time of day
// is empty should the system be unable to tell it.
std::string snapshotName(int number, time_t when);

// Where the file's own name starts in path, after its directory.
size_t nameStart(const std::string& path);

// path with "-" for each ":" in its file name (after its last "/"): the name under which a file
// system that refuses ":" (FAT, exFAT, Windows shares) takes a snapshot, and a browser downloads it.
std::string withoutColons(std::string path);

#endif
