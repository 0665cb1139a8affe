/*
 * Builds one process-wide VXGlobalParameters object, TheGlobalParms, from YWP_ environment
 * settings and the program name, and tears it down again. initGlobalParms runs CreateOnce through
 * a once-gate, so repeated calls build at most one instance until termGlobalParms deletes it and
 * resets the gate. The constructor reads flags, integers and strings through the three static
 * getEnv helpers. It then sets mode flags from the program name and, in JDBC mode only, picks the
 * driver and URL prefix. A termination event inside the object lets one thread wait until another
 * posts a notice.
 */
#include "warehouse/foundation/ywpxglob.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ywpxglob");

// Null until initGlobalParms succeeds, and null again after termGlobalParms.
VXGlobalParameters* TheGlobalParms = nullptr;
static BSS1_OnceGate s_gate = BSS1_ONCE_INIT;
// Result of the last construction attempt; termGlobalParms leaves it unchanged and returns it.
static int s_createStatus = 0;
// Passes the name from initGlobalParms to CreateOnce, whose only argument is unused.
static const char* s_programName = nullptr;

// Built-in defaults of this installation; each is a setting that overrides them.
static const char kWellKnownHost[] = "localhost";
static const char kSMTPServer[] = "localhost";
static const char kQDNAddress[] = "warehouse-digest@localhost";
static const char kJDBCAddress[] = "localhost:1521:orcl";
static const char kDataSource[] = "Varnix Data Warehouse";

// Returns 0 when the setting is Y or YES in any case, and VXX_EnvFlagNotSet otherwise, including
// when it is missing, so callers test for == 0.
int VXGlobalParameters::getEnvFlag(const char* name) {
  const char* v = BSS1_GetEnv(name, nullptr);
  if (v && (!strcasecmp(v, "Y") || !strcasecmp(v, "YES"))) return 0;
  return VXX_EnvFlagNotSet;
}

int VXGlobalParameters::getEnvInteger(const char* name, int defaultValue) {
  RAS1_ENTRY("VXGlobalParameters::getEnvInteger");
  const char* v = BSS1_GetEnv(name, nullptr);
  if (!v) return defaultValue;
  // strtol stops at the first non-digit and gives 0 for text with no leading number, so "abc" and
  // "0" both fall back to the default, while "12abc" gives 12.
  long n = strtol(v, nullptr, 10);
  if (n == 0) return defaultValue;
  // Negative values and values above the int range are traced and replaced by the default; for
  // example "-300" for YWP_POP3INTERVAL yields 300.
  if (n < 0 || n > 0x7FFFFFFF) {
    RAS1_ALWAYS("Setting %s=%s is out of range, using %d", name, v, defaultValue);
    return defaultValue;
  }
  return static_cast<int>(n);
}

const char* VXGlobalParameters::getEnvString(const char* name, const char* defaultValue) {
  return BSS1_GetEnv(name, defaultValue);
}

VXGlobalParameters::VXGlobalParameters(const char* programName) {
  RAS1_ENTRY("VXGlobalParameters::VXGlobalParameters");
  VEM_InitEvent(&termination);
  // Each of these flags is set only by an explicit Y or YES.
  if (getEnvFlag("YWP_WELLKNOWNPORT") == 0) environmentFlags |= VXENV_WELLKNOWN;
  if (getEnvFlag("YWP_USETEMPFILE") == 0) environmentFlags |= VXENV_TEMPFILE;
  if (getEnvFlag("YWP_QDNEMAIL") == 0) environmentFlags |= VXENV_QDNMODE;
  if (getEnvFlag("YWP_REGWITHGLB") == 0) modeFlags |= VXMODE_REGISTER_GLB;
  const char* validate = BSS1_GetEnv("YWP_VALIDATEODBCDRIVER", nullptr);
  // ODBC driver validation is on by default; it is cleared only when the setting exists and is
  // something other than Y or YES, such as N.
  if (!validate || getEnvFlag("YWP_VALIDATEODBCDRIVER") == 0) environmentFlags |= VXENV_VALIDATE_ODBC;
  const char* debug = BSS1_GetEnv("YWP_EXPORT_DEBUG", "N");
  // N or a missing setting leaves debugging off, Y turns on export debugging without data dumps, D
  // dumps data for every object, and any other value dumps data only for the object of that name.
  if (!strcasecmp(debug, "Y")) {
    environmentFlags |= VXENV_EXPORT_DEBUG;
  } else if (!strcasecmp(debug, "D")) {
    environmentFlags |= VXENV_EXPORT_DEBUG | VXENV_DUMP_DATA;
  } else if (strcasecmp(debug, "N") != 0) {
    environmentFlags |= VXENV_EXPORT_DEBUG | VXENV_DUMP_DATA;
    // The name is cut to 63 characters plus the terminator; an empty debugObjectName is what makes
    // needDumpData match every object.
    snprintf(debugObjectName, sizeof debugObjectName, "%s", debug);
    RAS1_LINE(RAS1_DETAIL, "Setting YWP_EXPORT_DEBUG object name %s.", debugObjectName);
  }
  // Each default here equals the field's in-class initializer, so a rejected setting gives the
  // same value as no setting.
  statusTimeout = getEnvInteger("YWP_STATUSTIMEOUT", 900);
  statusCheck = getEnvInteger("YWP_STATUSCHECK", 5);
  exportLimit = getEnvInteger("YWP_EXPORTLIMIT", 1000);
  qdnInterval = getEnvInteger("YWP_QDNINTERVAL", 86400);
  pop3Interval = getEnvInteger("YWP_POP3INTERVAL", 300);
  qdnHour = getEnvInteger("YWP_QDNHOUR", 2);
  wellKnownPort = getEnvInteger("YWP_WELLKNOWNPORT", 34543);
  wellKnownHostName = getEnvString("YWP_WELLKNOWNHOSTNAME", kWellKnownHost);
  smtpServer = getEnvString("YWP_SMTPSERVER", kSMTPServer);
  qdnAddress = getEnvString("YWP_QDNEMAILADDRESS", kQDNAddress);
  customerId = getEnvString("YWP_QDNCUSTOMERID", nullptr);
  pop3UserId = getEnvString("YWP_POP3USERID", "Pewter");
  pop3Password = getEnvString("YWP_POP3PASSWORD", "Pewter");
  dataSource = kDataSource;
  // YWPXPRTJ and YWPXPRTP must match the whole name in any case, while ywpxprto only has to appear
  // somewhere in it with that exact case, so "my_ywpxprto_server" also qualifies.
  if (programName) {
    if (!strcasecmp(programName, "YWPXPRTJ")) {
      modeFlags |= VXMODE_JDBC | VXMODE_RPC_LISTEN | VXMODE_REGISTER_GLB | VXMODE_AGENT;
      dataSource = kJDBCAddress;
    } else if (!strcasecmp(programName, "YWPXPRTP")) {
      modeFlags |= VXMODE_POP3;
    } else if (strstr(programName, "ywpxprto")) {
      modeFlags |= VXMODE_RPC_LISTEN | VXMODE_REGISTER_GLB | VXMODE_AGENT;
    }
  }
  // Only the YWPXPRTJ branch above sets VXMODE_JDBC, so this block and its YWP_DBMS lookup run for
  // that program alone.
  if (isJDBCMode()) {
    jdbcDriver = "jdbc:oracle:thin:";
    urlPrefix = "jdbc:oracle:thin:";
    const char* dbms = BSS1_GetEnv("YWP_DBMS", nullptr);
    if (dbms && !strcasecmp(dbms, "ORACLE80")) {
      modeFlags |= VXMODE_JDBC;
    } else if (dbms && !strcasecmp(dbms, "ORACLE70")) {
      modeFlags |= VXMODE_JDBC;
    } else if (dbms && !strcasecmp(dbms, "WEBLOGICSQLSERVER")) {
      dataSource = "master@localhost";
      jdbcDriver = "weblogic.jdbc.mssqlserver4.Driver";
      urlPrefix = "jdbc:weblogic:mssqlserver4";
      modeFlags |= VXMODE_JDBC;
    }
    // Explicit driver and prefix settings override both the Oracle defaults and the
    // WEBLOGICSQLSERVER choice.
    jdbcDriver = getEnvString("YWP_JDBCDRIVER", jdbcDriver);
    urlPrefix = getEnvString("YWP_JDBCURLPREFIX", urlPrefix);
  }
  // YWP_ODBCDATASOURCE applies in every mode and takes precedence over the JDBC address and the
  // WebLogic data source.
  dataSource = getEnvString("YWP_ODBCDATASOURCE", dataSource);
  RAS1_LINE(RAS1_DETAIL, "Using JDBC Driver:    \"%s\"", jdbcDriver ? jdbcDriver : "");
  RAS1_LINE(RAS1_DETAIL, "Using Datasource:     \"%s\"", dataSource);
  RAS1_LINE(RAS1_DETAIL, "Using URLPrefix:      \"%s\"", urlPrefix ? urlPrefix : "");
  RAS1_LINE(RAS1_DETAIL, "environmentFlags is 0x%x", environmentFlags);
}

VXGlobalParameters::~VXGlobalParameters() {
  VXFree(owned);
  VEM_DestroyEvent(&termination);
}

// YWP_EXPORT_DEBUG=Y sets VXENV_EXPORT_DEBUG without VXENV_DUMP_DATA, so the result here is false;
// the name comparison ignores case, so CPU_Usage matches cpu_usage.
bool VXGlobalParameters::needDumpData(const char* objectName) const {
  RAS1_ENTRY("VXGlobalParameters::needDumpData");
  if (!(environmentFlags & VXENV_DUMP_DATA)) return false;
  if (!debugObjectName[0]) return true;
  // A null name is traced and refused only when one specific object was configured.
  if (!objectName) {
    RAS1_ALWAYS("Expected input object_name is NULL!");
    return false;
  }
  return strcasecmp(objectName, debugObjectName) == 0;
}

int VXGlobalParameters::waitForTermination() {
  int32_t value = 0;
  int rc = VEM_WaitForEvent(&termination, &value);
  errno = rc;
  return 0;
}

int VXGlobalParameters::postTerminationNotice(int value) { return VEM_PostEvent(&termination, value); }

// nothrow new turns an allocation failure into the VXX_NoMemory status instead of an exception.
static void CreateOnce(void*) {
  RAS1_ENTRY("initGlobalParms");
  TheGlobalParms = new (std::nothrow) VXGlobalParameters(s_programName);
  if (!TheGlobalParms) {
    RAS1_ALWAYS("VXCNEW failed on TheGlobalParms");
    s_createStatus = VXX_NoMemory;
  } else {
    s_createStatus = 0;
  }
}

// The program name takes effect only on the first call after start-up or after termGlobalParms;
// later calls return the stored status without rebuilding anything.
int initGlobalParms(const char* programName) {
  if (!BSS1_ONCE_DONE(s_gate)) {
    s_programName = programName;
    BSS1_InitializeOnce(&s_gate, CreateOnce, nullptr, __FILE__, __LINE__);
  }
  return s_createStatus;
}

// Posts a termination notice before deleting, so a thread blocked in waitForTermination is
// released.
int termGlobalParms() {
  if (TheGlobalParms) {
    TheGlobalParms->postTerminationNotice(0);
    delete TheGlobalParms;
  }
  TheGlobalParms = nullptr;
  s_gate = BSS1_ONCE_INIT;  // a later init reads the settings again
  return s_createStatus;
}
