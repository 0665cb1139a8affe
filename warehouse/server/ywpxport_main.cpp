// The export program: its whole work is the export command of the server library.
#include "warehouse/server/ywpxcmd.h"

int main(int argc, char** argv) { return YWP_ExportCommand(argc, argv); }
