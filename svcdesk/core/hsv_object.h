// The component object of the management server installed on this computer.
//
//   CHSVObject* hsv = new CHSVObject("C:\\Varnix\\HSV");   // throws CComponentLoadError
//   hsv->IsSoapServer() ... hsv->IsAuditing() ...
#pragma once

#include <stdexcept>

#include "svcdesk/core/service_config_object.h"

// Thrown by a component constructor whose template cannot be loaded.
class CComponentLoadError : public std::runtime_error {
 public:
  explicit CComponentLoadError(const CString& templatePath)
      : std::runtime_error("cannot load " + templatePath.str()) {}
};

class CHSVObject : public CServiceConfigObject {
 public:
  explicit CHSVObject(const CString& folder);
  // Around a registered service of another computer; loads nothing.
  explicit CHSVObject(CServiceHandle* service);
  ~CHSVObject() override;

  BOOL IsHsv() override { return TRUE; }
  BOOL Load() override;
  BOOL IsInstance() override { return FALSE; }
  BOOL HasInstanceTemplate() override { return FALSE; }
  CString GetLevelFilePath() override;
  void ReadEnvironment() override;

  virtual BOOL LocateAndLoad(const CString& folder);

  BOOL ReadAuditingFlag();
  CString GetRegistryEnvValue(const CString& name);
  BOOL IsAuditing() const { return m_bAuditing; }
  BOOL IsSoapServer() const { return m_bSoapServer; }

  int m_nSeedKind = 0;
  CStringArray m_seedDirs;

 private:
  CString InFolder(const char* name) const { return GetTemplateFolder() + "\\" + name; }

  BOOL m_bAuditing = FALSE;
  BOOL m_bSoapServer = FALSE;
};
