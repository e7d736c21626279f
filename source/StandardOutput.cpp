#include "StandardOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

DroppingBuffer::int_type DroppingBuffer::overflow(int_type c)
{
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        out_->sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

std::streamsize DroppingBuffer::xsputn(const char* s, std::streamsize n)
{
    out_->sputn(s, n);
    return n;
}

int DroppingBuffer::sync()
{
    out_->pubsync();
    return 0;
}

void openClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is fd itself, unless a lower one is closed too: those come
        // first in this loop, so it is fd.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened > fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

void prepareStandardOutput()
{
    // Neither can fail with these arguments. Should setvbuf all the same, the lines still come out,
    // only later.
    (void)setvbuf(stdout, nullptr, _IOLBF, 0);
    (void)signal(SIGPIPE, SIG_IGN);
    static std::ios_base::Init streams;  // std::cout is made here, before the modules' own Init objects
    // Puts std::cout's own buffer back at exit, before the one that wraps it is gone.
    static struct Dropping {
        std::streambuf* const original = std::cout.rdbuf();
        DroppingBuffer buffer{original};
        Dropping() { std::cout.rdbuf(&buffer); }
        ~Dropping() { std::cout.rdbuf(original); }
    } dropping;
}

bool printLine(const std::string& line)
{
    std::clearerr(stdout);
    std::cout << line << std::endl;
    return std::ferror(stdout) == 0;
}
