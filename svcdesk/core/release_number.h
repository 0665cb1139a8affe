// A component's release number: the digits after the first character of its release level
// ("V195" is 195); -1 when the release level is empty. Portal clients, Java applications and
// the main view's commands compare it with the release thresholds (180, 190, 195 ...).
//
//   if (ReleaseNumber(component->GetReleaseLevel()) >= 195) ...
#pragma once

#include "framework/afx.h"

int ReleaseNumber(const CString& releaseLevel);
