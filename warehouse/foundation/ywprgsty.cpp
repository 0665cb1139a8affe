/*
 * Holds one Windows registry key open from construction to destruction and reads, writes and
 * deletes its values. The constructor picks create, open or open-then-create from the option bits,
 * and createKey shares the same m_key, so a later call replaces any key already held. Without a
 * key, every query or set returns 4. Failures go to the reporter as event 10 when one is given,
 * otherwise to the trace.
 */
#include "warehouse/foundation/ywprgsty.h"

#include <stdio.h>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpevtlg.h"

RAS1_UNIT("ywprgsty");

Registry::Registry(HKEY root, const char* subkey, uint32_t options, VXEventLog* reporter) {
  RAS1_ENTRY("Registry::Registry");
  // The copy is cut to 255 characters, and a null subkey becomes empty; it is kept only for
  // failure messages.
  snprintf(m_subkey, sizeof m_subkey, "%s", subkey ? subkey : "");
  // The create-or-open bit wins over every other bit and always uses the all-access mask inside
  // createKey.
  if (options & 0x20000000u) {
    createKey(root, subkey, reporter);
    return;
  }
  // All access wins when both access bits are set; with neither, no key is opened, m_key stays
  // null and every later call returns 4.
  REGSAM access = (options & 0x40000000u) ? 0xF003Fu : (options & 0x80000000u) ? 0x20019u : 0;
  if (!access) return;
  LONG rc = RegOpenKeyEx(root, subkey, 0, access, &m_key);
  // Only a missing key (status 2) with the create-when-missing bit set is created. Because
  // createKey leaves an all-access key, it is closed and reopened with the requested mask. For
  // example, 0x50000000 creates the key and then opens it with all access.
  if (rc == 2 && (options & 0x10000000u) && createKey(root, subkey, reporter) == 0) {
    RegCloseKey(m_key);
    m_key = nullptr;
    rc = RegOpenKeyEx(root, subkey, 0, access, &m_key);
  }
  // A null m_key marks the object as keyless for the destructor and for every value call.
  if (rc != 0) {
    m_key = nullptr;
    if (reporter)
      formatReportEvent(reporter, 10, 3, "open failed for %s - status = %ld", m_subkey, static_cast<long>(rc));
    else
      RAS1_ALWAYS("RegOpenKeyEx failed (%ld) for %s", static_cast<long>(rc), m_subkey);
  }
}

Registry::~Registry() {
  if (m_key) RegCloseKey(m_key);
}

// Any key already held is closed first, so a failed create leaves the object without a key.
int Registry::createKey(HKEY root, const char* subkey, VXEventLog* reporter) {
  RAS1_ENTRY("Registry::createKey");
  if (m_key) RegCloseKey(m_key);
  m_key = nullptr;
  DWORD disposition = 0;
  LONG rc = RegCreateKeyEx(root, subkey, 0, nullptr, 0, 0xF003Fu, nullptr, &m_key, &disposition);
  if (rc != 0) {
    m_key = nullptr;
    if (reporter)
      formatReportEvent(reporter, 10, 3, "create failed for %s - status = %ld", subkey ? subkey : "",
                        static_cast<long>(rc));
    else
      RAS1_ALWAYS("create failed for %s - status = %ld", subkey ? subkey : "", static_cast<long>(rc));
    return 4;
  }
  return 0;
}

// On entry *length is the buffer size; on success it becomes the byte count stored. On failure it
// is left unchanged. A reporter gets an event at level 1 on success and at level 3 on failure.
int Registry::queryValue(const char* name, void* buffer, uint32_t* length, VXEventLog* reporter) {
  DWORD size = length ? *length : 0;
  // Without a key, status 6 takes the failure path without touching the registry.
  LONG rc = m_key ? RegQueryValueEx(m_key, name, nullptr, nullptr, static_cast<LPBYTE>(buffer), &size) : 6;
  if (rc != 0) {
    if (reporter)
      formatReportEvent(reporter, 10, 3, "query failed for %s - status = %ld, value length = %u", name ? name : "",
                        static_cast<long>(rc), static_cast<unsigned>(size));
    return 4;
  }
  if (length) *length = size;
  if (reporter)
    formatReportEvent(reporter, 10, 1, "query successful for %s, value length = %u", name ? name : "",
                      static_cast<unsigned>(size));
  return 0;
}

// length is the byte count written, so a caller that wants the terminator stored counts it: "mail"
// is passed as 5. Any length of 0 or below deletes the value instead.
int Registry::setValue(const char* name, const char* text, int length) {
  RAS1_ENTRY("Registry::setValue");
  // This overload has no reporter, so a missing key is traced as status 6.
  if (!m_key) {
    RAS1_ALWAYS("RegSetValueEx error (%d) for %s", 6, name ? name : "");
    return 4;
  }
  if (length > 0) {
    LONG rc = RegSetValueEx(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(length));
    if (rc != 0) {
      RAS1_ALWAYS("RegSetValueEx error (%ld) for %s/%.*s", static_cast<long>(rc), name ? name : "", length, text);
      return 4;
    }
    RegFlushKey(m_key);
    RAS1_LINE(RAS1_DETAIL, "%s set to %.*s in the Registry", name ? name : "", length, text);
    return 0;
  }
  // Deleting a value that is not there fails and returns 4.
  LONG rc = RegDeleteValue(m_key, name);
  if (rc != 0) {
    RAS1_ALWAYS("RegDeleteValue error (%ld) for %s", static_cast<long>(rc), name ? name : "");
    return 4;
  }
  RegFlushKey(m_key);
  RAS1_LINE(RAS1_DETAIL, "%s deleted from Registry", name ? name : "");
  return 0;
}

// Stored as a 4-byte REG_DWORD; without a key, status 6 leads to 4.
int Registry::setValue(const char* name, uint32_t value) {
  RAS1_ENTRY("Registry::setValue");
  LONG rc = m_key ? RegSetValueEx(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) : 6;
  if (rc != 0) {
    RAS1_ALWAYS("RegSetValueEx error (%ld) for %s/%.08x", static_cast<long>(rc), name ? name : "", value);
    return 4;
  }
  RegFlushKey(m_key);
  RAS1_LINE(RAS1_DETAIL, "%s set %.08x in Registry", name ? name : "", value);
  return 0;
}
