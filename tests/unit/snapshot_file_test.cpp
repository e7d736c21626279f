// The snapshot file module on its own, with the snapshot names: encoding into memory through the
// recorder's stand-in encoder, and new files written whole or not at all, with faults injected
// into the system calls (support/faults.h) and into memory (support/test_memory.h).
#include <gtest/gtest.h>

#include <IL/il.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SnapshotFile.h"
#include "SnapshotName.h"
#include "faults.h"
#include "test_memory.h"
#include "recorder.h"

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> fileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The ways a new file can come to be written, as the file system and the process let it.
enum class Way {
    Unnamed,    // a file without a name, linked in through /proc
    Temporary,  // a named temporary file, moved over a reserved name: no files without a name
    NoProc,     // the same, where files without a name could not be linked in: no /proc
    Fat,        // the same, without hard links or a rename that refuses to replace, on a file
                // system that refuses ":" in names with EPERM (FAT through fusefat)
    Exfat,      // the same, where ":" is refused with ENOENT (exFAT through exfat-fuse)
};

const char* nameOf(Way way)
{
    switch (way) {
    case Way::Unnamed:
        return "file without a name";
    case Way::Temporary:
        return "named temporary file";
    case Way::NoProc:
        return "no /proc";
    case Way::Fat:
        return "FAT";
    case Way::Exfat:
        return "exFAT";
    }
    return "";
}

constexpr Way kWays[] = {Way::Unnamed, Way::Temporary, Way::NoProc, Way::Fat, Way::Exfat};

// Whether way writes on a file system that refuses ":" in names.
bool refusesColons(Way way)
{
    return way == Way::Fat || way == Way::Exfat;
}

// Whether way writes a named temporary file: the file system holds no file without a name.
bool noUnnamedFiles(Way way)
{
    return way == Way::Temporary || refusesColons(way);
}

// The name a file saved as name is found under, the way it was written: on FAT and exFAT each ":"
// is a "-".
std::string nameOn(Way way, std::string name)
{
    if (refusesColons(way))
        std::replace(name.begin(), name.end(), ':', '-');
    return name;
}

class SnapshotFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pallwick-snapshot-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir_ = pattern;
        faults::reset();
        recorder::setSaveResult(true, IL_NO_ERROR);
    }

    void TearDown() override
    {
        recorder::setObserver(nullptr);
        recorder::setCaptureResult(true, IL_NO_ERROR);
        recorder::setSaveResult(true, IL_NO_ERROR);
        recorder::setEncodedSize(recorder::kEncodedSize);
        memory::limited = false;
        faults::reset();
        fs::remove_all(dir_);
    }

    // Makes the file system and the process refuse what way does not use.
    static void take(Way way)
    {
        faults::refuseTmpfile = noUnnamedFiles(way);
        faults::hideProc = way == Way::NoProc;
        faults::refuseLinks = refusesColons(way);
        faults::colons = way == Way::Fat     ? faults::Colons::RefusedAsFat
                         : way == Way::Exfat ? faults::Colons::RefusedAsExfat
                                             : faults::Colons::Allowed;
    }

    // Whether a file was written by way: the refusals that lead to it were met, and no other.
    static bool wroteBy(Way way, const faults::Met& met)
    {
        return met.open == (noUnnamedFiles(way) ? 1 : 0) && met.proc == (way == Way::NoProc ? 1 : 0) && met.link == 0 &&
               (met.colon > 0) == refusesColons(way);
    }

    // The names of the files in the directory, sorted.
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST(NumberedName, PutsTheNumberBeforeTheExtension)
{
    struct Case {
        const char* path;
        int n;
        const char* name;
    };
    const Case cases[] = {
        {"./Renders/Orlenne_Render_0_21:49:08.tiff", 1, "./Renders/Orlenne_Render_0_21:49:08.tiff"},
        {"./Renders/Orlenne_Render_0_21:49:08.tiff", 2, "./Renders/Orlenne_Render_0_21:49:08-2.tiff"},
        {"./Renders/Orlenne_Render_0_21:49:08.tiff", 1000, "./Renders/Orlenne_Render_0_21:49:08-1000.tiff"},
        {"a.b.tiff", 3, "a.b-3.tiff"},                // only the last extension
        {"./Ren.ders/shot", 2, "./Ren.ders/shot-2"},  // a dot in a directory is no extension
        {"./Renders/.shot", 2, "./Renders/.shot-2"},  // nor is the dot of a hidden name
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberedName(c.path, c.n), c.name) << c.path << " " << c.n;
}

// The number and the local time of day at the moment, in the time zone that TZ gives then.
TEST(SnapshotName, IsThePrefixTheNumberAndTheLocalTimeOfDay)
{
    struct Case {
        const char* zone;  // TZ
        time_t when;
        int number;
        const char* name;
    };
    const Case cases[] = {
        {"UTC0", 741476948, 0, "./Renders/Orlenne_Render_0_21:49:08.tiff"},  // 1993-06-30 21:49:08 UTC
        {"UTC0", 0, 17, "./Renders/Orlenne_Render_17_00:00:00.tiff"},
        {"XYZ-1", 0, 1234567, "./Renders/Orlenne_Render_1234567_01:00:00.tiff"},  // an hour east
        {"XYZ+9:55:57", 1700000000, 3, "./Renders/Orlenne_Render_3_12:17:23.tiff"},
    };
    const char* const zone = getenv("TZ");
    const std::string saved = zone != nullptr ? zone : "";
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        EXPECT_EQ(snapshotName(c.number, c.when), c.name) << c.zone;
    }
    if (zone != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Only the file's own name loses its ":", each for a "-".
TEST(SnapshotName, WithoutColonsChangesTheFileNameOnly)
{
    struct Case {
        const char* path;
        const char* changed;
    };
    const Case cases[] = {
        {"./Renders/Orlenne_Render_0_21:49:08.tiff", "./Renders/Orlenne_Render_0_21-49-08.tiff"},
        {"Orlenne_Render_0_21:49:08.tiff", "Orlenne_Render_0_21-49-08.tiff"},
        {"./a:b/c:d", "./a:b/c-d"},
        {"./a:b/", "./a:b/"},
        {"::", "--"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutColons(c.path), c.changed) << c.path;
}

// The capture is judged by what ilutGLScreen returns, and a shortage of memory is called so. An
// error left from before is not taken for the capture's.
TEST_F(SnapshotFile, CaptureFailsOnlyWhenTheImageLibrarySaysSo)
{
    struct Case {
        const char* what;
        bool captured;
        ILenum error;
        const char* reason;  // of a failure
    };
    const Case cases[] = {
        {"captured", true, IL_NO_ERROR, ""},
        {"captured, after an error of something else", true, IL_NO_ERROR, ""},
        {"out of memory", false, IL_OUT_OF_MEMORY, "out of memory"},
        {"another failure", false, IL_ILLEGAL_OPERATION, "the image library could not capture the window"},
        {"a failure without an error", false, IL_NO_ERROR, "the image library could not capture the window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder::setSaveResult(false, IL_OUT_OF_MEMORY);  // an error left by an encoding before
        std::vector<unsigned char> content;
        std::string reason;
        encodeTiff(content, reason);
        recorder::setCaptureResult(c.captured, c.error);
        recorder::clear();
        reason.clear();
        EXPECT_EQ(captureScreen(reason), c.captured);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(recorder::count("ilutGLScreen"), 1);
    }
}

// A TIFF that reached memory whole is taken, whatever ilSaveF returns: DevIL passes its count
// through a one-byte flag, so that it returns 0 for every size that is a multiple of 256. One the
// encoder reports as failed, or that has no bytes, is not.
TEST_F(SnapshotFile, EncodingIsJudgedByTheErrorAndTheBytesWritten)
{
    struct Case {
        const char* what;
        unsigned size;  // of the image the encoder writes
        bool ok;        // whether the encoder succeeds
        ILenum error;   // the error it leaves
        const char* reason;
    };
    const Case cases[] = {
        {"5,008 bytes", 5008, true, IL_NO_ERROR, ""},
        {"256 bytes", 256, true, IL_NO_ERROR, ""},
        {"5,120 bytes", 5120, true, IL_NO_ERROR, ""},
        {"960,256 bytes, as large as a snapshot of the window", 960256, true, IL_NO_ERROR, ""},
        {"only the header", 8, true, IL_NO_ERROR, ""},
        {"the encoder fails", 5008, false, IL_LIB_TIFF_ERROR, "the image library could not encode it"},
        {"the encoder fails at 256 bytes", 256, false, IL_INVALID_PARAM, "the image library could not encode it"},
        {"the encoder fails without an error", 5008, false, IL_NO_ERROR, "the image library could not encode it"},
        {"the encoder runs out of memory", 5008, false, IL_OUT_OF_MEMORY, "out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder::setEncodedSize(c.size);
        recorder::setSaveResult(c.ok, c.error);
        std::vector<unsigned char> content;
        std::string reason;
        EXPECT_EQ(encodeTiff(content, reason), c.ok);
        EXPECT_EQ(reason, c.reason);
        if (c.ok) {
            EXPECT_EQ(content, recorder::encodedImage());
            EXPECT_EQ(content.size(), c.size);
            EXPECT_EQ(recorder::lastSaveResult(), c.size % 256 == 0 ? 0 : c.size);
        } else {
            EXPECT_EQ(content, std::vector<unsigned char>{});
        }
    }
}

// Memory is limited from the start of the encoding until the write callbacks are taken back: the
// recording of the calls before and after needs memory of its own.
void limitWhileEncoding(const GLCall& call)
{
    if (call.name == "ilSaveF")
        memory::limited = true;
    if (call.name == "ilResetWrite")
        memory::limited = false;
}

// When memory runs out under the encoder, its write callback tells it so, it gives up, and the
// reason is the shortage.
TEST_F(SnapshotFile, EncodingFailsWhenMemoryRunsOutUnderTheEncoder)
{
    struct Case {
        const char* what;
        size_t allocationLimit;  // the largest allocation that succeeds while encoding
        bool encoded;
    };
    const Case cases[] = {
        {"enough memory", size_t(-1), true},
        {"none for the first byte of the header", 0, false},
        {"none for the first write after the header", 4, false},
        {"none for the image body", 2000, false},
    };
    // The log gets room for the calls of an encoding, so that recording them while memory is
    // limited needs none.
    std::vector<unsigned char> content;
    std::string reason;
    ASSERT_TRUE(encodeTiff(content, reason));
    recorder::setObserver(limitWhileEncoding);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder::clear();
        content.clear();
        memory::limit = c.allocationLimit;
        const bool encoded = encodeTiff(content, reason);
        ASSERT_FALSE(memory::limited);
        EXPECT_EQ(recorder::count("ilSaveF"), 1);
        // The encoder saw the failure of its write, and gave up.
        EXPECT_EQ(recorder::lastSaveResult(), c.encoded ? recorder::encodedImage().size() : 0u);
        EXPECT_EQ(encoded, c.encoded);
        if (c.encoded) {
            EXPECT_EQ(content, recorder::encodedImage());
        } else {
            EXPECT_EQ(reason, "out of memory");
            EXPECT_EQ(content, std::vector<unsigned char>{});
        }
    }
    recorder::setObserver(nullptr);
}

// Every fault of the writing, each way a file can be written: the file is whole under its name,
// or the failure is returned and no file is left.
TEST_F(SnapshotFile, WriteFaultsGiveTheErrorAndLeaveNoFile)
{
    struct Case {
        const char* what;
        faults::Write write;
        faults::Fsync fsync;
        bool directoryMissing;
        int error;  // 0: the file is written
    };
    using faults::Fsync;
    using faults::Write;
    const Case cases[] = {
        {"whole writes", Write::Real, Fsync::Real, false, 0},
        {"short writes", Write::Short, Fsync::Real, false, 0},
        {"interrupted writes", Write::Interrupted, Fsync::Real, false, 0},
        {"disk full", Write::NoSpace, Fsync::Real, false, ENOSPC},
        {"a write that writes nothing", Write::Nothing, Fsync::Real, false, EIO},
        {"flush to disk fails", Write::Real, Fsync::FailWithIOError, false, EIO},
        {"directory missing", Write::Real, Fsync::Real, true, ENOENT},
    };
    const std::vector<unsigned char>& content = recorder::encodedImage();
    ASSERT_GT(content.size(), 2 * faults::kShortWrite);
    for (Way way : kWays) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(way)) + ": " + c.what);
            fs::remove_all(dir_);
            if (!c.directoryMissing)
                fs::create_directory(dir_);
            faults::reset();
            take(way);
            faults::writeMode = c.write;
            faults::fsyncMode = c.fsync;
            const std::string name = path("Orlenne_Render_0_21:49:08.tiff");

            std::string savedAs;
            const int error = writeNewFile(name, content, savedAs);
            const faults::Met met = faults::met();
            faults::reset();

            EXPECT_EQ(error, c.error) << std::strerror(error);
            EXPECT_EQ(met.write > 0, c.write != Write::Real) << "the write fault was not met";
            EXPECT_EQ(met.fsync > 0, c.fsync != Fsync::Real) << "the fsync fault was not met";
            EXPECT_EQ(met.open, noUnnamedFiles(way) ? 1 : 0) << "the file system was not as asked";
            if (c.error == 0) {
                EXPECT_TRUE(wroteBy(way, met));
                EXPECT_EQ(savedAs, nameOn(way, name));
                EXPECT_EQ(fileContent(savedAs), content);
                EXPECT_EQ(files(), std::vector<std::string>{nameOn(way, "Orlenne_Render_0_21:49:08.tiff")});
            } else if (!c.directoryMissing) {
                EXPECT_EQ(files(), std::vector<std::string>{});
            }
        }
    }
}

// A taken name is never written over: the file goes under the first free numbered name, and
// when every name is taken it is not written at all.
TEST_F(SnapshotFile, TakenNamesAreKeptAndTheFirstFreeNumberedNameTaken)
{
    struct Case {
        const char* what;
        int takenFrom, takenTo;  // numbered names taken beforehand, none when takenTo < takenFrom
        int expected;            // the numbered name the file gets, 0 for none
    };
    const Case cases[] = {
        {"none taken", 1, 0, 1},
        {"the name taken", 1, 1, 2},
        {"the name and -2 taken", 1, 2, 3},
        {"only -2 taken", 2, 2, 1},
        {"all but the last taken", 1, kNewFileNames - 1, kNewFileNames},
        {"every name taken", 1, kNewFileNames, 0},
    };
    const std::string name = path("Orlenne_Render_0_21:49:08.tiff");
    const std::vector<unsigned char> content = bytesOf("the new snapshot");
    for (Way way : kWays) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(way)) + ": " + c.what);
            fs::remove_all(dir_);
            fs::create_directory(dir_);
            for (int n = c.takenFrom; n <= c.takenTo; ++n)
                writeFile(numberedName(nameOn(way, name), n), "earlier " + std::to_string(n));
            faults::reset();
            take(way);

            std::string savedAs;
            const int error = writeNewFile(name, content, savedAs);
            const faults::Met met = faults::met();
            faults::reset();

            EXPECT_EQ(error, c.expected == 0 ? EEXIST : 0) << std::strerror(error);
            for (int n = c.takenFrom; n <= c.takenTo; ++n)
                ASSERT_EQ(fileContent(numberedName(nameOn(way, name), n)), bytesOf("earlier " + std::to_string(n)))
                    << n;
            const size_t taken = size_t(std::max(0, c.takenTo - c.takenFrom + 1));
            if (c.expected != 0) {
                EXPECT_TRUE(wroteBy(way, met));
                EXPECT_EQ(savedAs, numberedName(nameOn(way, name), c.expected));
                EXPECT_EQ(fileContent(savedAs), content);
                EXPECT_EQ(files().size(), taken + 1);
            } else {
                EXPECT_EQ(files().size(), taken);
            }
        }
    }
}

// A new file gets the permissions that any new file gets, 0666 less the umask, each way it can be
// written, and the umask is only applied, never read by setting it (other threads may be making
// files meanwhile).
TEST_F(SnapshotFile, NewFileHasThePermissionsOfAnyNewFile)
{
    const mode_t before = umask(022);
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        for (Way way : kWays) {
            SCOPED_TRACE(std::string(nameOf(way)) + ", umask " + std::to_string(mask));
            fs::remove_all(dir_);
            fs::create_directory(dir_);
            umask(mask);
            faults::reset();
            take(way);
            std::string savedAs;
            EXPECT_EQ(writeNewFile(path("Orlenne_Render_0_21:49:08.tiff"), bytesOf("a snapshot"), savedAs), 0);
            EXPECT_EQ(faults::met().umask, 0);
            faults::reset();
            struct stat saved;
            ASSERT_EQ(stat(savedAs.c_str(), &saved), 0) << savedAs;
            EXPECT_EQ(saved.st_mode & 0777, 0666 & ~mask);
        }
    }
    umask(before);
}

}  // namespace
