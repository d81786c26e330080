/*
 * Defines the shared AppState, which starts with its header's default values.
 */
#include "window/app_state.h"

ApplicationState AppState;
