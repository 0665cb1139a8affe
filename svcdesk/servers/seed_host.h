// What a seeding run needs of the program around it: whether a batch seed option (-f, -fm,
// -fb) was given, and the batch log. The program installs both at start-up; until then a
// run sees no seed option and writes no log line.
//
//   SeedHost host;
//   host.seedDataOption = [] { return app.m_bSeedDataOption; };
//   host.writeLogLine = [](const CString& text) { WriteLogLine(text); };
//   SetSeedHost(host);
#pragma once

#include <functional>

#include "framework/cstring.h"

struct SeedHost {
  std::function<BOOL()> seedDataOption;
  std::function<void(const CString&)> writeLogLine;
};

void SetSeedHost(const SeedHost& host);
BOOL SeedDataOptionGiven();
void WriteSeedLogLine(const CString& text);
// Dialogs and messages are shown: not a batch run, or a batch seed option without -n.
BOOL IsSeedRunVisible();
