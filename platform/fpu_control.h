// The processor's floating-point control registers. The program runs with every
// floating-point exception masked; drivers loaded behind window creation have been
// known to change the control word, so the caller puts it back afterwards.
#pragma once

#include <cfenv>
#include <cstdint>

// GCC and Clang (MinGW among them) reach the registers with the x87 and SSE
// instructions. MSVC has no inline assembly on x64, and its x64 code uses SSE only,
// so there the C runtime's _control87 does it.
#if defined(_MSC_VER) && !defined(__clang__) && defined(_M_X64)
#define VORNGL_CONTROL_THROUGH_CRT 1
#include <float.h>
#elif defined(__i386__) || defined(__x86_64__)
#define VORNGL_HAS_X87 1
#endif

struct FloatingPointControl {
    std::uint16_t x87ControlWord;    // 0 where the x87 unit is not reached (MSVC x64)
    std::uint32_t sseControlStatus;  // MXCSR on x86-64 (with MSVC, _control87's form of it); 0 elsewhere
};

// Masks every exception and clears the pending flags of the x87 unit and of SSE.
constexpr std::uint16_t startupX87ControlWord = 0x133F;
constexpr std::uint32_t sseAllExceptionsMasked = 0x1F80;
constexpr std::uint32_t sseExceptionFlags = 0x003F;

#if VORNGL_CONTROL_THROUGH_CRT

inline FloatingPointControl ReadFloatingPointControl() { return FloatingPointControl{0, _control87(0, 0)}; }

inline void LoadFloatingPointControl(FloatingPointControl control) {
    _clearfp();
    _control87(control.sseControlStatus, _MCW_EM | _MCW_RC | _MCW_DN);
}

inline void LoadStartupFloatingPointControl() {
    _clearfp();
    _control87(_MCW_EM, _MCW_EM);
}

#else

inline FloatingPointControl ReadFloatingPointControl() {
    FloatingPointControl control{0, 0};
#if VORNGL_HAS_X87
    __asm__ volatile("fnstcw %0" : "=m"(control.x87ControlWord));
    __asm__ volatile("stmxcsr %0" : "=m"(control.sseControlStatus));
#endif
    return control;
}

// Loads the given control values with pending exception flags cleared first, so
// that no exception raised earlier fires once a mask is lifted.
inline void LoadFloatingPointControl(FloatingPointControl control) {
#if VORNGL_HAS_X87
    std::uint32_t sse = control.sseControlStatus & ~sseExceptionFlags;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control.x87ControlWord));
    __asm__ volatile("ldmxcsr %0" : : "m"(sse));
#else
    (void)control;
#endif
}

// The start-up setting: x87 word 0x133F, and on SSE every exception masked.
inline void LoadStartupFloatingPointControl() {
    FloatingPointControl control = ReadFloatingPointControl();
    control.x87ControlWord = startupX87ControlWord;
    control.sseControlStatus |= sseAllExceptionsMasked;
    LoadFloatingPointControl(control);
#if !VORNGL_HAS_X87
    std::feclearexcept(FE_ALL_EXCEPT);
#if !defined(__EMSCRIPTEN__)  // WebAssembly's floating point never traps: there is nothing to mask
    fedisableexcept(FE_ALL_EXCEPT);
#endif
#endif
}

#endif  // VORNGL_CONTROL_THROUGH_CRT
