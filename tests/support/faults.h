// Faults injected into the system calls of the snapshot save path. faults.cpp defines write,
// fsync, open, access, link, linkat, rename, renameat2, mkdir and umask in place of the C library's
// for every module of a test program that links it: each does its real work unless a test asks for
// a fault.
#ifndef FAULTS_H
#define FAULTS_H

#include <cstddef>

namespace faults {

enum class Write {
    Real,
    Short,        // writes at most kShortWrite bytes a call
    Interrupted,  // every other call, the first one included, fails with EINTR before writing
    NoSpace,      // fails with ENOSPC
    Nothing,      // returns 0: wrote nothing, and no error
};
constexpr size_t kShortWrite = 1000;
// Bytes that the faulty writes accept in all before they fail the test, far more than any
// snapshot: a write loop that lost count would otherwise fill the disk.
constexpr size_t kMostWritten = size_t{64} << 20;

enum class Fsync {
    Real,
    FailWithIOError,
    KillProcess,  // raises SIGKILL
};

extern Write writeMode;
extern Fsync fsyncMode;
extern bool refuseTmpfile;  // open with O_TMPFILE fails with EOPNOTSUPP, as on a file system without it
// As on FAT through FUSE: link and linkat fail with EPERM, renameat2 with RENAME_NOREPLACE with
// EINVAL.
extern bool refuseLinks;
// How a new name holding ":" fares, which FAT, exFAT and Windows shares refuse.
enum class Colons {
    Allowed,
    // As through fusefat: open with O_CREAT, link and linkat fail with EPERM; rename to such a
    // name fails with EPERM after it has deleted the file renamed.
    RefusedAsFat,
    // As through exfat-fuse: open with O_CREAT, link, linkat and rename fail with ENOENT, although
    // the directory is there; rename keeps the file.
    RefusedAsExfat,
};
extern Colons colons;
extern bool hideProc;      // as in a chroot without /proc: access and linkat of /proc paths fail with ENOENT
extern bool killOnRename;  // rename raises SIGKILL instead of renaming
extern int mkdirError;     // when not 0, mkdir fails with this errno
// Signals raised as if they came at a chosen moment, each once; 0 for none.
extern int raiseAfterNaming;        // right after a link or rename has given a file its name
extern const char* raiseOnWriteOf;  // a write whose bytes start with this text raises raisedOnWrite
extern int raisedOnWrite;           // first, as a signal that comes while the write waits

// The calls of each function into which a fault was injected since the last reset, so that a
// test can see that its fault was met.
struct Met {
    int write = 0;
    int fsync = 0;
    int open = 0;    // O_TMPFILE refused
    int link = 0;    // link, linkat or renameat2 refused
    int colon = 0;   // a name refused for its ":"
    int proc = 0;    // /proc found missing
    int rename = 0;  // killed on rename
    int mkdir = 0;
    int umask = 0;  // calls of umask, fault or none
};
const Met& met();

// Every call back to its real work; met() back to none.
void reset();

}  // namespace faults

#endif
