#include "faults.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2, RENAME_NOREPLACE
#include <cstdarg>

namespace faults {

Write writeMode = Write::Real;
Fsync fsyncMode = Fsync::Real;
bool refuseTmpfile = false;
bool refuseNoReplace = false;
int mkdirError = 0;

namespace {

Met injected;
bool interruptNext = true;  // for Write::Interrupted: whether the next call fails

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
    refuseNoReplace = false;
    mkdirError = 0;
    injected = Met();
    interruptNext = true;
}

}  // namespace faults

// The real work goes straight to the kernel, past the C library's functions that these replace.

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    using faults::Write;
    switch (faults::writeMode) {
    case Write::Real:
        break;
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
        raise(SIGKILL);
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
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (faults::refuseNoReplace && (flags & RENAME_NOREPLACE) != 0) {
        ++faults::injected.renameat2;
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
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
