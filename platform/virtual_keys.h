// Every virtual-key code <windows.h> names, with its Win32 value, written once.
//
// VORNGL_VIRTUAL_KEYS(KEY) expands KEY(name, value) once for each. platform/win32.h
// declares them from it where it is not the system's <windows.h>; on Windows,
// platform/virtual_keys_check.cpp holds each against the system's own, so that code
// written with these names compiles on every system and means the same key.
//
// Letters and digits have no names: their codes are their characters, 'A' to 'Z'
// (0x41 to 0x5A, upper case whatever the shift state) and '0' to '9' (0x30 to 0x39).
#pragma once

#define VORNGL_VIRTUAL_KEYS(KEY)                                                              \
    /* ---- Mouse buttons ---- */                                                            \
    KEY(VK_LBUTTON, 0x01) KEY(VK_RBUTTON, 0x02) KEY(VK_CANCEL, 0x03) KEY(VK_MBUTTON, 0x04)   \
    KEY(VK_XBUTTON1, 0x05) KEY(VK_XBUTTON2, 0x06)                                            \
    /* ---- Editing and control ---- */                                                      \
    KEY(VK_BACK, 0x08) KEY(VK_TAB, 0x09) KEY(VK_CLEAR, 0x0C) KEY(VK_RETURN, 0x0D)            \
    /* Either of a pair: VK_LSHIFT and the others below tell them apart */                   \
    KEY(VK_SHIFT, 0x10) KEY(VK_CONTROL, 0x11) KEY(VK_MENU, 0x12)                             \
    KEY(VK_PAUSE, 0x13) KEY(VK_CAPITAL, 0x14)                                                \
    /* ---- Input method editors ---- */                                                     \
    KEY(VK_KANA, 0x15) KEY(VK_HANGEUL, 0x15) KEY(VK_HANGUL, 0x15) KEY(VK_IME_ON, 0x16)       \
    KEY(VK_JUNJA, 0x17) KEY(VK_FINAL, 0x18) KEY(VK_HANJA, 0x19) KEY(VK_KANJI, 0x19)          \
    KEY(VK_IME_OFF, 0x1A)                                                                     \
    KEY(VK_ESCAPE, 0x1B)                                                                      \
    KEY(VK_CONVERT, 0x1C) KEY(VK_NONCONVERT, 0x1D) KEY(VK_ACCEPT, 0x1E)                      \
    KEY(VK_MODECHANGE, 0x1F)                                                                  \
    /* ---- Space, navigation ---- */                                                        \
    KEY(VK_SPACE, 0x20) KEY(VK_PRIOR, 0x21) KEY(VK_NEXT, 0x22) KEY(VK_END, 0x23)             \
    KEY(VK_HOME, 0x24) KEY(VK_LEFT, 0x25) KEY(VK_UP, 0x26) KEY(VK_RIGHT, 0x27)               \
    KEY(VK_DOWN, 0x28) KEY(VK_SELECT, 0x29) KEY(VK_PRINT, 0x2A) KEY(VK_EXECUTE, 0x2B)        \
    KEY(VK_SNAPSHOT, 0x2C) KEY(VK_INSERT, 0x2D) KEY(VK_DELETE, 0x2E) KEY(VK_HELP, 0x2F)      \
    /* ---- Windows keys ---- */                                                             \
    KEY(VK_LWIN, 0x5B) KEY(VK_RWIN, 0x5C) KEY(VK_APPS, 0x5D) KEY(VK_SLEEP, 0x5F)             \
    /* ---- Numeric keypad ---- */                                                           \
    KEY(VK_NUMPAD0, 0x60) KEY(VK_NUMPAD1, 0x61) KEY(VK_NUMPAD2, 0x62)                        \
    KEY(VK_NUMPAD3, 0x63) KEY(VK_NUMPAD4, 0x64) KEY(VK_NUMPAD5, 0x65)                        \
    KEY(VK_NUMPAD6, 0x66) KEY(VK_NUMPAD7, 0x67) KEY(VK_NUMPAD8, 0x68)                        \
    KEY(VK_NUMPAD9, 0x69) KEY(VK_MULTIPLY, 0x6A) KEY(VK_ADD, 0x6B)                           \
    KEY(VK_SEPARATOR, 0x6C) KEY(VK_SUBTRACT, 0x6D) KEY(VK_DECIMAL, 0x6E)                     \
    KEY(VK_DIVIDE, 0x6F)                                                                      \
    /* ---- Function keys ---- */                                                            \
    KEY(VK_F1, 0x70) KEY(VK_F2, 0x71) KEY(VK_F3, 0x72) KEY(VK_F4, 0x73) KEY(VK_F5, 0x74)     \
    KEY(VK_F6, 0x75) KEY(VK_F7, 0x76) KEY(VK_F8, 0x77) KEY(VK_F9, 0x78) KEY(VK_F10, 0x79)    \
    KEY(VK_F11, 0x7A) KEY(VK_F12, 0x7B) KEY(VK_F13, 0x7C) KEY(VK_F14, 0x7D)                  \
    KEY(VK_F15, 0x7E) KEY(VK_F16, 0x7F) KEY(VK_F17, 0x80) KEY(VK_F18, 0x81)                  \
    KEY(VK_F19, 0x82) KEY(VK_F20, 0x83) KEY(VK_F21, 0x84) KEY(VK_F22, 0x85)                  \
    KEY(VK_F23, 0x86) KEY(VK_F24, 0x87)                                                       \
    /* ---- Locks ---- */                                                                    \
    KEY(VK_NUMLOCK, 0x90) KEY(VK_SCROLL, 0x91)                                                \
    /* ---- NEC and Fujitsu keyboards ---- */                                                \
    KEY(VK_OEM_NEC_EQUAL, 0x92) KEY(VK_OEM_FJ_JISHO, 0x92) KEY(VK_OEM_FJ_MASSHOU, 0x93)      \
    KEY(VK_OEM_FJ_TOUROKU, 0x94) KEY(VK_OEM_FJ_LOYA, 0x95) KEY(VK_OEM_FJ_ROYA, 0x96)         \
    /* ---- Left and right modifiers ---- */                                                 \
    KEY(VK_LSHIFT, 0xA0) KEY(VK_RSHIFT, 0xA1) KEY(VK_LCONTROL, 0xA2)                         \
    KEY(VK_RCONTROL, 0xA3) KEY(VK_LMENU, 0xA4) KEY(VK_RMENU, 0xA5)                           \
    /* ---- Browser, volume, media and launch keys ---- */                                   \
    KEY(VK_BROWSER_BACK, 0xA6) KEY(VK_BROWSER_FORWARD, 0xA7) KEY(VK_BROWSER_REFRESH, 0xA8)   \
    KEY(VK_BROWSER_STOP, 0xA9) KEY(VK_BROWSER_SEARCH, 0xAA) KEY(VK_BROWSER_FAVORITES, 0xAB)  \
    KEY(VK_BROWSER_HOME, 0xAC) KEY(VK_VOLUME_MUTE, 0xAD) KEY(VK_VOLUME_DOWN, 0xAE)           \
    KEY(VK_VOLUME_UP, 0xAF) KEY(VK_MEDIA_NEXT_TRACK, 0xB0) KEY(VK_MEDIA_PREV_TRACK, 0xB1)    \
    KEY(VK_MEDIA_STOP, 0xB2) KEY(VK_MEDIA_PLAY_PAUSE, 0xB3) KEY(VK_LAUNCH_MAIL, 0xB4)        \
    KEY(VK_LAUNCH_MEDIA_SELECT, 0xB5) KEY(VK_LAUNCH_APP1, 0xB6) KEY(VK_LAUNCH_APP2, 0xB7)    \
    /* ---- Punctuation: where it lies depends on the keyboard layout ---- */                \
    KEY(VK_OEM_1, 0xBA) KEY(VK_OEM_PLUS, 0xBB) KEY(VK_OEM_COMMA, 0xBC)                       \
    KEY(VK_OEM_MINUS, 0xBD) KEY(VK_OEM_PERIOD, 0xBE) KEY(VK_OEM_2, 0xBF) KEY(VK_OEM_3, 0xC0) \
    KEY(VK_OEM_4, 0xDB) KEY(VK_OEM_5, 0xDC) KEY(VK_OEM_6, 0xDD) KEY(VK_OEM_7, 0xDE)          \
    KEY(VK_OEM_8, 0xDF) KEY(VK_OEM_AX, 0xE1) KEY(VK_OEM_102, 0xE2)                           \
    KEY(VK_ICO_HELP, 0xE3) KEY(VK_ICO_00, 0xE4) KEY(VK_PROCESSKEY, 0xE5)                     \
    KEY(VK_ICO_CLEAR, 0xE6) KEY(VK_PACKET, 0xE7)                                              \
    /* ---- Nokia/Ericsson and other OEM keys ---- */                                        \
    KEY(VK_OEM_RESET, 0xE9) KEY(VK_OEM_JUMP, 0xEA) KEY(VK_OEM_PA1, 0xEB)                     \
    KEY(VK_OEM_PA2, 0xEC) KEY(VK_OEM_PA3, 0xED) KEY(VK_OEM_WSCTRL, 0xEE)                     \
    KEY(VK_OEM_CUSEL, 0xEF) KEY(VK_OEM_ATTN, 0xF0) KEY(VK_OEM_FINISH, 0xF1)                  \
    KEY(VK_OEM_COPY, 0xF2) KEY(VK_OEM_AUTO, 0xF3) KEY(VK_OEM_ENLW, 0xF4)                     \
    KEY(VK_OEM_BACKTAB, 0xF5)                                                                 \
    /* ---- Terminal keys ---- */                                                            \
    KEY(VK_ATTN, 0xF6) KEY(VK_CRSEL, 0xF7) KEY(VK_EXSEL, 0xF8) KEY(VK_EREOF, 0xF9)           \
    KEY(VK_PLAY, 0xFA) KEY(VK_ZOOM, 0xFB) KEY(VK_NONAME, 0xFC) KEY(VK_PA1, 0xFD)             \
    KEY(VK_OEM_CLEAR, 0xFE)
