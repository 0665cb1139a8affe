/*
 * Turns the templates of a product folder, or the registered services of another computer, into
 * component objects and appends them to the list. Every object comes from Create, which prefers
 * the creator installed for its kind and otherwise falls back to the general creator. The default
 * creator loads a plain CServiceConfigObject from the template and throws CComponentLoadError when
 * loading fails. Load runs its template patterns in a fixed order, so that order is the order of
 * the list, and it skips hidden templates. An exception from any creator ends the scan with FALSE,
 * and the objects added before it stay in the list.
 */
#include "svcdesk/core/component_list.h"

#include <exception>
#include <vector>

#include "framework/file.h"
#include "platform/file.h"
#include "platform/strings.h"
#include "runtime/yrs/ras1.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/instance_list.h"
#include "svcdesk/core/svchandle/win95_service.h"

RAS1_UNIT("component_list");

namespace {

// With a service handle, the object is built around it and no template is read. Without one, the
// template is loaded, and on failure the object is deleted before the throw that ends Load's scan.
CServiceConfigObject* DefaultCreator(ComponentKind, const CString& templatePath, CServiceHandle* service) {
  if (service) return new CServiceConfigObject(service);
  auto* object = new CServiceConfigObject;
  object->SetTemplatePath(templatePath);
  if (!object->Load()) {
    delete object;
    throw CComponentLoadError(templatePath);
  }
  return object;
}

// Never null, because SetComponentCreator(nullptr) puts the default back.
ComponentCreator g_creator = &DefaultCreator;
// Creators installed for one kind only; they go before the general one.
ComponentCreator g_kindCreators[4] = {};

CServiceConfigObject* Create(ComponentKind kind, const CString& templatePath, CServiceHandle* service) {
  // The kind indexes the four-slot table, one slot per enumerator (0 to 3).
  ComponentCreator own = g_kindCreators[int(kind)];
  return own ? own(kind, templatePath, service) : g_creator(kind, templatePath, service);
}

// Template files of the current folder matching a pattern, in the search's order.
std::vector<CString> FindTemplates(const char* pattern) {
  std::vector<CString> names;
  for (const platform::FileInfo& f : platform::ListFiles(pattern))
    if (!(f.attributes & platform::FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(f.name);
  return names;
}

}  // namespace

ComponentCreator SetComponentCreator(ComponentKind kind, ComponentCreator creator) {
  ComponentCreator previous = g_kindCreators[int(kind)];
  g_kindCreators[int(kind)] = creator;
  return previous;
}

ComponentCreator SetComponentCreator(ComponentCreator creator) {
  ComponentCreator previous = g_creator;
  g_creator = creator ? creator : &DefaultCreator;
  return previous;
}

BOOL CComponentList::IsTemplateVisible(const CString& templatePath) {
  // In batch mode every path counts as visible, even one that does not exist. This is why Load
  // checks the server template with FileExists first.
  if (IsBatchMode()) return TRUE;
  CStdioFile file;
  // A template that cannot be opened counts as hidden.
  if (!file.Open(templatePath, CFile::modeRead)) return FALSE;
  CString line;
  while (file.ReadString(line)) {
    line.Trim();
    // One line reading "[Invisible]" in any case, after trimming blanks, hides the template
    // wherever it stands in the file.
    if (line.CompareNoCase("[Invisible]") == 0) return FALSE;
  }
  return TRUE;
}

BOOL CComponentList::Load(const CString& folder, BOOL withHsv, BOOL anyHsvTemplate) {
  RAS1_ENTRY("CComponentList::Load");
  RAS1_ENTER();
  // The guard returns to the starting folder on every way out, the catch path included.
  CCurrentDirectoryGuard back;
  try {
    if (withHsv) {
      SetCurrentDirectoryPath(folder);
      // Without anyHsvTemplate, only "ydrhsv.ini" is searched, and the next line skips that name.
      // The loop then adds nothing, and only the server object below is added.
      for (const CString& name : FindTemplates(anyHsvTemplate ? "*hsv.ini" : "ydrhsv.ini")) {
        // The server's own template is never an agent here; it is added as the management server
        // below.
        if (name.CompareNoCase("ydrhsv.ini") == 0 || name.CompareNoCase("ycqhsv.ini") == 0) continue;
        CString path = folder + "\\" + name;
        if (IsTemplateVisible(path)) Add(Create(ComponentKind::Agent, path, nullptr));
      }
      SetCurrentDirectoryPath(back.Saved());
      // Only a server template that is there: in batch mode every name counts as visible.
      CString server = folder + "\\ydrhsv.ini";
      // The server goes after that folder's agents, e.g. "yuxhsv.ini" first and then "ydrhsv.ini".
      // Its path is absolute, so the current folder does not matter here.
      if (platform::FileExists(server.str()) && IsTemplateVisible(server)) Add(Create(ComponentKind::ManagementServer, server, nullptr));
    }

    SetCurrentDirectoryPath(folder);
    for (const CString& name : FindTemplates("*qmg*.ini")) {
      if (name.CompareNoCase("Ycqqmg.ini") == 0) continue;
      // The first three characters in upper case are the product code, e.g. "ybhqmg_db1.ini" gives
      // "YBH".
      CString code = name.Left(3);
      code.MakeUpper();
      bool databaseAgent = code == "YBH" || code == "YBK" || code == "YBJ" || code == "YBM";
      // For the four database-agent codes, a name with '_' is an instance file and is kept only
      // when IsListedInstance names it. Other codes keep their instance files without a check.
      if (databaseAgent && name.Find('_') >= 0 && !IsListedInstance(folder, code, name)) continue;
      CString path = folder + "\\" + name;
      if (IsTemplateVisible(path)) Add(Create(ComponentKind::Agent, path, nullptr));
    }
    for (const CString& name : FindTemplates("*app.ini")) {
      CString path = folder + "\\" + name;
      if (!IsTemplateVisible(path)) continue;
      ComponentKind kind =
          name.CompareNoCase("yxnapp.ini") == 0 ? ComponentKind::BrowserClient : ComponentKind::JavaApplication;
      Add(Create(kind, path, nullptr));
    }
    // In a folder whose path contains one of these four spellings, every *hsv.ini becomes an
    // agent, "ydrhsv.ini" included.
    if (folder.Find("LDAP") >= 0 || folder.Find("ldap") >= 0 || folder.Find("COMMON") >= 0 ||
        folder.Find("common") >= 0) {
      for (const CString& name : FindTemplates("*hsv.ini")) {
        CString path = folder + "\\" + name;
        if (IsTemplateVisible(path)) Add(Create(ComponentKind::Agent, path, nullptr));
      }
    }
  } catch (...) {
    // Any exception ends up here, and the objects already added stay in the list.
    RAS1_LINE(RAS1_ERROR, "scan of %s ended by a component that could not be built", folder.GetString());
    RAS1_EXIT(FALSE);
    return FALSE;
  }
  RAS1_EXIT(TRUE);
  return TRUE;
}

BOOL CComponentList::EnumRegisteredServices(const CString& computer) {
  constexpr int kMax = 256;
  // count goes in as the array's capacity and is read back as the number of handles filled in.
  CServiceHandle* handles[kMax] = {};
  int count = kMax;
  // On 9x the computer name is not passed on.
  BOOL ok = IsWindows9x() ? EnumWin95Services(handles, &count) : EnumNtServices(computer, handles, &count);
  if (!ok) return FALSE;
  for (int i = 0; i < count; ++i) {
    CServiceHandle* handle = handles[i];
    if (!handle) continue;
    CString display = handle->GetDisplayName();
    display.MakeUpper();
    // The display name is upper-cased first, so "Varnix" and "VARNIX" both match. Handles of other
    // services go to no object, so they are deleted here.
    if (display.Find("VARNIX") < 0) {
      delete handle;
      continue;
    }
    try {
      // An executable named "HSV", in any case, makes the management server; every other matching
      // service becomes an agent.
      ComponentKind kind = handle->GetExecutableName().CompareNoCase("HSV") == 0 ? ComponentKind::ManagementServer
                                                                                  : ComponentKind::Agent;
      // The template path is empty, because the object is built from the handle.
      Add(Create(kind, CString(), handle));
    } catch (...) {
      // The creator did not take the handle.
      delete handle;
    }
  }
  return TRUE;
}

BOOL CComponentList::Remove(CServiceConfigObject* object) {
  // Only the first occurrence is taken out. The object is not deleted; the caller keeps it.
  for (INT_PTR i = 0; i < GetSize(); ++i) {
    if (GetAt(i) == object) {
      RemoveAt(i);
      return TRUE;
    }
  }
  return FALSE;
}

void CComponentList::DeleteAll() {
  // Each entry is deleted before the array is emptied, so the list must not be used to reach those
  // objects afterwards.
  for (INT_PTR i = 0; i < GetSize(); ++i) delete GetAt(i);
  RemoveAll();
}
