// A demo installation of the product in the current computer root: a management server,
// an operating-system agent, a database agent with one instance, a portal server, the
// portal's browser client and a Java application, each with its product template and
// environment files, and their Windows services.
//
//   vxtest::TestRoot root;
//   DemoInstallation demo = InstallDemo();        // lays C:\Varnix\...
//   DiscoverInstallDirectoriesFrom(demo.strProgramPath, dirs, FALSE);
//
// The services are defined through the registration library when it can be loaded, and
// directly through the service control manager otherwise.
#pragma once

#include <string>
#include <vector>

#include "framework/cstring.h"

struct DemoInstallation {
  CString strRoot;         // C:\Varnix
  CString strProgramPath;  // C:\Varnix\SVCDESK\svcdesk.exe: where the program belongs
  BOOL bThroughLibrary = FALSE;
  std::vector<std::string> services;  // the services defined
  std::vector<std::string> errors;    // empty when everything was laid down
};

DemoInstallation InstallDemo(const CString& root = "C:\\Varnix");

// The templates that define services, as paths, in the order they are registered.
std::vector<CString> DemoServiceTemplates(const CString& root = "C:\\Varnix");
