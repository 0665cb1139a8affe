// The VRD database client's administrative interface, as the data-source set-up program
// uses it: the current instance, attaching to it, creating, cataloguing and dropping
// databases, and the message texts of a status block.
//
// The instance is kept by the computer root (<root>/vrd/): its name ([vrd] instance= of
// platform.ini, default "VRD"), its databases and its catalog. Attaching checks the user
// against the root's local accounts (platform/accounts.h); the instance's administrators are
// the members of the group [vrd] sysadm= names (default "Administrators").
//
//   sqlca ca{};
//   char instance[9];
//   sqlegins_api(instance, &ca);
//   sqleatin_api(instance, "wglgsyur", "secret", &ca);
//   sqlecrea_api("RYTVAPLT", "RYTVAPLT", "", nullptr, nullptr, 0, nullptr, &ca);
//   if (ca.sqlcode == SQLE_RC_ALIAS_EXISTS) ...
#pragma once

#include <cstdint>

// The status block every call fills: 136 bytes.
struct sqlca {
  char sqlcaid[8];
  int32_t sqlcabc;
  int32_t sqlcode;   // 0 success, 100 success with a note, < 0 an error
  int16_t sqlerrml;
  char sqlerrmc[70];  // the message tokens, separated by 0xFF
  char sqlerrp[8];
  int32_t sqlerrd[6];
  char sqlwarn[11];
  char sqlstate[5];
};
static_assert(sizeof(sqlca) == 136);

constexpr int32_t SQL_RC_OK = 0;
constexpr int32_t SQL_RC_NOTE = 100;
constexpr int32_t SQLE_RC_ALIAS_EXISTS = -1005;
constexpr int32_t SQLE_RC_DB_NOT_FOUND = -1013;
constexpr int32_t SQLE_RC_NO_ATTACH = -1427;
constexpr int32_t SQLE_RC_BAD_LOGON = -30082;
constexpr int32_t SQLE_RC_NO_AUTHORITY = -1092;
constexpr int32_t SQLE_RC_BAD_NAME = -1001;

constexpr char SQL_INDIRECT = '0';

extern "C" {

// The current instance's name, at most 8 characters and the terminator.
int16_t sqlegins_api(char* instance, sqlca* ca);
// Attaches this process to the instance as `user`; later database calls run with its rights.
int16_t sqleatin_api(const char* instance, const char* user, const char* password, sqlca* ca);
int16_t sqlecrea_api(const char* name, const char* alias, const char* path, void* descriptor, void* territory,
                     char reserved, void* extension, sqlca* ca);
int16_t sqlecadb_api(const char* name, const char* alias, char type, const char* node, const char* path,
                     const char* comment, uint16_t authentication, void* reserved, sqlca* ca);
int16_t sqledrpd_api(const char* alias, sqlca* ca);
// The message of the status block, wrapped at `width` (0: one line); the length written, or
// a negative value when there is none.
int16_t sqlaintp_api(char* buffer, int16_t size, int16_t width, const char* messageFile, sqlca* ca);
// The text of a SQLSTATE; 0 when one was written.
int16_t sqlogstt(char* buffer, int16_t size, int16_t width, const char* sqlstate);

}  // extern "C"
