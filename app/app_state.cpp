/*
 * Defines the shared AppState object and the window title text.
 */
#include "app/app_state.h"

ApplicationState AppState;

const WCHAR windowTitle[] = UTF16_TEXT("Vorn's OpenGL Framework");
