/*
 * Hands argc and argv to UatermMain and returns its exit status.
 */
#include "diagnostics/uaterm/uaterm.h"

int main(int argc, char** argv) { return UatermMain(argc, argv); }
