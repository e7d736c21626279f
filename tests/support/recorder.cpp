/*
 * Records the program's GL, GLU, GLUT and DevIL calls (all but ilGetError) into one log, each as a
 * GLCall of name, numeric arguments, text or callback address, and passes each call to an optional
 * observer. ilutGLScreen and ilSaveF succeed or fail as tests set them. On success ilSaveF writes
 * a generated image through the callbacks last given to ilSetWrite, so ilSetWrite must come before
 * it. A failure leaves an error that ilGetError returns once.
 */
#include "recorder.h"

#include <GL/glut.h>
#include <IL/il.h>
#include <IL/ilu.h>
#define ILUT_USE_OPENGL
#include <IL/ilut.h>

#include <initializer_list>

namespace {

// A function-local static is built on first use, so calls can be recorded whatever the order in
// which modules are initialised.
std::vector<GLCall>& log()
{
    static std::vector<GLCall> calls;
    return calls;
}

bool captureOk = true;
ILenum captureError = IL_NO_ERROR;
bool saveOk = true;
ILenum saveError = IL_NO_ERROR;
// Holds one error until ilGetError reads it; a later failure overwrites an unread one.
ILenum pendingError = IL_NO_ERROR;
ILuint lastSave = 0;  // what ilSaveF returned last

// The write callbacks that ilSetWrite was given, until ilResetWrite.
fPutcProc putcProc = nullptr;
fSeekWProc seekProc = nullptr;
fTellWProc tellProc = nullptr;
fWriteProc writeProc = nullptr;

// What the stand-in for ilSaveF writes: a small image file whose header is patched at the end,
// as a TIFF encoder does, so that the callbacks are used as a real encoder uses them.
constexpr unsigned kHeader = 8;
constexpr unsigned kFirstBodyWrite = 1000;  // bytes of the body in the first of its two writes

// Writes 'I', 'I', 42, 0, then size as four little-endian bytes, then size - 8 body bytes of i * 7
// + i / 256 truncated to a byte. For example, 5008 gives an 8-byte header and a 5000-byte body.
std::vector<unsigned char> makeImage(unsigned size)
{
    std::vector<unsigned char> out = {'I', 'I', 42, 0};
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(size >> shift));
    for (unsigned i = 0; i < size - kHeader; ++i)
        out.push_back(static_cast<unsigned char>(i * 7 + i / 256));
    return out;
}

std::vector<unsigned char>& image()
{
    // Starts at kEncodedSize; setEncodedSize replaces the content through this reference.
    static std::vector<unsigned char> bytes = makeImage(recorder::kEncodedSize);
    return bytes;
}

// What ilSaveF writes through the callbacks of ilSetWrite: the header with a placeholder, byte
// by byte, then the body in two writes (one when it is short), then the header patched and the
// position put back at the end. Like DevIL, it gives up at the first write that the callbacks
// report as failed, and returns the count it wrote through a one-byte flag: 0 for a multiple of 256.
ILuint encode(ILHANDLE file)
{
    const std::vector<unsigned char>& bytes = image();
    const unsigned body = static_cast<unsigned>(bytes.size()) - kHeader;
    // With 5008 bytes, body is 5000 and first is 1000, so the second write passes the other 4000
    // bytes as a single element. A body of 1000 bytes or fewer goes in one write.
    const unsigned first = body < kFirstBodyWrite ? body : kFirstBodyWrite;
    // Success only when writeProc reports all count elements written. For the one-element second
    // body write, the callback must return 1, not a byte count.
    const auto put = [file](const void* data, ILuint size, ILuint count) {
        return writeProc(data, size, count, file) == ILint(count);
    };
    // Leaves IL_FILE_WRITE_ERROR for ilGetError and reports the save as failed with 0.
    const auto giveUp = [] {
        pendingError = IL_FILE_WRITE_ERROR;
        return ILuint(0);
    };
    // The first four header bytes go through putc one at a time, and any IL_EOF ends the save.
    for (unsigned i = 0; i < 4; ++i)
        if (putcProc(bytes[i], file) == IL_EOF)
            return giveUp();
    // The size field is written as zeros first and patched only after the body is written.
    const unsigned char placeholder[4] = {0, 0, 0, 0};
    if (!put(placeholder, 1, 4) || !put(bytes.data() + kHeader, 1, first) ||
        (body > first && !put(bytes.data() + kHeader + first, body - first, 1)))
        return giveUp();
    // Read before seeking back, so end is the full file length, both for the count returned and
    // for the position restored afterwards.
    const ILint end = tellProc(file);
    seekProc(file, 4, IL_SEEK_SET);
    if (!put(bytes.data() + 4, 4, 1))
        return giveUp();
    seekProc(file, 0, IL_SEEK_END);
    // Only the low byte is tested: 5008 keeps 144, which is nonzero, so 5008 is returned; 5120
    // keeps 0, so 0 is returned although every byte was written.
    const ILboolean written = static_cast<ILboolean>(end);  // as DevIL keeps its count
    return written != 0 ? static_cast<ILuint>(end) : 0;
}

// Null means no observer.
void (*observer)(const GLCall&) = nullptr;

// The observer gets the stored element after the push, so calls() already includes the call it is
// shown.
void add(GLCall call)
{
    log().push_back(std::move(call));
    if (observer != nullptr)
        observer(log().back());
}

void rec(const char* name, std::initializer_list<double> args = {})
{
    GLCall call;
    call.name = name;
    call.args.assign(args.begin(), args.end());
    add(call);
}

// Appends n floats after the scalars. Every caller passes 4, so the pointed array must hold at
// least four values.
void recArray(const char* name, std::initializer_list<double> args, const GLfloat* values, int n)
{
    GLCall call;
    call.name = name;
    call.args.assign(args.begin(), args.end());
    for (int i = 0; i < n; ++i)
        call.args.push_back(values[i]);
    add(call);
}

void recText(const char* name, const char* text)
{
    GLCall call;
    call.name = name;
    // A null title is recorded as an empty string.
    call.text = text != nullptr ? text : "";
    add(call);
}

template <typename F> void recFn(const char* name, F fn)
{
    GLCall call;
    call.name = name;
    // The callback's address is kept as an integer and can be matched later against known
    // functions.
    call.fn = reinterpret_cast<std::uintptr_t>(fn);
    add(call);
}

}  // namespace

namespace recorder {

const std::vector<GLCall>& calls()
{
    return log();
}

void clear()
{
    log().clear();
}

// Replaces the log wholesale without passing anything to the observer.
void restore(const std::vector<GLCall>& calls)
{
    log() = calls;
}

// Scans the whole log and returns copies of the matching calls.
std::vector<GLCall> named(const std::string& name)
{
    std::vector<GLCall> out;
    for (const GLCall& call : log())
        if (call.name == name)
            out.push_back(call);
    return out;
}

int count(const std::string& name)
{
    return static_cast<int>(named(name).size());
}

const std::vector<unsigned char>& encodedImage()
{
    return image();
}

unsigned lastSaveResult()
{
    return lastSave;
}

void setCaptureResult(bool ok, unsigned error)
{
    captureOk = ok;
    captureError = error;
}

void setEncodedSize(unsigned size)
{
    // The clamp keeps size - kHeader in makeImage from wrapping for sizes below the header.
    image() = makeImage(size < kHeader ? kHeader : size);
}

void setSaveResult(bool ok, unsigned error)
{
    saveOk = ok;
    saveError = error;
}

// Passing null turns the observer off.
void setObserver(void (*fn)(const GLCall&))
{
    observer = fn;
}

}  // namespace recorder

extern "C" {

// --- GL ---
void glBegin(GLenum mode)
{
    rec("glBegin", {double(mode)});
}
void glEnd()
{
    rec("glEnd");
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    // GLfloat arguments widen to double exactly, so recorded values compare equal to the floats
    // passed.
    rec("glVertex3f", {x, y, z});
}
void glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    rec("glNormal3f", {x, y, z});
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b)
{
    rec("glColor3f", {r, g, b});
}
void glPushMatrix()
{
    rec("glPushMatrix");
}
void glPopMatrix()
{
    rec("glPopMatrix");
}
void glLoadIdentity()
{
    rec("glLoadIdentity");
}
void glMatrixMode(GLenum mode)
{
    rec("glMatrixMode", {double(mode)});
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    rec("glTranslatef", {x, y, z});
}
void glRotatef(GLfloat a, GLfloat x, GLfloat y, GLfloat z)
{
    rec("glRotatef", {a, x, y, z});
}
void glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    rec("glScalef", {x, y, z});
}
void glEnable(GLenum cap)
{
    rec("glEnable", {double(cap)});
}
void glDisable(GLenum cap)
{
    rec("glDisable", {double(cap)});
}
void glLineWidth(GLfloat width)
{
    rec("glLineWidth", {width});
}
void glClear(GLbitfield mask)
{
    rec("glClear", {double(mask)});
}
void glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    rec("glClearColor", {r, g, b, a});
}
void glClearDepth(GLclampd depth)
{
    rec("glClearDepth", {depth});
}
void glDepthFunc(GLenum func)
{
    rec("glDepthFunc", {double(func)});
}
void glShadeModel(GLenum mode)
{
    rec("glShadeModel", {double(mode)});
}
void glBlendFunc(GLenum s, GLenum d)
{
    rec("glBlendFunc", {double(s), double(d)});
}
void glHint(GLenum target, GLenum mode)
{
    rec("glHint", {double(target), double(mode)});
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    rec("glViewport", {double(x), double(y), double(w), double(h)});
}
void glFogi(GLenum p, GLint v)
{
    rec("glFogi", {double(p), double(v)});
}
void glFogf(GLenum p, GLfloat v)
{
    rec("glFogf", {double(p), v});
}
void glFogfv(GLenum p, const GLfloat* v)
{
    recArray("glFogfv", {double(p)}, v, 4);
}
void glLightfv(GLenum light, GLenum p, const GLfloat* v)
{
    recArray("glLightfv", {double(light), double(p)}, v, 4);
}
void glMaterialfv(GLenum face, GLenum p, const GLfloat* v)
{
    recArray("glMaterialfv", {double(face), double(p)}, v, 4);
}

// --- GLU ---
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    rec("gluPerspective", {fovy, aspect, zNear, zFar});
}
void gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux, GLdouble uy,
               GLdouble uz)
{
    rec("gluLookAt", {ex, ey, ez, cx, cy, cz, ux, uy, uz});
}

// --- GLUT ---
void glutInit(int*, char**)
{
    rec("glutInit");
}
void glutInitDisplayMode(unsigned int mode)
{
    rec("glutInitDisplayMode", {double(mode)});
}
void glutInitWindowSize(int w, int h)
{
    rec("glutInitWindowSize", {double(w), double(h)});
}
void glutInitWindowPosition(int x, int y)
{
    rec("glutInitWindowPosition", {double(x), double(y)});
}
int glutCreateWindow(const char* title)
{
    recText("glutCreateWindow", title);
    // The window identifier returned is always 1.
    return 1;
}
void glutDestroyWindow(int window)
{
    rec("glutDestroyWindow", {double(window)});
}
void glutDisplayFunc(void (*fn)())
{
    recFn("glutDisplayFunc", fn);
}
void glutIdleFunc(void (*fn)())
{
    recFn("glutIdleFunc", fn);
}
void glutReshapeFunc(void (*fn)(int, int))
{
    recFn("glutReshapeFunc", fn);
}
void glutKeyboardFunc(void (*fn)(unsigned char, int, int))
{
    recFn("glutKeyboardFunc", fn);
}
void glutMotionFunc(void (*fn)(int, int))
{
    recFn("glutMotionFunc", fn);
}
void glutPassiveMotionFunc(void (*fn)(int, int))
{
    recFn("glutPassiveMotionFunc", fn);
}
void glutMouseFunc(void (*fn)(int, int, int, int))
{
    recFn("glutMouseFunc", fn);
}
void glutMainLoop()
{
    rec("glutMainLoop");
}
void glutSetCursor(int cursor)
{
    rec("glutSetCursor", {double(cursor)});
}
void glutSwapBuffers()
{
    rec("glutSwapBuffers");
}
void glutSolidSphere(GLdouble radius, GLint slices, GLint stacks)
{
    rec("glutSolidSphere", {radius, double(slices), double(stacks)});
}

// --- DevIL ---
void ilInit()
{
    rec("ilInit");
}
void iluInit()
{
    rec("iluInit");
}
void ilutInit()
{
    rec("ilutInit");
}
ILboolean ilutGLScreen()
{
    rec("ilutGLScreen");
    // On failure the error set with setCaptureResult is left pending for ilGetError.
    if (!captureOk)
        pendingError = captureError;
    return captureOk ? IL_TRUE : IL_FALSE;
}
// The open and close callbacks are not kept; only the four that encode uses are.
void ilSetWrite(fOpenWProc, fCloseWProc, fPutcProc putc, fSeekWProc seek, fTellWProc tell, fWriteProc write)
{
    rec("ilSetWrite");
    putcProc = putc;
    seekProc = seek;
    tellProc = tell;
    writeProc = write;
}
void ilResetWrite()
{
    rec("ilResetWrite");
    putcProc = nullptr;
    seekProc = nullptr;
    tellProc = nullptr;
    writeProc = nullptr;
}
// Only the image type is recorded, not the handle. When set to fail, it leaves saveError and
// returns 0 without touching the file. The result is kept for lastSaveResult.
ILuint ilSaveF(ILenum type, ILHANDLE file)
{
    rec("ilSaveF", {double(type)});
    if (!saveOk) {
        pendingError = saveError;
        lastSave = 0;
    } else {
        lastSave = encode(file);
    }
    return lastSave;
}
// Not recorded. Each read clears the error, so a second call returns IL_NO_ERROR until something
// fails again.
ILenum ilGetError()
{
    ILenum error = pendingError;
    pendingError = IL_NO_ERROR;
    return error;
}

}  // extern "C"
