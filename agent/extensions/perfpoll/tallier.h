// CYoeTallier: perfpoll's counter object. An agent initialises it with a sampling interval,
// describes samples (tables of counters of one performance object) and reads their rows;
// the sampling runs on the object's CYoeTallierThread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "agent/extensions/perfpoll/unknown.h"
#include "agent/extensions/perfpoll/yoetally.h"

class CPerfName;
class CPerfObjectTree;
class CSample;
class CYoeTallierThread;

// Implements IYoeTally on CUnknown. The tests show that creating it through the class factory with
// a non-null outer returns CLASS_E_NOAGGREGATION, so outer is null in practice.
class CYoeTallier : public CUnknown, public IYoeTally {
 public:
  explicit CYoeTallier(IUnknown* outer);
  ~CYoeTallier() override;
  static HRESULT CreateInstance(IUnknown* outer, CUnknown** result);

  HRESULT NondelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // The tests show that an interval of 0, or a computer name of seventeen characters, returns
  // E_INVALIDARG. A second call after a successful one returns E_ABORT.
  HRESULT Initialize(int interval, unsigned char costly, char* computer) override;
  // stringId and nonCounterId are ids in the host program's string table. The tests show that this
  // returns E_PENDING before Initialize and E_INVALIDARG when an id has no string.
  HRESULT DescribeSampleI(long stringId, long nonCounterId, long unused, long interval, unsigned char unused2,
                          long fixedItems, unsigned long* handle) override;
  HRESULT DescribeSampleFixedData(unsigned long handle, char* name, unsigned char* data, int length) override;
  // Unused strings are passed as null. The tests show that an empty s1 still yields a handle but
  // returns E_ACCESSDENIED, and a null s2 returns E_INVALIDARG.
  HRESULT DescribeSampleS(char* s1, char* s2, char* s3, char* s4, char* s5, char* s6, char* s7, char* s8, long unused,
                          long interval, unsigned char unused2, long fixedItems, unsigned long* handle) override;
  HRESULT SampleLock(unsigned long handle, unsigned long mode) override;
  HRESULT SampleRows(unsigned long handle, unsigned long* rows) override;
  // When size is too small it returns E_OUTOFMEMORY and sets *needed to the byte count required.
  // For example, one 16-byte row with a 15-byte buffer gives needed = 16.
  HRESULT SampleData(unsigned long handle, long size, long* needed, unsigned char* buffer) override;
  HRESULT SampleLockAndData(unsigned long handle, long size, long* needed, unsigned char* buffer) override;
  HRESULT Remove(unsigned long handle) override;
  HRESULT Terminate() override;
  HRESULT SampleCount(long* count) override;
  // SampleStatus and the three trace methods return E_NOTIMPL and never touch their arguments.
  HRESULT SampleStatus(long, SampleDesc* const) override { return E_NOTIMPL; }
  HRESULT SampleRescan(unsigned long handle) override;
  HRESULT ObjectList(unsigned long* count, unsigned long* textSize, unsigned long** objects,
                     unsigned long** counterCounts, char*** names, char** text, unsigned char rescan) override;
  HRESULT CounterList(unsigned long object, unsigned long* count, unsigned long* textSize, unsigned long** counters,
                      char*** names, char** text) override;
  HRESULT UpdateSampleInterval(unsigned long handle, long interval) override;
  HRESULT UpdateGlobalInterval(long interval) override;
  HRESULT ReportGlobalInterval(long* interval) override;
  HRESULT Pause() override;
  HRESULT Resume() override;
  HRESULT TraceOn(char*, char*) override { return E_NOTIMPL; }
  HRESULT TraceOff() override { return E_NOTIMPL; }
  HRESULT TraceSet(char*) override { return E_NOTIMPL; }

  // The eight entries match the s1 to s8 parameters of DescribeSampleS.
  CSample* BuildSample(long interval, long fixedItems, const char* const strings[8]);

 private:
  HRESULT Describe(const char* const strings[8], long interval, long fixedItems, unsigned long* handle);
  // Looks a handle up among the samples held in _pending.
  CSample* Pending(unsigned long handle);
  bool Rescan();

  // Zero-initialised, so an unset name reads as an empty string.
  char _computer[16] = {};
  bool _remote = false;
  bool _initialized = false;
  std::unique_ptr<CPerfName> _names;
  // A raw pointer, unlike _names and _thread, which are held by unique_ptr.
  CPerfObjectTree* _tree = nullptr;
  std::unique_ptr<CYoeTallierThread> _thread;
  long _calls = 0;
  // Guards _pending, which callers of the Describe and fixed-data methods may reach from different
  // threads.
  std::mutex _pendingLock;
  std::vector<CSample*> _pending;  // described, waiting for their fixed data
};
