// Process-wide settings (the environment settings beginning with YWP_) and the termination
// event. Read once when TheGlobalParms is made.
#pragma once

#include <stdint.h>

#include "warehouse/foundation/ywplock.h"
#include "warehouse/foundation/ywpxbase.h"

// Environment flags.
constexpr uint32_t VXENV_WELLKNOWN = 0x80000000u;
constexpr uint32_t VXENV_TEMPFILE = 0x40000000u;
constexpr uint32_t VXENV_QDNMODE = 0x20000000u;
constexpr uint32_t VXENV_VALIDATE_ODBC = 0x10000000u;
constexpr uint32_t VXENV_EXPORT_DEBUG = 0x08000000u;
// The constructor always sets VXENV_DUMP_DATA together with VXENV_EXPORT_DEBUG, never alone.
constexpr uint32_t VXENV_DUMP_DATA = 0x04000000u;

// Mode flags.
constexpr uint32_t VXMODE_REGISTERED = 0x80000000u;
constexpr uint32_t VXMODE_JDBC = 0x40000000u;
constexpr uint32_t VXMODE_RPC_LISTEN = 0x20000000u;
constexpr uint32_t VXMODE_REGISTER_GLB = 0x10000000u;
constexpr uint32_t VXMODE_AGENT = 0x08000000u;
constexpr uint32_t VXMODE_POP3 = 0x04000000u;

class VXGlobalParameters : public virtual VXExporterBase {
 public:
  explicit VXGlobalParameters(const char* programName);
  ~VXGlobalParameters() override;

  // Returns 0, not true, when the setting is Y or YES; any other result means the flag is not set.
  static int getEnvFlag(const char* name);
  // The number; the default when missing, not a number, 0, or negative (traced).
  static int getEnvInteger(const char* name, int defaultValue);
  // Returns the setting's value, or defaultValue when the setting is missing.
  static const char* getEnvString(const char* name, const char* defaultValue);

  // True only when data dumping is on and either no object name was configured or objectName
  // matches it, ignoring case.
  bool needDumpData(const char* objectName) const;
  // Together with postTerminationNotice, works over the termination event: one thread posts a
  // value and another waits for it.
  int waitForTermination();
  int postTerminationNotice(int value);

  // Holds the VXENV_ bits, which the constructor fills from settings; tests read the field
  // directly.
  uint32_t environmentFlags = 0;
  // Holds the VXMODE_ bits; the constructor sets them from the program name, and setRPCListenMode
  // and setRegistered add bits later, with VXMODE_REGISTERED set only by setRegistered.
  uint32_t modeFlags = 0;
  // Each test masks one bit and converts the result to bool, so any set bit reads as true.
  bool isJDBCMode() const { return modeFlags & VXMODE_JDBC; }
  bool isRPCListenMode() const { return modeFlags & VXMODE_RPC_LISTEN; }
  bool isRegisterWithGLB() const { return modeFlags & VXMODE_REGISTER_GLB; }
  bool isAgentMode() const { return modeFlags & VXMODE_AGENT; }
  bool isPOP3ClientMode() const { return modeFlags & VXMODE_POP3; }
  void setRPCListenMode() { modeFlags |= VXMODE_RPC_LISTEN; }
  void setRegistered() { modeFlags |= VXMODE_REGISTERED; }
  bool validateODBCDriver() const { return environmentFlags & VXENV_VALIDATE_ODBC; }
  int getStatusTimeout() const { return statusTimeout; }
  int getStatusCheck() const { return statusCheck; }
  int getWellKnownPort() const { return wellKnownPort; }
  const char* getWellKnownHostName() const { return wellKnownHostName; }
  const char* getDataSource() const { return dataSource; }
  const char* getJDBCDriver() const { return jdbcDriver; }
  const char* getURLPrefix() const { return urlPrefix; }
  int getExportLimit() const { return exportLimit; }
  int getQDNInterval() const { return qdnInterval; }
  int getPOP3Interval() const { return pop3Interval; }
  int getQDNHour() const { return qdnHour; }
  const char* getQDNAddress() const { return qdnAddress; }
  const char* getSMTPServer() const { return smtpServer; }
  const char* getCustomerId() const { return customerId; }
  const char* getPOP3UserId() const { return pop3UserId; }
  const char* getPOP3Password() const { return pop3Password; }
  const char* getDebugObjectName() const { return debugObjectName; }

 private:
  // These initializers match the defaults the constructor passes to getEnvInteger.
  int statusTimeout = 900, statusCheck = 5, wellKnownPort = 34543;
  // The string fields point either at static text in ywpxglob.cpp or at whatever BSS1_GetEnv
  // returns; the destructor frees only owned.
  const char* wellKnownHostName = nullptr;
  const char* jdbcDriver = nullptr;
  const char* dataSource = nullptr;
  const char* urlPrefix = nullptr;
  char* owned = nullptr;
  int exportLimit = 1000, qdnInterval = 86400, pop3Interval = 300, qdnHour = 2;
  const char* qdnAddress = nullptr;
  const char* smtpServer = nullptr;
  const char* customerId = nullptr;
  const char* pop3UserId = nullptr;
  const char* pop3Password = nullptr;
  VEM_Event termination;
  // Holds the YWP_EXPORT_DEBUG object name, cut to 63 characters; empty means every object.
  char debugObjectName[64] = {};
};

// Set by initGlobalParms and reset to null by termGlobalParms.
extern VXGlobalParameters* TheGlobalParms;
int initGlobalParms(const char* programName);
int termGlobalParms();
