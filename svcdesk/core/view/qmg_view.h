// The main list view: one row per installed component of the local computer with its
// configuration and service state, kept current by a 10-second pass over the pending rows;
// and the same view over another computer's registered services.
//
//   CMultiDocTemplate(129, &CYcqConfigDoc::classCYcqConfigDoc, &CChildFrame::classCChildFrame,
//                     &CQMGView::classCQMGView);
//   view->UpdateRow(row);       // after a change of the row's component
#pragma once

#include "framework/afxwin.h"
#include "svcdesk/core/component_list.h"

constexpr UINT IDS_COL_APPLICATION = 32906;
constexpr UINT IDS_COL_INSTANCE = 32907;
constexpr UINT IDS_COL_HOST = 32908;
constexpr UINT IDS_COL_PORT = 32909;
constexpr UINT IDS_COL_VERSION = 32910;
constexpr UINT IDS_COL_SERVICE = 32911;
constexpr UINT IDS_COL_CONFIGURED = 32912;
constexpr UINT IDS_COL_TASK = 32913;
constexpr UINT IDS_COL_STATUS = 32914;
constexpr UINT IDS_COL_STARTUP = 32915;
constexpr UINT IDS_COL_ACCOUNT = 32916;
constexpr UINT IDS_COL_DESKTOP = 32917;
constexpr UINT IDS_COL_HOTSTDBY = 32918;
constexpr UINT IDS_REMOTE_ACCESS_REASON = 32971;
constexpr UINT IDS_REMOTE_ACCESS_CODE = 32972;
constexpr UINT IDS_NO_BROWSER = 32987;
constexpr UINT ID_VIEW_REFRESH = 32695;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 10000;
constexpr UINT_PTR kLaunchTimer = 2;
constexpr UINT kLaunchMs = 5000;

class CQMGView : public CListView {
  DECLARE_DYNCREATE(CQMGView)
 public:
  CQMGView();
  ~CQMGView() override;

  virtual void LoadComponents();
  virtual void InsertAllRows();
  virtual void InsertColumns();
  virtual void UpdateCommandFlags() {}

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnInitialUpdate() override;

  void InsertRow(CServiceConfigObject* component);
  void UpdateRow(int row);
  static int CompareRows(CServiceConfigObject* a, CServiceConfigObject* b, int column);
  CServiceConfigObject* FindHsvComponent();
  CServiceConfigObject* FindComponentByProduct(const CString& code);
  CServiceConfigObject* FindRowByProduct(const CString& code, int& row);
  void ReadProductFilter(BOOL& showHsv, BOOL& showVpqs);
  BOOL IsHsvModeByFile();
  void SortByColumn(int column);
  // The Refresh command: every object deleted, the list rebuilt.
  void OnRefresh();
  // Timer 1: re-reads only the rows whose state is pending or unknown.
  void RefreshPendingRows();
  void OnTimer(UINT_PTR id);

  CComponentList& GetComponents() { return m_components; }
  BOOL m_bBusy = FALSE;

 protected:
  CComponentList m_components;
  CString m_strStandaloneCfgPath;
  DECLARE_MESSAGE_MAP()
};

class CQMGRemoteView : public CQMGView {
  DECLARE_DYNCREATE(CQMGRemoteView)
 public:
  void LoadComponents() override;
  void OnInitialUpdate() override;
};

// Opens an http or https URL in the platform's browser; any other URL is refused.
BOOL OpenUrlInBrowser(const CString& url);
