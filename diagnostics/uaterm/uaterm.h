// uaterm: the universal agent's console. One run takes one console command from the command
// line or the prompt and either runs a local metafile operation or sends the command to a
// data provider ("DP") of the agent by UDP datagram and reports the reply as numbered
// console messages.
//
//   DPSB dpsb{};
//   dpsb.targetHost = nullptr;                       // the local host
//   if (YUQP_InitializeConsoleTransportInterface(&dpsb)) {
//     char* buf = static_cast<char*>(calloc(CONSOLE_BUFFER_SIZE, 1));
//     strcpy(buf, "LIST");
//     if (YUQP_SendReceiveDPcommand(&dpsb, buf, CONSOLE_BUFFER_SIZE, 0, CMD_LIST)) puts(buf);
//     free(buf);
//   }
//
// Settings: YUQP_DP_TRANSPORT (I sockets, R RPC), YUQP_CONSOLE_COMMAND_WAIT (seconds),
// YUQP_MAX_DP (highest port offset probed, default 10), YUQP_DPCONSOLE_PORT (the first
// console port itself; default 7700 + product-specification item 23),
// YUQP_DPCONSOLE_NOCONFIRM (Y: no confirmation before a delete, import or refresh).
#pragma once

#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "platform/winsock.h"

// Console command numbers: positions in the command table, also used on the wire.
enum ConsoleCommand {
  CMD_NONE = -1,
  CMD_GETPORT = 0,
  CMD_CHECK = 1,
  CMD_DELETE = 2,
  CMD_IMPORT = 3,
  CMD_REFRESH = 4,
  CMD_SHOW = 5,
  CMD_LIST = 6,
  CMD_SHUTDOWN = 7,
  CMD_PING = 8,
  CMD_ACCEPT = 9,
  CMD_TRAPCNFG = 10,
  CMD_SET = 11,
  CMD_LOADCOMM = 12,
  CMD_LOADNAME = 13,
  CMD_LOADLIST = 14,
  CMD_VALIDATE = 15,
  CMD_UNPACK = 16,
  CMD_GENERATE = 17,
  CMD_COUNT = 18,
};
extern const char* const ConsoleCommandWord[CMD_COUNT];

// DP types: index into the type table, also the vocabulary of discovery replies.
enum DpType {
  DP_APIS, DP_APPC, DP_ASFS, DP_FILE, DP_HTTP, DP_JDBC, DP_ODBC, DP_POST, DP_SNMP, DP_SOCK, DP_WBEM, DP_NODP,
  DP_TYPE_COUNT,
  DP_LISTED_TYPES = DP_NODP,  // selection lists show types 0 to 10
};
extern const char* const DPtypeName[DP_TYPE_COUNT];

constexpr int DPSB_SLOTS = 64;  // slot 0 is never used: at most 63 providers
constexpr int DP_INSTANCE_NAME_SIZE = 24;
constexpr int DP_HOST_NAME_SIZE = 256;
constexpr int CONSOLE_BUFFER_SIZE = 4096;
constexpr int CONSOLE_LINE_SIZE = 4096;
constexpr int CONSOLE_MESSAGE_SIZE = 256;
constexpr int GENERATE_PARMS_SIZE = 1024;
constexpr int DISCOVERY_BUFFER_SIZE = 1600;
constexpr int CONSOLE_BASE_PORT = 7700;
constexpr int DEFAULT_MAX_DP = 10;
constexpr int DISCOVERY_WAIT_SECONDS = 3;
constexpr int DISCOVERY_BUDGET_SECONDS = 15;
constexpr int DEFAULT_COMMAND_WAIT_SECONDS = 30;
constexpr int DELETE_IMPORT_WAIT_SECONDS = 60;
constexpr int REFRESH_WAIT_SECONDS = 90;
constexpr int STATUS_IN_PROGRESS = 99;
constexpr size_t MAX_ASSEMBLED_REPLY = 1u << 20;

struct DPSlot {
  int32_t DPtype;
  char hostName[DP_HOST_NAME_SIZE];
  sockaddr_in address;
};

// The data-provider control block: one per run.
struct DPSB {
  char transportType;         // 'I' sockets or 'R' RPC
  uint32_t MaxDP;
  int32_t numDP;              // known providers
  int32_t CurrDP;             // target slot; 0: every known provider
  SOCKET socket;
  char* targetHost;           // set by SET (owned by the console); null: the local host
  DPSlot slot[DPSB_SLOTS];
  char instanceName[DP_INSTANCE_NAME_SIZE];
};

// Transport and discovery.
int YUQP_InitializeConsoleTransportInterface(DPSB* dpsb);
int YUQP_SendReceiveDPcommand(DPSB* dpsb, char*& buffer, int length, int waitSeconds, int command);
int YUQP_SendReceiveDPcommandViaSock(DPSB* dpsb, char*& buffer, int length, int waitSeconds, int command);
int YUQP_SendReceiveDPcommandViaRPC(DPSB* dpsb, char*& buffer, int length, int waitSeconds, int command);
void YUQP_SetTargetDP(DPSB* dpsb, int command);
char YUQP_ValidateTransportType(const char* text);
void EbcdicToAscii(unsigned char* buffer, int length, int flag);
void AsciiToEbcdic(unsigned char* buffer, int length);

// Console.
char* YUQP_RetrieveConsoleInput(int allowEmpty);  // malloc'd line, or null at end of input
bool YUQP_ConsoleConfirmation();                  // a line whose first character is Y or y
void YUQP_ShowConsoleMessage(int number, const char* parameter);
int YUQP_VerifyConsoleInput(const char* text, int& ConCmd, std::string& InputParm, int& commandReceived,
                            int& parmPresent, int& messageNumber);
// The composed text of a console message (what YUQP_ShowConsoleMessage prints).
std::string YUQP_ComposeConsoleMessage(int number, const char* parameter);

// The console's streams (standard input and output unless set).
void YUQP_SetConsoleStreams(FILE* in, FILE* out);
FILE* YUQP_ConsoleIn();
FILE* YUQP_ConsoleOut();

// The main routine: the exit code (-1 when VALIDATE finds the metafile invalid).
int UatermMain(int argc, char** argv);
