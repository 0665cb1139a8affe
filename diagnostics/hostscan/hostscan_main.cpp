// hostscan: a user's security token and the machine's facts, shown and saved.
#include "diagnostics/hostscan/hostscan_app.h"

CHostscanApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
