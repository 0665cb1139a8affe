// The dialogs and strings of hostscan.
#include "diagnostics/hostscan/resource.h"

namespace {

// Registers hostscan's string and its two dialogs under kHostscanModule when the program starts.
// The password edit hides what is typed and the output edit is multi-line and read-only. Save
// starts disabled, matching OnInitDialog.
const vx::ResourceRegistrar kResources(
    kHostscanModule, {{IDS_ABOUTBOX, "&About hostscan..."}},
    {{IDD_HOSTSCAN_DIALOG,
      "hostscan",
      {{vx::Ctl::GroupBox, IDC_STATIC, "User Credentials:", 0, 5},
       {vx::Ctl::Static, IDC_STATIC, "Logon ID:"},
       {vx::Ctl::Edit, IDC_LOGON_ID, "", ES_AUTOHSCROLL},
       {vx::Ctl::Static, IDC_STATIC, "Password:"},
       {vx::Ctl::Edit, IDC_PASSWORD, "", ES_PASSWORD | ES_AUTOHSCROLL},
       {vx::Ctl::Static, IDC_STATIC, "NOTE:  leave blank for current user"},
       {vx::Ctl::GroupBox, IDC_STATIC, "Data to gather:", 0, 2},
       {vx::Ctl::CheckBox, IDC_USER_DATA, "User "},
       {vx::Ctl::CheckBox, IDC_SYSTEM_DATA, "System"},
       {vx::Ctl::PushButton, IDC_GATHER, "Get and Display Data", BS_DEFPUSHBUTTON},
       {vx::Ctl::PushButton, IDC_SAVE, "Save Data to File...", WS_DISABLED},
       {vx::Ctl::Edit, IDC_OUTPUT, "", ES_MULTILINE | ES_READONLY | WS_HSCROLL | WS_VSCROLL, 0, nullptr, 80}}},
     {IDD_ABOUTBOX,
      "About hostscan",
      {{vx::Ctl::Icon, IDC_STATIC, ""},
       {vx::Ctl::Static, IDC_STATIC, "hostscan Version 1.0"},
       {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON}}}});

}  // namespace

// Returns the module name that SetResourceModule takes, both in InitInstance and in the tests.
const char* HostscanResources() { return kHostscanModule; }
