// Faults injected into the system calls of the snapshot save path. faults.cpp defines write,
// fsync, open, renameat2 and mkdir in place of the C library's for every module of a test program that links
// it: each does its real work unless a test asks for a fault.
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

enum class Fsync {
    Real,
    FailWithIOError,
    KillProcess,  // raises SIGKILL
};

extern Write writeMode;
extern Fsync fsyncMode;
extern bool refuseTmpfile;    // open with O_TMPFILE fails with EOPNOTSUPP, as on a file system without it
extern bool refuseNoReplace;  // renameat2 with RENAME_NOREPLACE fails with EINVAL, as where it is not known
extern int mkdirError;        // when not 0, mkdir fails with this errno

// The calls of each function into which a fault was injected since the last reset, so that a
// test can see that its fault was met.
struct Met {
    int write = 0;
    int fsync = 0;
    int open = 0;
    int renameat2 = 0;
    int mkdir = 0;
};
const Met& met();

// Every call back to its real work; met() back to none.
void reset();

}  // namespace faults

#endif
