// svcdesk: the service and configuration manager.
#include "framework/afxwin.h"
#include "svcdesk/core/app/service_manager_app.h"

CServiceManagerApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
