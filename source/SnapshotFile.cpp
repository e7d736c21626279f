#include "SnapshotFile.h"

#define ILUT_USE_OPENGL  // declares ilutGLScreen
#include <IL/il.h>
#include <IL/ilut.h>
#include <fcntl.h>       // open, O_TMPFILE, linkat
#include <sys/random.h>  // getrandom
#include <sys/stat.h>    // stat
#include <unistd.h>      // write, fsync, close, unlink, access, getpid

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // rename
#include <cstring>
#include <ctime>  // clock_gettime
#include <new>    // std::bad_alloc
#include <utility>

#include "SnapshotName.h"  // withoutColons

namespace {

// The process's own descriptors, each a link to its open file.
constexpr const char* kOwnDescriptors = "/proc/self/fd/";
// A TIFF file starts with a header of this many bytes: fewer are no image.
constexpr size_t kTiffHeaderSize = 8;

// --- Encoding into memory ---

// A file that DevIL writes into memory through the callbacks below.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    size_t at = 0;             // write position
    bool outOfMemory = false;  // a write found no room; DevIL was told it failed
};

// NOTE: called from DevIL's C code, so no exception may leave it.
ILint ILAPIENTRY memoryWrite(const void* data, ILuint size, ILuint count, ILHANDLE handle)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    const size_t length = size_t(size) * count;
    if (length == 0)
        return ILint(count);
    if (file.at + length > file.bytes.size()) {
        try {
            file.bytes.resize(file.at + length);
        } catch (const std::bad_alloc&) {
            file.outOfMemory = true;
            return 0;
        }
    }
    std::memcpy(file.bytes.data() + file.at, data, length);
    file.at += length;
    return ILint(count);
}

ILint ILAPIENTRY memoryPutc(ILubyte c, ILHANDLE handle)
{
    return memoryWrite(&c, 1, 1, handle) == 1 ? c : IL_EOF;
}

ILint ILAPIENTRY memorySeek(ILHANDLE handle, ILint offset, ILint origin)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    const long base = origin == IL_SEEK_CUR ? long(file.at) : origin == IL_SEEK_END ? long(file.bytes.size()) : 0;
    if (base + offset < 0)
        return -1;
    file.at = size_t(base + offset);
    return 0;
}

ILint ILAPIENTRY memoryTell(ILHANDLE handle)
{
    return ILint(static_cast<MemoryFile*>(handle)->at);
}

// ilSaveF is handed its file, so these two are never called.
ILHANDLE ILAPIENTRY memoryOpen(ILconst_string)
{
    return nullptr;
}

void ILAPIENTRY memoryClose(ILHANDLE) {}

// --- Writing a new file ---

// Returns 0 when every byte was written, or the errno of the failure.
int writeAll(int fd, const std::vector<unsigned char>& content)
{
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += size_t(n);
    }
    return 0;
}

// Writes content and puts it on the disk. Returns 0 or the errno of the failure.
int writeAndSync(int fd, const std::vector<unsigned char>& content)
{
    const int error = writeAll(fd, content);
    if (error != 0)
        return error;
    return fsync(fd) == 0 ? 0 : errno;
}

// The directory part of path: "." when it has none.
std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a file system refused path's name for its characters: FAT, exFAT and Windows shares
// refuse ":". Only an exclusive create or a new link tells, which fail so with EINVAL or EPERM,
// and through exfat-fuse with ENOENT, which otherwise means that the directory is missing.
bool refusedForItsCharacters(const std::string& path, int error)
{
    if (path.find(':', nameStart(path)) == std::string::npos)
        return false;
    struct stat directory;
    return error == EINVAL || error == EPERM ||
           (error == ENOENT && stat(directoryOf(path).c_str(), &directory) == 0 && S_ISDIR(directory.st_mode));
}

// Gives the file the first free one of path's numbered names with nameAs, which returns 0 or the
// errno of its failure, EEXIST for a name that is taken. When the file system refuses the names for
// their ":", the names with "-" in their place are tried instead. Returns 0 with savedAs set, or
// the errno.
// NOTE: nameAs must leave the file as it was when it fails: a rename is not such a step, since a
// file system may refuse the name only after it has taken the file away (fusefat does).
template <typename NameAs> int takeFirstFreeName(const std::string& path, NameAs nameAs, std::string& savedAs)
{
    namingFile = 1;
    for (int n = 1; n <= kNewFileNames; ++n) {
        const std::string name = numberedName(path, n);
        const int error = nameAs(name);
        if (error == 0)
            savedAs = name;
        if (refusedForItsCharacters(name, error))
            return takeFirstFreeName(withoutColons(path), nameAs, savedAs);
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// Fills the file without a name open on fd, then links it in under a free name. A new link fails
// with EEXIST on an existing name, so no file is replaced.
int writeUnnamed(int fd, const std::string& path, const std::vector<unsigned char>& content, std::string& savedAs)
{
    int error = writeAndSync(fd, content);
    if (error == 0) {
        const std::string self = kOwnDescriptors + std::to_string(fd);
        error = takeFirstFreeName(
            path,
            [&self](const std::string& name) {
                return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
            },
            savedAs);
    }
    close(fd);  // every byte is on the disk already, or the file goes with its descriptor
    return error;
}

// Reserves name with an exclusive create, which fails with EEXIST on an existing name, then moves
// the file at from over that empty file of its own. Returns 0 or the errno of the failure, and
// then leaves no file at name.
int moveOverReservation(const std::string& from, const std::string& name)
{
    const int reserved = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (reserved < 0)
        return errno;
    close(reserved);
    if (rename(from.c_str(), name.c_str()) == 0)
        return 0;
    const int error = errno;
    unlink(name.c_str());
    return error;
}

// A number that no other process is likely to draw at the same moment: from the system's random
// source, else from the clock and the process id.
uint64_t randomNumber()
{
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == ssize_t(sizeof value))
        return value;
    static uint64_t drawn = 0;
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return (uint64_t(now.tv_sec) << 30) ^ uint64_t(now.tv_nsec) ^ (uint64_t(getpid()) << 40) ^
           (++drawn * 0x9E3779B97F4A7C15u);
}

// A new file under a random hidden name in directory, .snapshot-XXXXXX.part, which no snapshot name
// can match, made by open with 0666, so that it gets the permissions of any new file (the umask
// applied). Returns its descriptor with its path in temporary, or -1 with errno set.
int createTemporary(const std::string& directory, std::string& temporary)
{
    constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr uint64_t kLetterCount = sizeof kLetters - 1;
    constexpr int kTries = 100;  // names drawn before giving up, should each be taken
    for (int attempt = 0; attempt < kTries; ++attempt) {
        uint64_t number = randomNumber();
        std::string letters;
        for (int i = 0; i < 6; ++i, number /= kLetterCount)
            letters += kLetters[number % kLetterCount];
        temporary.assign(directory).append("/.snapshot-").append(letters).append(".part");
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;  // errno is EEXIST
}

// For a file system that cannot hold a file without a name, or a process that cannot link one in
// (no /proc): content goes to a temporary file under a random hidden name in directory, which no
// snapshot name can match, and takes a free name once every byte is on the disk. The name is
// reserved first, so that this works without hard links and without a rename that refuses to
// replace a file (FAT, exFAT, some network file systems).
int writeNamedTemporary(const std::string& directory, const std::string& path,
                        const std::vector<unsigned char>& content, std::string& savedAs)
{
    std::string temporary;
    const int fd = createTemporary(directory, temporary);
    if (fd < 0)
        return errno;
    int error = writeAndSync(fd, content);
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = takeFirstFreeName(
            path, [&temporary](const std::string& name) { return moveOverReservation(temporary, name); }, savedAs);
    if (error != 0)
        unlink(temporary.c_str());
    return error;
}

}  // namespace

bool captureScreen(std::string& reason)
{
    while (ilGetError() != IL_NO_ERROR) {}  // errors left from before would be taken for this one's
    if (ilutGLScreen() == IL_TRUE)
        return true;
    reason = ilGetError() == IL_OUT_OF_MEMORY ? "out of memory" : "the image library could not capture the window";
    return false;
}

bool encodeTiff(std::vector<unsigned char>& content, std::string& reason)
{
    while (ilGetError() != IL_NO_ERROR) {}  // errors left from before would be taken for this one's
    MemoryFile file;
    ilSetWrite(memoryOpen, memoryClose, memoryPutc, memorySeek, memoryTell, memoryWrite);
    // NOTE: what ilSaveF returns says nothing here. DevIL passes its TIFF writer's byte count
    // through a one-byte flag, so for a whole TIFF whose count is a multiple of 256 (about one
    // snapshot in 85) it returns 0, with no error set. Its error state and the bytes that reached
    // the memory file tell instead.
    ilSaveF(IL_TIF, &file);
    ilResetWrite();
    const ILenum error = ilGetError();
    if (file.outOfMemory || error == IL_OUT_OF_MEMORY) {
        reason = "out of memory";
        return false;
    }
    if (error != IL_NO_ERROR || file.bytes.size() < kTiffHeaderSize) {
        reason = "the image library could not encode it";
        return false;
    }
    content = std::move(file.bytes);
    return true;
}

std::string numberedName(const std::string& path, int n)
{
    if (n == 1)
        return path;
    const size_t dot = path.rfind('.');
    // A dot that starts the name marks a hidden file, not an extension.
    const bool hasExtension = dot != std::string::npos && dot > nameStart(path);
    const size_t cut = hasExtension ? dot : path.size();
    return path.substr(0, cut) + "-" + std::to_string(n) + path.substr(cut);
}

int writeNewFile(const std::string& path, const std::vector<unsigned char>& content, std::string& savedAs)
{
    const std::string directory = directoryOf(path);
    // A file without a name is linked in through its descriptor's entry in /proc, which a chroot or
    // a sandbox may not show.
    if (access(kOwnDescriptors, X_OK) != 0)
        return writeNamedTemporary(directory, path, content, savedAs);
    const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0)
        return writeUnnamed(fd, path, content, savedAs);
    // The errors of a file system, or a kernel, without files that have no name.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
        return writeNamedTemporary(directory, path, content, savedAs);
    return errno;
}
