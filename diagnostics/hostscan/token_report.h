// The text report of a security token: its user's SID block, its groups with their
// attributes, and its privileges.
//
//   std::string out;
//   AppendTokenReport(token, out);     // "USER SID:\r\n\r\nSID:\t\tS-1-5-21-...\r\n..."
//   char text[64]; DWORD size = sizeof text;
//   GetTextualSid(sid, text, &size);   // "S-1-5-32-544"
#pragma once

#include <string>

#include "platform/token.h"

// The SID as "S-1-<authority>-<sub>..."; FALSE for an invalid SID, or, when the buffer is
// shorter than 28 + 12 per sub-authority, ERROR_INSUFFICIENT_BUFFER with the size needed.
BOOL GetTextualSid(platform::PSID sid, char* text, DWORD* size);
// "SID:\t\t...\r\nUse:\t\t...\r\nName:\t\t...\r\nDomain Name:\t...\r\n\r\n".
void AppendSidBlock(platform::PSID sid, std::string& out);
// "SID Attribs:\r\n" and one line per attribute bit set.
void AppendAttributeBlock(DWORD attributes, std::string& out);
// The user, groups and privileges of the token.
void AppendTokenReport(HANDLE token, std::string& out);
