// A preload library that measures a GL program from inside its process without
// changing it: it wraps the buffer swap (GLX's or EGL's) and the clear (also when the
// program's libraries look them up at run time), and counts heap allocations made by
// the main thread.
//
// Protocol with the runner, over the descriptor named by VORNGL_PROBE_FD:
//   "first <monotonic ns>"  after the first buffer swap returns;
//   on each SIGUSR1: skip VORNGL_PROBE_SKIP frames, then measure VORNGL_PROBE_FRAMES
//   frames and write "window <frames> <wall ns> <process cpu ns> <main thread cpu ns>
//   <allocations outside GL> <allocations inside GL> <clears> <viewport w> <viewport h>";
//   on each SIGUSR2: "count <frames shown so far>".
// Under callgrind the same points dump statistics ("first-frame", "warm-up", "frames"),
// and the wrapped calls run inside functions named Probed*, so that a profile tells
// what the distribution's GL did in them from what the program did around them.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace {

using DlsymFunction = void* (*)(void*, const char*);
using SwapFunction = void (*)(Display*, GLXDrawable);
using ClearFunction = void (*)(GLbitfield);
using GetProcFunction = __GLXextFuncPtr (*)(const GLubyte*);
using GetIntegerFunction = void (*)(GLenum, GLint*);
using EglSwapFunction = EGLBoolean (*)(EGLDisplay, EGLSurface);
using EglGetProcFunction = __eglMustCastToProperFunctionPointerType (*)(const char*);

enum class Phase { Idle, Skipping, Measuring };

struct Measurement {
    long frames = 0;
    long long wallNs = 0, processCpuNs = 0, threadCpuNs = 0;
};

struct ProbeState {
    DlsymFunction realDlsym = nullptr;
    SwapFunction realSwap = nullptr;
    ClearFunction realClear = nullptr;
    GetProcFunction realGetProc = nullptr;
    GetProcFunction realGetProcArb = nullptr;
    EglSwapFunction realEglSwap = nullptr;
    EglGetProcFunction realEglGetProc = nullptr;
    pthread_t mainThread{};
    int reportFd = -1;
    long skipFrames = 100;
    long measuredFrames = 500;

    long framesShown = 0;
    Phase phase = Phase::Idle;
    long framesLeft = 0;
    Measurement start;
    long clears = 0;
    int glDepth = 0;  // > 0 while the main thread is inside a wrapped GL call
};

ProbeState probe;
std::atomic<bool> counting{false};
std::atomic<long> allocationsOutsideGl{0};
std::atomic<long> allocationsInsideGl{0};
volatile sig_atomic_t measurementRequested = 0;

long long ClockNs(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

Measurement Now(long frames) {
    return {frames, ClockNs(CLOCK_MONOTONIC), ClockNs(CLOCK_PROCESS_CPUTIME_ID), ClockNs(CLOCK_THREAD_CPUTIME_ID)};
}

void CountAllocation() {
    if (!counting.load(std::memory_order_relaxed) || !pthread_equal(pthread_self(), probe.mainThread)) {
        return;
    }
    if (probe.glDepth > 0) {
        allocationsInsideGl.fetch_add(1, std::memory_order_relaxed);
    } else {
        allocationsOutsideGl.fetch_add(1, std::memory_order_relaxed);
    }
}

// glibc has two versions of dlsym; the newest is the one programs bind to.
DlsymFunction RealDlsym() {
    if (probe.realDlsym == nullptr) {
        probe.realDlsym = reinterpret_cast<DlsymFunction>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
        if (probe.realDlsym == nullptr) {
            probe.realDlsym = reinterpret_cast<DlsymFunction>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5"));
        }
    }
    return probe.realDlsym;
}

// A library a module opened with RTLD_LOCAL (the program's Wayland layer opens EGL
// that way) is not in the global scope RTLD_NEXT searches: it is asked by name then.
template <typename Function>
void Resolve(Function& slot, const char* name, const char* library = nullptr) {
    if (slot == nullptr) {
        slot = reinterpret_cast<Function>(RealDlsym()(RTLD_NEXT, name));
    }
    if (slot == nullptr && library != nullptr) {
        if (void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD)) {
            slot = reinterpret_cast<Function>(RealDlsym()(handle, name));
            dlclose(handle);
        }
    }
}

void Report(const char* line) {
    if (probe.reportFd >= 0) {
        ssize_t ignored = write(probe.reportFd, line, std::strlen(line));
        (void)ignored;
    }
}

void RequestMeasurement(int) { measurementRequested = 1; }

// "count <frames shown>", written from the handler itself, so that it comes also while
// the program waits in a swap that does not return.
void ReportFrameCount(int) {
    const int savedErrno = errno;
    char digits[24];
    int length = 0;
    for (unsigned long frames = static_cast<unsigned long>(probe.framesShown); length == 0 || frames > 0;
         frames /= 10)
        digits[length++] = static_cast<char>('0' + frames % 10);
    char line[40] = "count ";
    int at = 6;
    while (length > 0) line[at++] = digits[--length];
    line[at++] = '\n';
    if (probe.reportFd >= 0) {
        ssize_t ignored = write(probe.reportFd, line, static_cast<size_t>(at));
        (void)ignored;
    }
    errno = savedErrno;
}

long EnvironmentNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtol(text, nullptr, 10) : fallback;
}

__attribute__((constructor)) void StartProbe() {
    probe.mainThread = pthread_self();
    probe.reportFd = static_cast<int>(EnvironmentNumber("VORNGL_PROBE_FD", -1));
    probe.skipFrames = EnvironmentNumber("VORNGL_PROBE_SKIP", probe.skipFrames);
    probe.measuredFrames = EnvironmentNumber("VORNGL_PROBE_FRAMES", probe.measuredFrames);
    struct sigaction action = {};
    action.sa_handler = RequestMeasurement;
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
    action.sa_handler = ReportFrameCount;
    sigaction(SIGUSR2, &action, nullptr);
}

void ReportFirstFrame() {
    CALLGRIND_DUMP_STATS_AT("first-frame");
    char line[64];
    std::snprintf(line, sizeof line, "first %lld\n", ClockNs(CLOCK_MONOTONIC));
    Report(line);
}

void BeginMeasurement() {
    CALLGRIND_DUMP_STATS_AT("warm-up");
    allocationsOutsideGl = 0;
    allocationsInsideGl = 0;
    probe.clears = 0;
    probe.start = Now(probe.framesShown);
    counting = true;
}

void EndMeasurement() {
    const Measurement end = Now(probe.framesShown);
    counting = false;
    CALLGRIND_DUMP_STATS_AT("frames");
    GLint viewport[4] = {0, 0, 0, 0};
    if (auto getInteger = reinterpret_cast<GetIntegerFunction>(RealDlsym()(RTLD_DEFAULT, "glGetIntegerv"))) {
        getInteger(GL_VIEWPORT, viewport);
    }
    char line[256];
    std::snprintf(line, sizeof line, "window %ld %lld %lld %lld %ld %ld %ld %d %d\n", end.frames - probe.start.frames,
                  end.wallNs - probe.start.wallNs, end.processCpuNs - probe.start.processCpuNs,
                  end.threadCpuNs - probe.start.threadCpuNs, allocationsOutsideGl.load(), allocationsInsideGl.load(),
                  probe.clears, viewport[2], viewport[3]);
    Report(line);
}

// Runs after each swap has returned, i.e. once a frame has been handed on.
void OnFrameShown() {
    ++probe.framesShown;
    if (probe.framesShown == 1) {
        ReportFirstFrame();
    }
    if (measurementRequested) {
        measurementRequested = 0;
        probe.phase = Phase::Skipping;
        probe.framesLeft = probe.skipFrames;
    }
    if (probe.phase == Phase::Skipping && --probe.framesLeft <= 0) {
        probe.phase = Phase::Measuring;
        probe.framesLeft = probe.measuredFrames;
        BeginMeasurement();
    } else if (probe.phase == Phase::Measuring && --probe.framesLeft <= 0) {
        probe.phase = Phase::Idle;
        EndMeasurement();
    }
}

bool OnMainThread() { return pthread_equal(pthread_self(), probe.mainThread); }

// The GL's own work, each in a frame of its own in a profile: never inlined, and the
// empty asm after the call keeps it from becoming a jump out of the frame.
__attribute__((noinline)) void ProbedGlxSwap(Display* display, GLXDrawable drawable) {
    probe.realSwap(display, drawable);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) EGLBoolean ProbedEglSwap(EGLDisplay display, EGLSurface surface) {
    const EGLBoolean swapped = probe.realEglSwap(display, surface);
    asm volatile("" ::: "memory");
    return swapped;
}

__attribute__((noinline)) void ProbedGlClear(GLbitfield mask) {
    probe.realClear(mask);
    asm volatile("" ::: "memory");
}

}  // namespace

extern "C" {
__GLXextFuncPtr glXGetProcAddress(const GLubyte* name);
__GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name);
__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name);
}

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
    CountAllocation();
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
    CountAllocation();
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* pointer, size_t size) {
    CountAllocation();
    return __libc_realloc(pointer, size);
}

__attribute__((visibility("default"))) void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    Resolve(probe.realSwap, "glXSwapBuffers");
    const bool main = OnMainThread();
    probe.glDepth += main;
    ProbedGlxSwap(display, drawable);
    probe.glDepth -= main;
    if (main) {
        OnFrameShown();
    }
}

__attribute__((visibility("default"))) EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
    Resolve(probe.realEglSwap, "eglSwapBuffers", "libEGL.so.1");
    const bool main = OnMainThread();
    probe.glDepth += main;
    const EGLBoolean swapped = ProbedEglSwap(display, surface);
    probe.glDepth -= main;
    if (main) {
        OnFrameShown();
    }
    return swapped;
}

__attribute__((visibility("default"))) void glClear(GLbitfield mask) {
    Resolve(probe.realClear, "glClear");
    const bool main = OnMainThread();
    probe.clears += main;
    probe.glDepth += main;
    ProbedGlClear(mask);
    probe.glDepth -= main;
}

}  // extern "C"

namespace {

// Where a wrapper finds the call it wraps. SDL2 and GLFW open libGL privately, so
// the real entry points are taken from the handle or lookup that asked for them.
struct WrappedName {
    const char* name;
    void* wrapper;
    void** real;
};

const WrappedName wrappedNames[] = {
    {"glXSwapBuffers", reinterpret_cast<void*>(&glXSwapBuffers), reinterpret_cast<void**>(&probe.realSwap)},
    {"glClear", reinterpret_cast<void*>(&glClear), reinterpret_cast<void**>(&probe.realClear)},
    {"glXGetProcAddress", reinterpret_cast<void*>(&glXGetProcAddress), reinterpret_cast<void**>(&probe.realGetProc)},
    {"glXGetProcAddressARB", reinterpret_cast<void*>(&glXGetProcAddressARB),
     reinterpret_cast<void**>(&probe.realGetProcArb)},
    {"eglSwapBuffers", reinterpret_cast<void*>(&eglSwapBuffers), reinterpret_cast<void**>(&probe.realEglSwap)},
    {"eglGetProcAddress", reinterpret_cast<void*>(&eglGetProcAddress), reinterpret_cast<void**>(&probe.realEglGetProc)},
};

const WrappedName* FindWrapped(const char* name) {
    for (const WrappedName& wrapped : wrappedNames) {
        if (name != nullptr && std::strcmp(name, wrapped.name) == 0) return &wrapped;
    }
    return nullptr;
}

template <typename Pointer, typename Name>
Pointer GetProcAddress(Pointer (*&real)(Name), const char* realName, Name name, const char* library = nullptr) {
    Resolve(real, realName, library);
    const WrappedName* wrapped = FindWrapped(reinterpret_cast<const char*>(name));
    if (wrapped != nullptr && *wrapped->real == nullptr && real != nullptr) {
        *wrapped->real = reinterpret_cast<void*>(real(name));
    }
    if (wrapped != nullptr) return reinterpret_cast<Pointer>(wrapped->wrapper);
    return real != nullptr ? real(name) : nullptr;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) __GLXextFuncPtr glXGetProcAddress(const GLubyte* name) {
    return GetProcAddress(probe.realGetProc, "glXGetProcAddress", name);
}

__attribute__((visibility("default"))) __GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name) {
    return GetProcAddress(probe.realGetProcArb, "glXGetProcAddressARB", name);
}

__attribute__((visibility("default"))) __eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name) {
    return GetProcAddress(probe.realEglGetProc, "eglGetProcAddress", name, "libEGL.so.1");
}

__attribute__((visibility("default"))) void* dlsym(void* handle, const char* name) {
    void* found = RealDlsym()(handle, name);
    const WrappedName* wrapped = FindWrapped(name);
    if (wrapped == nullptr || found == nullptr) return found;
    if (*wrapped->real == nullptr) *wrapped->real = found;
    return wrapped->wrapper;
}

}  // extern "C"
