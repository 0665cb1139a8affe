// yuq0: the universal agent's base services as the console programs call them: settings,
// the product specification, sockets, host names and addresses, and a few text helpers.
//
//   char spec[21] = {0};
//   if (!YUQ0_InitializeProductSpec(spec)) return 0;
//   int base = 7700 + atoi(YUQ0_QueryProductSpec(23));
//   YUQ0_WinSockInitialization();
//   sockaddr_in local{};
//   int err = 0;
//   SOCKET s = YUQ0_OpenLocalSocket(YUQ0_DATAGRAM, 0, &local, 0, &err);
//
// The product specification is a set of numbered items. Only item 23 (the offset of the
// console ports above 7700) has a meaning here; it is the setting YUQ0_PRODUCT_SPEC_23
// (decimal, default 0). Initialisation fails when that setting is not a decimal number.
#pragma once

#include <netinet/in.h>

#include "platform/winsock.h"

constexpr int YUQ0_DATAGRAM = 2;  // socket kind of YUQ0_OpenLocalSocket
constexpr int YUQ0_SPEC_CONSOLE_PORT_OFFSET = 23;
constexpr int YUQ0_REMOVE_CR_LF = 66;  // flag of YUQ0_RemoveCRandLF

// A setting (process environment, then the environment files), or null.
const char* YUQ0_GetEnv(const char* name, int flags);

// Reads the product specification; `buffer` (21 characters, zeroed by the caller) gets its
// short form. Nonzero on success.
int YUQ0_InitializeProductSpec(char* buffer);
// Item `item` as decimal text ("0" for items that are not set), or null for an item outside
// 1 to 64.
const char* YUQ0_QueryProductSpec(int item);

// Starts Windows sockets for the process; nonzero on success.
int YUQ0_WinSockInitialization();
// A datagram socket (kind YUQ0_DATAGRAM) bound to `port` (0: any), whose reads do not block;
// `address` gets where it is bound. INVALID_SOCKET with *error set to the Windows socket
// error on failure.
SOCKET YUQ0_OpenLocalSocket(int kind, int port, sockaddr_in* address, int flags, int* error);

// The local computer's name (static text).
const char* YUQ0_LocalHostNameString();
// Fills the family and address of `address`; nonzero on success.
int YUQ0_ConvertNameToAddr(const char* name, int flags, sockaddr_in* address);
// The name of an address as new text in *name (release it with YUQ0_FreeStorage); nonzero
// when a name was found.
int YUQ0_ConvertAddrToName(const sockaddr_in* address, char** name, int flags);
void YUQ0_FreeStorage(void* block);

// Splits text at delimiters as strtok does (one hidden position per thread).
char* YUQ0_strtok(char* text, const char* delimiters);
// Upper-cases text in place.
void YUQ0_ConvertStringToUpper(char* text, int flags);
// Removes carriage returns and line feeds from text in place.
void YUQ0_RemoveCRandLF(char* text, int flags);
