#include "faults.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>  // rename, renameat2, RENAME_NOREPLACE
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace faults {

Write writeMode = Write::Real;
Fsync fsyncMode = Fsync::Real;
bool refuseTmpfile = false;
bool refuseLinks = false;
Colons colons = Colons::Allowed;
bool hideProc = false;
bool killOnRename = false;
int mkdirError = 0;
int raiseAfterNaming = 0;
const char* raiseOnWriteOf = nullptr;
int raisedOnWrite = 0;

namespace {

Met injected;
bool interruptNext = true;  // for Write::Interrupted: whether the next call fails
size_t faultyBytes = 0;     // bytes accepted by faulty writes since the last reset

bool hasColonInName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return std::strchr(slash != nullptr ? slash + 1 : path, ':') != nullptr;
}

bool isProcPath(const char* path)
{
    return std::strncmp(path, "/proc/", std::strlen("/proc/")) == 0;
}

// Raises signal, the fault asked for; a fault that cannot be raised ends the test program at once.
void raiseFault(int signal)
{
    if (raise(signal) != 0)
        std::abort();
}

// Refuses a new name for its ":" when the file system is to. Returns true when it did.
bool refusedName(const char* path)
{
    if (colons == Colons::Allowed || !hasColonInName(path))
        return false;
    ++injected.colon;
    errno = colons == Colons::RefusedAsFat ? EPERM : ENOENT;
    return true;
}

// Raises the signal asked for once a file has taken its name, that is when result is 0. Returns
// result.
int named(int result)
{
    const int signal = raiseAfterNaming;
    if (result == 0 && signal != 0) {
        raiseAfterNaming = 0;
        raiseFault(signal);
    }
    return result;
}

// Refuses a new link as the file system is to: every link, or one to a name with ":". Returns true
// when it did.
bool refusedLink(const char* to)
{
    if (refuseLinks) {
        ++injected.link;
        errno = EPERM;
        return true;
    }
    return refusedName(to);
}

// Counts the bytes a faulty write accepts, and ends the test program once they pass kMostWritten:
// a write loop that never gets done must not fill the disk.
void countFaultyBytes(size_t size)
{
    faultyBytes += size;
    if (faultyBytes > kMostWritten) {
        std::cerr << "faulty writes accepted more than " << kMostWritten << " bytes: a write loop does not end\n";
        std::abort();
    }
}

}  // namespace

const Met& met()
{
    return injected;
}

void reset()
{
    writeMode = Write::Real;
    fsyncMode = Fsync::Real;
    refuseTmpfile = false;
    refuseLinks = false;
    colons = Colons::Allowed;
    hideProc = false;
    killOnRename = false;
    mkdirError = 0;
    raiseAfterNaming = 0;
    raiseOnWriteOf = nullptr;
    raisedOnWrite = 0;
    injected = Met();
    interruptNext = true;
    faultyBytes = 0;
}

}  // namespace faults

// The real work goes straight to the kernel, past the C library's functions that these replace.

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    using faults::Write;
    const char* start = faults::raiseOnWriteOf;
    if (start != nullptr && size >= std::strlen(start) && std::memcmp(data, start, std::strlen(start)) == 0) {
        faults::raiseOnWriteOf = nullptr;
        faults::raiseFault(faults::raisedOnWrite);
    }
    switch (faults::writeMode) {
    case Write::Real:
        return syscall(SYS_write, fd, data, size);
    case Write::Short:
        if (size > faults::kShortWrite) {
            ++faults::injected.write;
            size = faults::kShortWrite;
        }
        break;
    case Write::Interrupted: {
        const bool interrupt = faults::interruptNext;
        faults::interruptNext = !interrupt;
        if (interrupt) {
            ++faults::injected.write;
            errno = EINTR;
            return -1;
        }
        break;
    }
    case Write::NoSpace:
        ++faults::injected.write;
        errno = ENOSPC;
        return -1;
    case Write::Nothing:
        ++faults::injected.write;
        return 0;
    }
    faults::countFaultyBytes(size);
    return syscall(SYS_write, fd, data, size);
}

extern "C" int fsync(int fd)
{
    using faults::Fsync;
    switch (faults::fsyncMode) {
    case Fsync::Real:
        break;
    case Fsync::FailWithIOError:
        ++faults::injected.fsync;
        errno = EIO;
        return -1;
    case Fsync::KillProcess:
        faults::raiseFault(SIGKILL);
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int open(const char* path, int flags, ...)
{
    const bool tmpfile = (flags & O_TMPFILE) == O_TMPFILE;
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || tmpfile) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (tmpfile && faults::refuseTmpfile) {
        ++faults::injected.open;
        errno = EOPNOTSUPP;
        return -1;
    }
    if (!tmpfile && (flags & O_CREAT) != 0 && faults::refusedName(path))
        return -1;
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

extern "C" int access(const char* path, int mode)
{
    if (faults::hideProc && faults::isProcPath(path)) {
        ++faults::injected.proc;
        errno = ENOENT;
        return -1;
    }
    return static_cast<int>(syscall(SYS_faccessat, AT_FDCWD, path, mode));
}

extern "C" int link(const char* from, const char* to)
{
    if (faults::refusedLink(to))
        return -1;
    return faults::named(static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0)));
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    if (faults::hideProc && faults::isProcPath(from)) {
        ++faults::injected.proc;
        errno = ENOENT;
        return -1;
    }
    if (faults::refusedLink(to))
        return -1;
    return faults::named(static_cast<int>(syscall(SYS_linkat, fromDir, from, toDir, to, flags)));
}

extern "C" int rename(const char* from, const char* to)
{
    if (faults::killOnRename) {
        ++faults::injected.rename;
        faults::raiseFault(SIGKILL);
        return -1;
    }
    if (faults::colons == faults::Colons::RefusedAsFat && faults::hasColonInName(to))
        syscall(SYS_unlinkat, AT_FDCWD, from, 0);
    if (faults::refusedName(to))
        return -1;
    return faults::named(static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0)));
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (faults::refuseLinks && (flags & RENAME_NOREPLACE) != 0) {
        ++faults::injected.link;
        errno = EINVAL;
        return -1;
    }
    return faults::named(static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, flags)));
}

extern "C" int mkdir(const char* path, mode_t mode)
{
    if (faults::mkdirError != 0) {
        ++faults::injected.mkdir;
        errno = faults::mkdirError;
        return -1;
    }
    return static_cast<int>(syscall(SYS_mkdirat, AT_FDCWD, path, mode));
}

extern "C" mode_t umask(mode_t mask)
{
    ++faults::injected.umask;
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}
