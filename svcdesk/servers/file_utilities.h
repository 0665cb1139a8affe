// Small file facts shared by the seeding runs and the component file transfer: last-write
// times and their date text, the newest of several copies, dropping the older of two
// same-named files, and a size text.
//
//   FILETIME written{};
//   if (GetFileWriteTime("C:\\Varnix\\HSV\\sqllib\\ydr.sql", written)) ...
//   CString date = GetFileDateText(path);       // "03/07/2026", month/day/year, local time
//   int newest = FindNewestFile(times);          // -1 for none, the first of equal times
//   RemoveOlderFiles(hsvFiles, wksFiles, hsvTimes, wksTimes);
#pragma once

#include "framework/collections.h"
#include "framework/cstring.h"
#include "platform/wintypes.h"

using CFileTimeArray = CArray<FILETIME, const FILETIME&>;

// The file's last-write time; FALSE (time zero) when it cannot be opened for reading.
BOOL GetFileWriteTime(const CString& path, FILETIME& time);
// "%02d/%02d/%04d" of the last-write time in local time (a file that cannot be opened
// counts as time zero); empty when the local time cannot be formed.
CString GetFileDateText(const CString& path);
// The index of the latest time; -1 for an empty list; the lowest index among equals.
int FindNewestFile(const CFileTimeArray& times);
// Until no name of A equals (without regard to case) one of B: of the first such pair the
// older entry goes, B's when A's copy is as new or newer; times move with their names.
void RemoveOlderFiles(CStringArray& filesA, CStringArray& filesB, CFileTimeArray& timesA, CFileTimeArray& timesB);
// The size in bytes as decimal digits; empty when the file cannot be opened.
CString GetFileSizeText(const CString& path);
