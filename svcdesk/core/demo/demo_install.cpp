/*
 * Lays a demo copy of the product under a root folder and defines its Windows services. The kFiles
 * table is written line by line with every "C:\Varnix" replaced by the root. The service programs
 * are then filled from the demo agent when it can be found, and the install key gets its flag only
 * when the key is new. When the registration library can be found, each template in
 * DemoServiceTemplates is run through it; otherwise each entry of kServices is created through the
 * service control manager. Failures are collected in the result's errors and never stop the run
 * early.
 */
#include "svcdesk/core/demo/demo_install.h"

#include <initializer_list>

#include "platform/file.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "platform/service.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/registration_library.h"

namespace {

// One file of the demo tree: its path is appended to the root, and its lines are written in order,
// one per text line.
struct DemoFile {
  const char* path;  // below the root
  std::initializer_list<const char*> lines;
};

// The product tree. Services are named as the product names them; the portal server's
// service is the one the folder discovery looks for.
const DemoFile kFiles[] = {
    {"\\HSV\\ydrhsv.ini",
     {"[Identity]", "VrxTask=HSV", "VrxProd=YDR", "VrxVers=350", "VrxDesc=Management Server",
      "YcqDesc=Varnix Management Server", "YcqVers=V350", "VrxEnv=yrsenv", "", "[Services]", "Add=HSV", "",
      "[HSV]", "Name=Varnix_HSV", "Service=hsv.exe", "Path=C:\\Varnix\\HSV\\bin", "Start=DEMAND",
      "Label=Varnix Management Server", "", "[Local Settings]", "YRS_RAS1=ERROR", "HSV_Name=HUB_LOCALHOST",
      "HSV_NODEID=@NODEID@", "YHB_HUB=@HUB@",
      "YNW_FAMILIES=ip.pipe port:1918", "", "[YCQENV]", "[StartManual]"}},
    {"\\HSV\\yrsenv",
     {"* Management server environment", "YHB_RUN=YTVFEPRB.YTVCCTII", "HSV_FTO=NO", "YRS_RAS1=ERROR"}},
    {"\\HSV\\glb_site.txt", {"ip.pipe:#127.0.0.1"}},
    {"\\HSV\\ydrwihsv.lvl", {"V350 build 0042"}},
    {"\\HSV\\yjpsrvr.dll", {""}},
    // A shared agent template kept in the server's folder, and the server's own copy
    // that is never listed.
    {"\\HSV\\yuxhsv.ini",
     {"[Identity]", "VrxTask=YUX", "VrxProd=YUX", "VrxVers=350", "VrxDesc=Universal Agent", "", "[NoC]"}},
    {"\\HSV\\ycqhsv.ini", {"[Identity]", "VrxTask=YCQ", "VrxProd=YCQ", "VrxVers=350"}},

    {"\\QMG\\yoeqmg.ini",
     {"[Identity]", "VrxTask=Primary", "VrxProd=YOE", "VrxVers=350", "VrxDesc=Windows OS Agent",
      "YcqDesc=Varnix Windows OS Agent", "YcqVers=V350", "VrxEnv=yoeenv", "", "[Services]", "Add=YOECMA", "",
      "[YOECMA]", "Name=Varnix_YOE_Agent", "Service=yoecma.exe", "Path=C:\\Varnix\\QMG", "Start=AUTO",
      "Label=Varnix Windows OS Agent", "STARTUPPARMS=-interval 60", "", "[Local Settings]", "YRS_RAS1=ERROR",
      "YNW_FAMILIES=@Protocol@", "", "[ENV_Files]", "yoeenv|Windows agent", "", "[YCQENV]"}},
    // The variable files of the registration runs, as a configuration leaves them.
    {"\\HSV\\YCQ.INI",
     {"[Identity]", "VrxTask=HSV", "[InstallInfo]", "TYPE=SERVER", "HOSTNAME=localhost", "NODEID=HUB_LOCALHOST",
      "HUB=*LOCAL"}},
    {"\\QMG\\YCQ.INI",
     {"[Identity]", "VrxTask=Primary", "[InstallInfo]", "BINPATH=C:\\Varnix\\QMG", "LOGPATH=C:\\Varnix\\QMG\\logs",
      "TYPE=AGENT", "HOSTNAME=localhost", "Protocol=ip.pipe"}},
    {"\\VPQS\\YCQ.INI",
     {"[Identity]", "VrxTask=YPL", "[InstallInfo]", "TYPE=AGENT", "ODBCDSName=VPQS", "HOSTNAME=localhost",
      "Protocol=ip.pipe"}},
    {"\\QMG\\yoeenv", {"* Windows OS agent environment", "YRS_RAS1=ERROR", "*YRS_RAS1=(UNIT:yoe ALL)", "VX_HSVLIST=IP.PIPE:#127.0.0.1"}},
    {"\\QMG\\ybhqmg.ini",
     {"[Identity]", "VrxTask=YBH", "VrxProd=YBH", "VrxVers=350", "VrxDesc=Database Agent",
      "YcqDesc=Varnix Database Agent", "", "[Services]", "Add=YBHAGENT", "", "[YBHAGENT]",
      "Name=@VrxTask@_agent", "Service=ybhagent.exe", "Path=C:\\Varnix\\QMG", "Start=DEMAND",
      "Label=Varnix Database Agent Template", "", "[Template]"}},
    {"\\QMG\\ybhqmg_db1.ini",
     {"[Identity]", "VrxTask=db1", "VrxProd=YBH", "VrxVers=350", "VrxDesc=Database Agent db1",
      "YcqDesc=Varnix Database Agent - db1", "", "[Services]", "Add=YBHAGENT", "", "[YBHAGENT]",
      "Name=@VrxTask@_agent", "Service=ybhagent.exe -Hdb1", "Path=C:\\Varnix\\QMG", "Start=DEMAND",
      "Label=Varnix Database Agent - db1", "", "[Instance]", "[StartManual]"}},
    // The instance list names db1 by its full path; one is a left-over template it does
    // not name.
    {"\\QMG\\YBHinc.ini", {"[Include]", "Add= C:\\Varnix\\QMG\\ybhqmg_db1.ini"}},
    {"\\QMG\\ybhqmg_one.ini", {"[Identity]", "VrxTask=one", "VrxProd=YBH", "VrxVers=350", "[Instance]"}},
    {"\\QMG\\Ycqqmg.ini", {"[Identity]", "VrxTask=YCQ", "VrxProd=YCQ", "VrxVers=350"}},
    {"\\QMG\\yuqqmg.ini",
     {"[Identity]", "VrxTask=YUQ", "VrxProd=YUQ", "VrxVers=350", "VrxDesc=Support Agent", "", "  [Invisible]"}},

    {"\\VPQS\\yplqmg.ini",
     {"[Identity]", "VrxTask=YPL", "VrxProd=YPL", "VrxVers=350", "VrxDesc=Portal Server",
      "YcqDesc=Varnix Portal Server", "VrxEnv=yplenv", "", "[Services]", "Add=YPLSRV", "", "[YPLSRV]",
      "Name=YPLSRV", "Service=server.exe", "Path=C:\\Varnix\\VPQS\\bin", "Start=DEMAND",
      "Label=Varnix Portal Server", "", "[Local Settings]", "YRS_RAS1=ERROR", "", "[YCQENV]"}},
    {"\\VPQS\\yplenv", {"* Portal server environment", "YRS_RAS1=ERROR"}},

    {"\\BRW\\yxnapp.ini",
     {"[Identity]", "VrxTask=YXN", "VrxProd=YXN", "VrxVers=350", "VrxDesc=Browser Client",
      "YcqDesc=Varnix Browser Client", "YcqVers=V196", "", "[HTTP]", "http://localhost:1920///vpq/client"}},
    {"\\VPQ\\yxwapp.ini",
     {"[Identity]", "VrxTask=YXW", "VrxProd=YXW", "VrxVers=350", "VrxDesc=Desktop Client",
      "YcqDesc=Varnix Desktop Client", "YcqVers=V196"}},
};

// The service of a template section, as the registration library would define it.
struct DemoService {
  const char* name;
  const char* label;
  const char* image;
  DWORD startType;
};
// Services as the four service templates define them, in the same order as DemoServiceTemplates.
// Each image is under kBase and is moved to the root before use.
const DemoService kServices[] = {
    {"Varnix_HSV", "Varnix Management Server", "C:\\Varnix\\HSV\\bin\\hsv.exe", SERVICE_DEMAND_START},
    {"Varnix_YOE_Agent", "Varnix Windows OS Agent", "C:\\Varnix\\QMG\\yoecma.exe", SERVICE_AUTO_START},
    {"db1_agent", "Varnix Database Agent - db1", "C:\\Varnix\\QMG\\ybhagent.exe -Hdb1", SERVICE_DEMAND_START},
    {"YPLSRV", "Varnix Portal Server", "C:\\Varnix\\VPQS\\bin\\server.exe", SERVICE_DEMAND_START},
};

// Takes the text by value and returns the edited copy. When the root is the table's own base, the
// text comes back unchanged.
CString Replace(CString text, const CString& from, const CString& to) {
  if (from != to) text.Replace(from, to);
  return text;
}

}  // namespace

// Each path points at a template that also appears in kFiles, so the files exist once InstallDemo
// has written them.
std::vector<CString> DemoServiceTemplates(const CString& root) {
  return {root + "\\HSV\\ydrhsv.ini", root + "\\QMG\\yoeqmg.ini", root + "\\QMG\\ybhqmg_db1.ini",
          root + "\\VPQS\\yplqmg.ini"};
}

DemoInstallation InstallDemo(const CString& root) {
  DemoInstallation demo;
  demo.strRoot = root;
  demo.strProgramPath = root + "\\SVCDESK\\svcdesk.exe";
  // The base that every table path and line is written against; it is swapped for the root
  // wherever it occurs.
  const CString kBase = "C:\\Varnix";

  // These folders receive no file from kFiles: HSV\bin and VPQS\bin get only the copied service
  // programs, so they must exist before the copy.
  platform::CreateDirectoryTree((root + "\\SVCDESK").str());
  for (const char* sub : {"\\HSV\\bin", "\\COMMON\\BIN", "\\VPQS\\bin", "\\install"})
    platform::CreateDirectoryTree((root + sub).str());
  for (const DemoFile& f : kFiles) {
    CString path = root + f.path;
    int slash = path.ReverseFind('\\');
    // Creates the file's parent folder, for example root\QMG for root\QMG\yoeqmg.ini, so each
    // entry stands on its own.
    platform::CreateDirectoryTree(path.Left(slash).str());
    std::vector<std::string> lines;
    // With root "D:\Demo", the line "Path=C:\Varnix\HSV\bin" is written as "Path=D:\Demo\HSV\bin";
    // lines that do not mention the base are written as they are.
    for (const char* l : f.lines) lines.push_back(Replace(l, kBase, root).str());
    // A failed write is recorded and the remaining files are still written.
    if (platform::RewriteTextFile(path.str(), lines) != ERROR_SUCCESS) demo.errors.push_back("cannot write " + path.str());
  }

  // Every service's program is the demo agent, when it is built beside the other programs.
  std::filesystem::path agent = platform::FindProgram("vxdemoagent.exe");
  for (const DemoService& s : kServices) {
    // Without the demo agent no program is copied, and the services point at images that do not
    // exist.
    if (agent.empty()) break;
    CString image = Replace(s.image, kBase, root);
    int blank = image.Find(' ');
    // Keeps only the program part of a command line: "...\ybhagent.exe -Hdb1" becomes
    // "...\ybhagent.exe", the file the copy must create.
    if (blank >= 0) image = image.Left(blank);
    if (platform::CopyFile(agent.string(), image.str(), false) != ERROR_SUCCESS)
      demo.errors.push_back("cannot lay the service program " + image.str());
  }

  // The built program runs from the build folder; the root records where it stands installed.
  platform::SetRootSetting(platform::LocalRoot(), "svcdesk", "program", demo.strProgramPath.str());

  // The install key holds the HSV-mode flag; svcdesk only writes it when it exists.
  HKEY key = nullptr;
  DWORD disp = 0;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Install", 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_ALL_ACCESS, nullptr, &key, &disp) == ERROR_SUCCESS) {
    // An existing key keeps whatever flag it already holds. The size 4 counts the three letters
    // and the terminating zero.
    if (disp == REG_CREATED_NEW_KEY)
      RegSetValueEx(key, "YcqConfig_State", 0, REG_SZ, reinterpret_cast<const BYTE*>("HSV"), 4);
    RegCloseKey(key);
  } else {
    demo.errors.push_back("cannot create the install key");
  }

  // The library route returns from inside this branch, so the service control manager is never
  // used when the library is found.
  if (!platform::FindLibrary("INRGLIB.DLL").empty()) {
    demo.bThroughLibrary = TRUE;
    for (const CString& tmpl : DemoServiceTemplates(root)) {
      // The guard restores the current directory after each run, so the next template starts from
      // the same state.
      CCurrentDirectoryGuard back;
      // A run is started from the template's own folder, which is where kFiles placed that
      // folder's YCQ.INI variable file (HSV, QMG or VPQS).
      SetCurrentDirectoryPath(tmpl.Left(tmpl.ReverseFind('\\')));
      CRegistrationLibrary lib;
      if (!lib.Load("", "YCQ.INI", "", 1, 0, 0) || !lib.Run(tmpl))
        demo.errors.push_back("registration run failed for " + tmpl.str());
    }
    // Every name of kServices is reported whether or not its run succeeded; failures appear only
    // in errors.
    for (const DemoService& s : kServices) demo.services.push_back(s.name);
    return demo;
  }

  // Opening the manager with full access can fail without administrator rights. In that case no
  // service is defined and the function returns early.
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) {
    demo.errors.push_back("cannot open the service control manager");
    return demo;
  }
  for (const DemoService& s : kServices) {
    CString image = Replace(s.image, kBase, root);
    SC_HANDLE svc = CreateService(scm, s.name, s.label, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, s.startType,
                                  SERVICE_ERROR_NORMAL, image, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (svc) {
      CloseServiceHandle(svc);
      demo.services.push_back(s.name);
    } else if (GetLastError() != ERROR_SERVICE_EXISTS) {
      demo.errors.push_back(std::string("cannot define the service ") + s.name);
    } else {
      demo.services.push_back(s.name);
    }
  }
  // Each service handle was closed as soon as it was created; only the manager's handle remains to
  // close.
  CloseServiceHandle(scm);
  return demo;
}
