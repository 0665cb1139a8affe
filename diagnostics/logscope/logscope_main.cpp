// logscope: a component's trace log read as dated text, with its call tree.
#include "diagnostics/logscope/logscope_app.h"

CLogscopeApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
