// The program's standard output: the buffer that keeps std::cout writing past a refused line, a line
// printed and whether it went out, and the standard descriptors opened on /dev/null when the program
// starts with them closed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "StandardOutput.h"

namespace {

// How the stand-in for stdio's buffer refuses what it is given while refusing is set.
enum class Refusal {
    ShortCount,        // sputn takes only the first half and says so
    NothingTaken,      // sputn takes nothing
    CharacterRefused,  // sputc takes nothing and gives EOF
    SyncFails,         // the flush fails, after taking what it was given
};

// Stands in for the buffer of C's stdio under std::cout: keeps what it takes, and refuses as asked.
class StandInBuffer : public std::streambuf {
public:
    // The most bytes it takes in all; past them the test fails, so that a writer gone wrong cannot
    // fill memory.
    static constexpr size_t kMostTaken = 1 << 20;

    std::string taken;
    bool refusing = false;
    Refusal refusal = Refusal::ShortCount;

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (refusing && refusal == Refusal::CharacterRefused)
            return traits_type::eof();
        take(std::string(1, traits_type::to_char_type(c)));
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        std::streamsize count = n;
        if (refusing && refusal == Refusal::ShortCount)
            count = n / 2;
        if (refusing && refusal == Refusal::NothingTaken)
            count = 0;
        take(std::string(s, static_cast<size_t>(count)));
        return count;
    }

    int sync() override { return refusing && refusal == Refusal::SyncFails ? -1 : 0; }

private:
    void take(const std::string& bytes)
    {
        taken += bytes;
        if (taken.size() > kMostTaken) {
            ADD_FAILURE() << "more than " << kMostTaken << " bytes written";
            std::abort();
        }
    }
};

// A line that the buffer below refuses, however it refuses it, is lost alone: the stream stays
// good, and the lines after it arrive whole.
TEST(DroppingBuffer, LinesAfterARefusedOneArrive)
{
    struct Case {
        const char* what;
        Refusal refusal;
        std::string refusedPart;  // what of the refused line "refused\n" the buffer took
    };
    const Case cases[] = {
        {"short count", Refusal::ShortCount, "ref\n"},
        {"nothing taken", Refusal::NothingTaken, "\n"},
        {"line end refused", Refusal::CharacterRefused, "refused"},
        {"flush fails", Refusal::SyncFails, "refused\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInBuffer below;
        DroppingBuffer dropping(&below);
        std::ostream out(&dropping);
        out << "first" << std::endl;
        below.refusing = true;
        below.refusal = c.refusal;
        out << "refused" << std::endl;
        below.refusing = false;
        EXPECT_TRUE(out.good());
        out << "after " << 1 << '\n' << std::flush;
        out << "and again" << std::endl;
        EXPECT_TRUE(out.good());
        EXPECT_EQ(below.taken, "first\n" + c.refusedPart + "after 1\nand again\n");
    }
}

// printLine says whether the system took the whole line: one that a full pipe refuses (non-blocking,
// as another program on it may make it) is not printed, and the next one, once there is room, is.
TEST(PrintLine, SaysWhetherTheSystemTookTheLine)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        alarm(10);
        prepareStandardOutput();  // as the program has it: line by line, past a refused line
        int out[2];
        if (pipe2(out, O_NONBLOCK) != 0 || dup2(out[1], STDOUT_FILENO) == -1)
            _exit(8);
        const std::string filler(4096, 'x');
        while (write(out[1], filler.data(), filler.size()) > 0) {}
        const bool refusedPrinted = printLine("refused");
        char drained[4096];
        while (read(out[0], drained, sizeof drained) > 0) {}
        const bool takenPrinted = printLine("taken");
        const ssize_t n = read(out[0], drained, sizeof drained);
        const bool onlyTaken = n == ssize_t(std::strlen("taken\n")) && std::memcmp(drained, "taken\n", size_t(n)) == 0;
        _exit((refusedPrinted ? 1 : 0) | (takenPrinted ? 0 : 2) | (onlyTaken ? 0 : 4));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "bit 0: the refused line was called printed; 1: the line taken was not; 2: the pipe did not hold it alone";
}

// Whether fd is open on /dev/null for reading (0) or writing (1, 2).
bool onDevNull(int fd)
{
    struct stat descriptor, devNull;
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fstat(fd, &descriptor) == 0 && stat("/dev/null", &devNull) == 0 &&
           descriptor.st_rdev == devNull.st_rdev && S_ISCHR(descriptor.st_mode) &&
           (flags & O_ACCMODE) == (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
}

// Descriptors 0, 1 and 2 that are closed get /dev/null, and only those: the next file opened
// takes a descriptor above them.
TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNull)
{
    const std::vector<std::vector<int>> closedSets = {{}, {1}, {0}, {2}, {0, 2}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : closedSets) {
        SCOPED_TRACE(testing::PrintToString(closed));
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            alarm(10);
            // The child's own descriptors for the other checks: its standard ones keep what they were
            // unless closed here.
            int kept[3];
            for (int fd = 0; fd < 3; ++fd)
                kept[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
            for (int fd : closed)
                close(fd);
            openClosedStandardDescriptors();
            int result = 0;
            for (int fd = 0; fd < 3; ++fd) {
                bool wasClosed = false;
                for (int c : closed)
                    wasClosed = wasClosed || c == fd;
                struct stat now, before;
                const bool same = fstat(fd, &now) == 0 && fstat(kept[fd], &before) == 0 &&
                                  now.st_dev == before.st_dev && now.st_ino == before.st_ino;
                if (wasClosed ? !onDevNull(fd) : !same)
                    result |= 1 << fd;
            }
            const int next = open("/dev/null", O_RDONLY);
            if (next < 3)
                result |= 8;
            _exit(result);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "bit n set: descriptor n is wrong; bit 3: the next file took one of them";
    }
}

}  // namespace
