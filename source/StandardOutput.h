// The program's standard descriptors and standard output, made safe for wherever a desktop starts
// it: closed descriptors, a reader that goes away, a pipe that stalls.
#ifndef STANDARDOUTPUT_H
#define STANDARDOUTPUT_H

#include <streambuf>
#include <string>

// A stream buffer that hands everything on to the buffer it wraps and reports every write as
// done, whatever the wrapped buffer says. Over C's stdio (with which std::cout is in step), a line
// that the system refuses is dropped and the next one tried; std::cout itself would instead set
// its badbit on the first refusal and silently lose every later line, also once they could be
// written again.
class DroppingBuffer : public std::streambuf {
public:
    explicit DroppingBuffer(std::streambuf* out) : out_(out) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::streambuf* out_;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that the next file the
// process opens (the X connection, say) cannot take its place and receive what is meant for it.
// Must run before anything else opens a file.
void openClosedStandardDescriptors();

// Standard output goes out line by line even into a file or a pipe, so that every line printed is
// kept however the process ends. A reader that has gone costs the lines written after it (EPIPE)
// rather than the process (SIGPIPE), and a line that cannot be written costs only that line.
// NOTE: makes std::cout, so it may run before the static objects of any module that prints.
void prepareStandardOutput();

// Writes line and a line end to std::cout and flushes it; returns whether the system took all of it,
// as far as C's stdio, with which std::cout is in step, has learnt.
bool printLine(const std::string& line);

#endif
