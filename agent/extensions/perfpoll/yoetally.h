// IYoeTally: the custom interface of perfpoll's counter object (class CLSID_YoeTally), in
// slot order, as an agent sees it.
//
//   IYoeTally* t = nullptr;
//   CoCreateInstance(CLSID_YoeTally, nullptr, CLSCTX_INPROC_SERVER, IID_IYoeTally, (void**)&t);
//   t->Initialize(10, 0, nullptr);
//   unsigned long h;
//   t->DescribeSampleS(a, b, c, d, e, f, g, i, 0, 10, 0, 0, &h);
//   t->SampleData(h, size, &needed, buffer);
//   t->Terminate();
//   t->Release();
#pragma once

#include "platform/com.h"

// {9A487EC4-9A47-11D0-8F6E-F44D6C000000}
inline constexpr CLSID CLSID_YoeTally = {0x9A487EC4, 0x9A47, 0x11D0, {0x8F, 0x6E, 0xF4, 0x4D, 0x6C, 0x00, 0x00, 0x00}};
// {9A487EC2-9A47-11D0-8F6E-F44D6C000000}
inline constexpr IID IID_IYoeTally = {0x9A487EC2, 0x9A47, 0x11D0, {0x8F, 0x6E, 0xF4, 0x4D, 0x6C, 0x00, 0x00, 0x00}};

// Used only through the pointer that SampleStatus takes.
struct SampleDesc;

// Modes of SampleLock.
constexpr unsigned long kSampleLock = 1;
constexpr unsigned long kSampleUnlock = 2;

// The virtual functions form the interface's vtable, so their order is the binary contract with
// callers. Inserting or reordering one shifts every later slot.
class IYoeTally : public IUnknown {
 public:
  // Must come before any sample is described, as the usage above shows.
  virtual HRESULT Initialize(int interval, unsigned char costly, char* computer) = 0;
  // Like DescribeSampleS, this writes the handle that the other per-sample methods take.
  virtual HRESULT DescribeSampleI(long stringId, long nonCounterId, long unused, long interval, unsigned char unused2,
                                  long fixedItems, unsigned long* handle) = 0;
  virtual HRESULT DescribeSampleFixedData(unsigned long handle, char* name, unsigned char* data, int length) = 0;
  virtual HRESULT DescribeSampleS(char* s1, char* s2, char* s3, char* s4, char* s5, char* s6, char* s7, char* s8,
                                  long unused, long interval, unsigned char unused2, long fixedItems,
                                  unsigned long* handle) = 0;
  // mode is kSampleLock or kSampleUnlock.
  virtual HRESULT SampleLock(unsigned long handle, unsigned long mode) = 0;
  virtual HRESULT SampleRows(unsigned long handle, unsigned long* rows) = 0;
  virtual HRESULT SampleData(unsigned long handle, long size, long* needed, unsigned char* buffer) = 0;
  // Takes the same arguments as SampleData.
  virtual HRESULT SampleLockAndData(unsigned long handle, long size, long* needed, unsigned char* buffer) = 0;
  virtual HRESULT Remove(unsigned long handle) = 0;
  virtual HRESULT Terminate() = 0;
  virtual HRESULT SampleCount(long* count) = 0;
  virtual HRESULT SampleStatus(long unused, SampleDesc* const desc) = 0;
  virtual HRESULT SampleRescan(unsigned long handle) = 0;
  virtual HRESULT ObjectList(unsigned long* count, unsigned long* textSize, unsigned long** objects,
                             unsigned long** counterCounts, char*** names, char** text, unsigned char rescan) = 0;
  virtual HRESULT CounterList(unsigned long object, unsigned long* count, unsigned long* textSize,
                              unsigned long** counters, char*** names, char** text) = 0;
  // Changes one sample's interval by its handle.
  virtual HRESULT UpdateSampleInterval(unsigned long handle, long interval) = 0;
  // Sets the interval shared by samples that have no interval of their own. ReportGlobalInterval
  // reads it back.
  virtual HRESULT UpdateGlobalInterval(long interval) = 0;
  virtual HRESULT ReportGlobalInterval(long* interval) = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Resume() = 0;
  virtual HRESULT TraceOn(char* a, char* b) = 0;
  virtual HRESULT TraceOff() = 0;
  virtual HRESULT TraceSet(char* a) = 0;

 protected:
  // Objects are released through Release and are never deleted through this pointer.
  ~IYoeTally() = default;
};
