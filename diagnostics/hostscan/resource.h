// Resource, control and command ids of hostscan.
#pragma once

#include "framework/afxwin.h"

inline constexpr const char* kHostscanModule = "hostscan";
// Naming the module also links the tables into the program.
const char* HostscanResources();

constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDS_ABOUTBOX = 101;
constexpr UINT IDD_HOSTSCAN_DIALOG = 102;
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDM_ABOUTBOX = 16;

constexpr int IDC_OUTPUT = 1000;
constexpr int IDC_LOGON_ID = 1002;
constexpr int IDC_PASSWORD = 1003;
constexpr int IDC_GATHER = 1004;
constexpr int IDC_SAVE = 1006;
constexpr int IDC_USER_DATA = 1008;
constexpr int IDC_SYSTEM_DATA = 1009;
