#include "app/app_state.h"

ApplicationState AppState;

const WCHAR windowTitle[] = u"Vorn's OpenGL Framework";
