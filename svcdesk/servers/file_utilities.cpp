/*
 * Implements the header's file helpers with the platform file calls: write times go through an
 * open-for-read check, date text converts to local time first, the newest index comes from a
 * linear scan, and duplicate names across two parallel lists are pruned one pair at a time.
 */
#include "svcdesk/servers/file_utilities.h"

#include "platform/file.h"
#include "platform/file_time.h"

BOOL GetFileWriteTime(const CString& path, FILETIME& time) {
  time = FILETIME{};
  platform::File file;
  // The file must open for reading before its times are asked for, so a file that cannot be opened
  // reports FALSE with time zero even if its times exist.
  if (file.OpenRead(path.str()) != ERROR_SUCCESS) return FALSE;
  platform::FileTime written{};
  if (platform::GetFileTimes(path.str(), nullptr, nullptr, &written) != ERROR_SUCCESS) return FALSE;
  time = written;
  return TRUE;
}

CString GetFileDateText(const CString& path) {
  FILETIME written{}, local{};
  GetFileWriteTime(path, written);
  platform::SYSTEMTIME st{};
  // Either conversion failing gives empty text, not a date built from partial fields.
  if (!platform::FileTimeToLocalFileTime(&written, &local) || !platform::FileTimeToSystemTime(&local, &st))
    return CString();
  CString text;
  text.Format("%02d/%02d/%04d", int(st.wMonth), int(st.wDay), int(st.wYear));
  return text;
}

int FindNewestFile(const CFileTimeArray& times) {
  int newest = -1;
  for (INT_PTR i = 0; i < times.GetSize(); ++i)
    if (newest < 0 || platform::CompareFileTime(&times[i], &times[newest]) > 0) newest = int(i);
  return newest;
}

void RemoveOlderFiles(CStringArray& filesA, CStringArray& filesB, CFileTimeArray& timesA, CFileTimeArray& timesB) {
  // Each pass removes one entry of the first matching pair and then searches again from the start,
  // because removal shifts the indices; the loop ends when no names match.
  for (;;) {
    INT_PTR a = -1, b = -1;
    for (INT_PTR i = 0; i < filesA.GetSize() && a < 0; ++i)
      for (INT_PTR j = 0; j < filesB.GetSize(); ++j)
        if (filesA[i].CompareNoCase(filesB[j]) == 0) {
          a = i;
          b = j;
          break;
        }
    if (a < 0) return;
    // A name without a matching time entry counts as time zero, so it loses to any dated copy.
    const FILETIME ta = a < timesA.GetSize() ? timesA[a] : FILETIME{};
    const FILETIME tb = b < timesB.GetSize() ? timesB[b] : FILETIME{};
    if (platform::CompareFileTime(&ta, &tb) >= 0) {
      filesB.RemoveAt(b);
      timesB.RemoveAt(b);
    } else {
      filesA.RemoveAt(a);
      timesA.RemoveAt(a);
    }
  }
}

CString GetFileSizeText(const CString& path) {
  platform::File file;
  uint64_t size = 0;
  if (file.OpenRead(path.str()) != ERROR_SUCCESS || file.Size(size) != ERROR_SUCCESS) return CString();
  CString text;
  text.Format("%10llu", static_cast<unsigned long long>(size));  // whole, also past 2 GB
  // Width 10 right-aligns short sizes and TrimLeft then drops that padding, so 512 bytes gives
  // "512".
  return text.TrimLeft();
}
