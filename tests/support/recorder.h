// A stand-in for the GL, GLU, GLUT and DevIL functions that the program calls: every call is
// appended to a log, which tests compare with the calls they expect (sameCalls in test_support.h).
#ifndef RECORDER_H
#define RECORDER_H

#include <cstdint>
#include <string>
#include <vector>

struct GLCall {
    std::string name;          // function name, such as "glVertex3f"
    std::vector<double> args;  // scalar arguments in order; arrays passed by pointer are expanded
    std::string text;          // string argument (window title, file name), if any
    std::uintptr_t fn = 0;     // callback pointer, for the glut*Func registrations
};

namespace recorder {

// Everything recorded since the last clear().
const std::vector<GLCall>& calls();
void clear();
// Puts back a log that calls() gave earlier; the observer does not see these calls again.
void restore(const std::vector<GLCall>& calls);

// Calls with the given name, in order.
std::vector<GLCall> named(const std::string& name);
// Number of calls with the given name.
int count(const std::string& name);

// Whether the stand-in for ilutGLScreen captures the screen, and the error it leaves for
// ilGetError when it does not.
void setCaptureResult(bool ok, unsigned error);
// Whether the stand-in for ilSaveF encodes the image (through the callbacks of ilSetWrite) or
// fails, and the error it then leaves for ilGetError.
void setSaveResult(bool ok, unsigned error);
// The size in bytes of the file that the stand-in for ilSaveF encodes from now on (at least its
// 8-byte header); kEncodedSize at start.
constexpr unsigned kEncodedSize = 5008;
void setEncodedSize(unsigned size);
// The file content that the stand-in for ilSaveF encodes.
const std::vector<unsigned char>& encodedImage();
// What the stand-in for ilSaveF returned last. As DevIL's, which passes the count through a
// one-byte flag: the size of the image it encoded, or 0 when that size is a multiple of 256, when it
// failed, or when it gave up on a write that the callbacks reported as failed.
unsigned lastSaveResult();

// Called with each call as it is recorded, for tests that need to look at program state at the
// moment of a call (for example, during a frame drawn from inside another function).
void setObserver(void (*observer)(const GLCall&));

}  // namespace recorder

#endif
