// The window-system calls the framework makes, under the names, types and constants
// of the Win32 API, so that the program's own code is Win32 code on every system.
//
// On Windows this is the system's own <windows.h>. Elsewhere it declares the subset
// the program uses, and layers implement it: platform/x11 (over Xlib + GLX) and any
// other built in, one of them chosen when the program starts (platform/linux), and
// platform/scripted (the test double). Nothing here names an X11 type; every handle
// is an opaque pointer that only the implementing layer can look into. Both branches
// give the program the same spellings: UTF16_TEXT for text literals and CALLBACK for
// the window procedure (empty where there is one calling convention).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)

// The program calls the wide ("W") functions by name; UNICODE makes the system's
// resource names (IDI_WINLOGO, IDC_ARROW) wide too, as those calls take them.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <type_traits>

static_assert(std::is_same<decltype(IDI_WINLOGO), LPWSTR>::value,
              "<windows.h> was included without UNICODE before platform/win32.h");

// A UTF-16 text literal: Win32's WCHAR is wchar_t, 16 bits wide on Windows.
#define UTF16_TEXT(literal) L##literal

#else  // every other system: the project's own declarations

#include "platform/virtual_keys.h"

// ---------------------------------------------------------------------------
// Scalar types
// ---------------------------------------------------------------------------
using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SHORT = std::int16_t;
using LONG = std::int32_t;
using LONGLONG = std::int64_t;
using UINT = unsigned int;
using ATOM = WORD;
using WCHAR = char16_t;
using LPCWSTR = const WCHAR*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// ---------------------------------------------------------------------------
// Opaque handles: distinct incomplete types so that one cannot pass for another
// ---------------------------------------------------------------------------
struct HWND__;
struct HDC__;
struct HGLRC__;
struct HINSTANCE__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMENU__;
using HWND = HWND__*;
using HDC = HDC__*;
using HGLRC = HGLRC__*;
using HINSTANCE = HINSTANCE__*;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HMENU = HMENU__*;

// The calling convention of a window procedure; on 32-bit x86 Windows it is stdcall,
// here there is only one.
#define CALLBACK

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// A system resource named by number, passed where a name is expected.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id)); }
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }
// A class atom passed where a class name is expected.
inline LPCWSTR MAKEINTATOM(ATOM atom) { return MAKEINTRESOURCEW(atom); }

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------
struct POINT {
    LONG x;
    LONG y;
};

// A 64-bit count, as the performance counter gives it; the program reads QuadPart.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

// The display variant of the device-mode record; 220 bytes, fields at their
// documented offsets (checked below).
struct DEVMODEW {
    WCHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINT dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW is 220 bytes");
static_assert(offsetof(DEVMODEW, dmSize) == 68, "dmSize offset");
static_assert(offsetof(DEVMODEW, dmFields) == 72, "dmFields offset");
static_assert(offsetof(DEVMODEW, dmPosition) == 76, "dmPosition offset");
static_assert(offsetof(DEVMODEW, dmColor) == 92, "dmColor offset");
static_assert(offsetof(DEVMODEW, dmFormName) == 102, "dmFormName offset");
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166, "dmLogPixels offset");
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168, "dmBitsPerPel offset");
static_assert(offsetof(DEVMODEW, dmPelsWidth) == 172, "dmPelsWidth offset");
static_assert(offsetof(DEVMODEW, dmPelsHeight) == 176, "dmPelsHeight offset");
static_assert(offsetof(DEVMODEW, dmDisplayFrequency) == 184, "dmDisplayFrequency offset");
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 216, "dmPanningHeight offset");

struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR is 40 bytes");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, iPixelType) == 8, "iPixelType offset");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, cDepthBits) == 23, "cDepthBits offset");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, dwLayerMask) == 28, "dwLayerMask offset");

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
// Messages
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSCOMMAND = 0x0112;

// WM_ACTIVATE low word
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE wParam
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;

// WM_SYSCOMMAND wParam
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

// Virtual-key codes: every name of <windows.h> (platform/virtual_keys.h); letters
// and digits are their characters ('A', '7').
#define VORNGL_VIRTUAL_KEY_CONSTANT(name, value) constexpr WPARAM name = value;
VORNGL_VIRTUAL_KEYS(VORNGL_VIRTUAL_KEY_CONSTANT)
#undef VORNGL_VIRTUAL_KEY_CONSTANT

// PeekMessageW
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// Message boxes
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Window class styles
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_OWNDC = 0x0020;

// Window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// ShowWindow
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// System icon and cursor
constexpr WORD IDI_WINLOGO_ID = 32517;
constexpr WORD IDC_ARROW_ID = 32512;
#define IDI_WINLOGO MAKEINTRESOURCEW(IDI_WINLOGO_ID)
#define IDC_ARROW MAKEINTRESOURCEW(IDC_ARROW_ID)

// Display settings
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;

// Pixel formats
constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

// ---------------------------------------------------------------------------
// Calls: the list is platform/layer_calls.h, with what counts as each one's failure.
// ---------------------------------------------------------------------------
// A layer's own files are built with VORNGL_LAYER_NAMESPACE set to the layer's
// namespace (x11, wayland): there the calls are declared in it, the layer defines
// them there, and its calls among themselves go straight to its own. Everywhere
// else they are the global Win32 functions: the dispatcher's (platform/linux) in
// the program, the scripted layer's in the contract tests.
#include "platform/layer_calls.h"

#define VORNGL_DECLARE_CALL(result, name, parameters, arguments) result name parameters;
#if defined(VORNGL_LAYER_NAMESPACE)
namespace VORNGL_LAYER_NAMESPACE {
VORNGL_LAYER_CALLS(VORNGL_DECLARE_CALL)
}  // namespace VORNGL_LAYER_NAMESPACE
#else
VORNGL_LAYER_CALLS(VORNGL_DECLARE_CALL)
#endif
#undef VORNGL_DECLARE_CALL

// A UTF-16 text literal: WCHAR is char16_t here, where wchar_t is 32 bits wide.
#define UTF16_TEXT(literal) u##literal

#endif  // _WIN32

static_assert(sizeof(WCHAR) == 2, "WCHAR holds one UTF-16 code unit");
