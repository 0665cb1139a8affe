// The export-progress file "ywpexp.cfg": per history object, the time of the last exported
// row (type 1) and that time with the rows already taken at it (type 2). Saved through a
// temporary copy, so an interrupted save leaves the previous file whole.
#pragma once

#include <stdint.h>

#include <list>
#include <string>

#include "warehouse/foundation/ywpxbase.h"

constexpr int HISTORYCONFIG1 = 1;
constexpr int HISTORYCONFIG2 = 2;
constexpr int VXCFG_HEADER_SIZE = 156;
constexpr int VXCFG_RECORD_SIZE = 112;

struct HistoryConfig1 {
  char startTime[17];
};
struct HistoryConfig2 {
  uint32_t startNum;
  char startTime[16];
  char pad[4];
};
static_assert(sizeof(HistoryConfig2) == 24);

class VXExporterConfiguration : public virtual VXExporterBase {
 public:
  VXExporterConfiguration();
  ~VXExporterConfiguration() override;

  const void* locateConfigRecord(int type, const char* key, int* status);
  int replaceConfigRecord(int type, const char* key, const void* data, int length, bool addIfMissing, bool saveNow,
                          bool lockHeld = false);
  int insertConfigRecord(int type, const char* key, const void* data, int length, bool lockHeld = false);
  int saveConfigRecord(int type, const char* key, const void* data, int length, bool lockHeld = false);
  int saveConfiguration(bool lockHeld = false);
  void printConfigRecord(const unsigned char* record);
  int loadStatus() const { return m_loadStatus; }
  const std::string& path() const { return m_path; }
  size_t recordCount() const { return m_records.size(); }

 private:
  struct Record {
    unsigned char bytes[VXCFG_RECORD_SIZE];
    int type() const;
    const char* key() const { return reinterpret_cast<const char*>(bytes + 16); }
  };
  int loadConfiguration();
  int reconcileConfiguration();
  std::list<Record>::iterator find(int type, const char* key);

  std::list<Record> m_records;
  unsigned char m_header[VXCFG_HEADER_SIZE] = {};
  bool m_changed = false;
  std::string m_path;
  int m_loadStatus = 0;
};

extern VXExporterConfiguration* TheConfigurationMgr;
int initConfigurationMgr();
int termConfigurationMgr();
