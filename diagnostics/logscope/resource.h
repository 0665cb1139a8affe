// Resource ids, command ids and window messages of logscope.
#pragma once

#include "framework/afxwin.h"

// The resource module; naming it (SetResourceModule(LogscopeResources())) also links the
// tables into the program.
inline constexpr const char* kLogscopeModule = "logscope";
const char* LogscopeResources();

// Resources.
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDP_OLE_INIT_FAILED = 100;
constexpr UINT IDR_MAINFRAME = 128;  // menu, toolbar, document string
constexpr UINT IDR_CNTR_INPLACE = 6;  // container resources of the document template
constexpr UINT IDD_LOG_SELECTION = 130;
constexpr UINT IDD_FILTERING = 131;
constexpr UINT IDB_TREE_IMAGES = 133;

// Controls.
constexpr int IDC_STAMP_LIST = 1000;
constexpr int IDC_FILTER_LIST = 1001;
constexpr int IDC_CATEGORY = 1002;
constexpr int IDC_SCRATCH_TREE = 1003;

// Commands and status panes.
constexpr UINT ID_CHANGE_DATA_VIEW = 32771;
constexpr UINT ID_SELECT_FILTERS = 32772;
constexpr UINT ID_RESET_FILTERS = 32773;
constexpr UINT ID_INDICATOR_AUTOSCROLL = 32774;
constexpr UINT ID_EXPAND_TREE = 32775;
constexpr UINT ID_INDICATOR_FILTERING = 32776;
constexpr UINT ID_INDICATOR_TREE = 32777;

// The class library's standard commands the menu uses beside those of the framework.
constexpr UINT ID_FILE_SEND_MAIL = 57612;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_FIND = 57636;
constexpr UINT ID_EDIT_REPEAT = 57640;
constexpr UINT ID_VIEW_TOOLBAR = 59392;
constexpr UINT ID_VIEW_STATUS_BAR = 59393;

// Thread message of the worker: build the call tree of the document in wParam.
constexpr UINT WM_BUILD_TREE = WM_USER + 2;
// Window messages by which the worker fills the call-tree view.
constexpr UINT WM_TREE_BEGIN = WM_USER + 10;  // show " Processing View..."
constexpr UINT WM_TREE_FILL = WM_USER + 11;   // lParam: the built CallTree, taken over

// Texts of the status panes.
inline constexpr const char* kTreeLoadingText = " Loading Tree View.... ";
inline constexpr const char* kTreeLoadedText = " Tree View Loaded. ";
inline constexpr const char* kFilteringOnText = " Filtering: ON ";
inline constexpr const char* kFilteringOffText = " Filtering: OFF ";
inline constexpr const char* kAutoScrollOnText = " Auto Scroll: ON ";
inline constexpr const char* kAutoScrollOffText = " Auto Scroll: OFF ";
