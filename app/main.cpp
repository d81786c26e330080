/*
 * Runs the program through RunProcess, whose result becomes the exit status.
 */
#include "app/run_application.h"

int main() { return RunProcess(); }
