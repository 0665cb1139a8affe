// The installed components of a product folder, or the registered services of another
// computer, as component objects.
//
//   CComponentList list;
//   list.Load(dirs.strHsv, TRUE, TRUE);
//   list.Load(dirs.strQmg, FALSE, TRUE);
//   for (INT_PTR i = 0; i < list.GetSize(); ++i) ... list[i]->GetDescription() ...
//   // the holder deletes the objects; the list frees only its array
//
// The agent, browser-client, Java-application and management-server classes live with
// their own code; they install their constructors with SetComponentCreator. Until one is
// installed, a plain CServiceConfigObject loaded from the template stands for each of them.
// The management server's creator gets "<folder>\ydrhsv.ini".
#pragma once

#include <stdexcept>

#include "framework/collections.h"
#include "svcdesk/core/service_config_object.h"

// Thrown by a component constructor whose template cannot be loaded.
class CComponentLoadError : public std::runtime_error {
 public:
  explicit CComponentLoadError(const CString& templatePath)
      : std::runtime_error("cannot load " + templatePath.str()) {}
};

enum class ComponentKind { Agent, BrowserClient, JavaApplication, ManagementServer };

// Builds one object: from a template path, or (agents of another computer) around a
// service handle that the object then owns. May throw to end the scan.
using ComponentCreator = CServiceConfigObject* (*)(ComponentKind kind, const CString& templatePath,
                                                   CServiceHandle* service);
// Installs a creator (nullptr restores the default); returns the previous one.
ComponentCreator SetComponentCreator(ComponentCreator creator);
// Installs a creator for one kind, used before the general one (nullptr removes it);
// returns the previous one of that kind.
ComponentCreator SetComponentCreator(ComponentKind kind, ComponentCreator creator);

class CComponentList : public CTypedPtrArray<CPtrArray, CServiceConfigObject*> {
 public:
  CComponentList() = default;
  ~CComponentList() = default;

  BOOL Load(const CString& folder, BOOL withHsv, BOOL anyHsvTemplate);
  BOOL EnumRegisteredServices(const CString& computer);
  BOOL Remove(CServiceConfigObject* object);
  static BOOL IsTemplateVisible(const CString& templatePath);

  // Deletes every object and empties the list (for holders that own the objects).
  void DeleteAll();
};
