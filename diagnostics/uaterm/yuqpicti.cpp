/*
 * Finds the data providers a console can talk to and fills the DPSB with them. An EBCDIC "GETPORT"
 * probe goes over UDP to every port from the base port up to base plus MaxDP on the target host.
 * Replies are then gathered in rounds of select waits, and each one goes through
 * TakeDiscoveryReply, which fills slots from index 1 upward. Rounds without answers use up the
 * discovery budget. Once a round brings an answer, the next empty round ends discovery. The result
 * is 1 with CurrDP set to 1 when at least one provider answered, and 0 otherwise.
 */
#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "diagnostics/uaterm/console_messages.h"
#include "diagnostics/uaterm/internal/replies.h"
#include "diagnostics/uaterm/internal/settings.h"
#include "diagnostics/uaterm/uaterm.h"
#include "runtime/yrs/ras1.h"
#include "runtime/yuq0/yuq0.h"

RAS1_UNIT("yuqpicti");

namespace {

constexpr char kProbe[] = "GETPORT";
constexpr int kProbeLength = 7;

// Uses strtol in base 10, so the whole token must parse. "12a" fails, while "-3" passes as -3. A
// null or empty token fails, and callers check the range themselves.
bool DecimalToken(const char* token, long* value) {
  if (!token || !*token) return false;
  char* end = nullptr;
  long v = strtol(token, &end, 10);
  if (*end) return false;
  *value = v;
  return true;
}

void CopyCut(char* to, size_t size, const char* from) {
  // snprintf cuts the copy to size-1 bytes and always terminates it, so an overlong name is
  // truncated rather than overrunning the field.
  snprintf(to, size, "%s", from);
}

}  // namespace

namespace uaterm_internal {

// Takes up to four blank-separated tokens: status, DP type, reply port and instance name. Only a
// status of 0 with a type in 0..DP_TYPE_COUNT-1 is accepted. Slot 0 is never filled; accepted
// replies go to slot[1], slot[2] and so on.
bool TakeDiscoveryReply(DPSB* dpsb, char* text, const sockaddr_in& from) {
  RAS1_ENTRY("TakeDiscoveryReply");
  char* status = YUQ0_strtok(text, " ");
  char* type = YUQ0_strtok(nullptr, " ");
  char* portToken = YUQ0_strtok(nullptr, " ");
  char* instance = YUQ0_strtok(nullptr, " ");
  long value = 0, dpType = 0, replyPort = 0;
  if (!DecimalToken(status, &value) || value != 0) return false;
  if (!DecimalToken(type, &dpType) || dpType < 0 || dpType >= DP_TYPE_COUNT) {
    RAS1_LINE(RAS1_ERROR, "discovery reply without a DP type ignored");
    return false;
  }
  // Refuses the reply once numDP reaches DPSB_SLOTS-1, so the pre-increment below stays inside the
  // slot array.
  if (dpsb->numDP + 1 >= DPSB_SLOTS) {
    RAS1_LINE(RAS1_ERROR, "discovery reply ignored: %d providers already known", int(dpsb->numDP));
    return false;
  }
  DPSlot& slot = dpsb->slot[++dpsb->numDP];
  slot.DPtype = int32_t(dpType);
  slot.address = from;
  // A reply port outside 1..65535, or a missing one, leaves the sender's own port in the slot.
  if (portToken && DecimalToken(portToken, &replyPort) && replyPort > 0 && replyPort <= 65535)
    slot.address.sin_port = htons(uint16_t(replyPort));
  // The instance name lives on the DPSB, not on the slot, so each reply that carries one
  // overwrites the previous name.
  if (instance) {
    CopyCut(dpsb->instanceName, sizeof dpsb->instanceName, instance);
    RAS1_LINE(RAS1_DETAIL, "Responding UA is using instance name <%s>", dpsb->instanceName);
  }
  char* name = nullptr;
  // Prefers the reverse-resolved host name and falls back to the dotted address when the lookup
  // fails.
  if (YUQ0_ConvertAddrToName(&from, &name, 1)) {
    CopyCut(slot.hostName, sizeof slot.hostName, name);
    YUQ0_FreeStorage(name);
  } else {
    CopyCut(slot.hostName, sizeof slot.hostName, inet_ntoa(from.sin_addr));
  }
  return true;
}

}  // namespace uaterm_internal

int YUQP_InitializeConsoleTransportInterface(DPSB* dpsb) {
  RAS1_ENTRY("YUQP_InitializeConsoleTransportInterface");
  RAS1_ENTER();
  using uaterm_internal::DecimalSetting;

  // With no offset spec, atoi reads "0", so the base is CONSOLE_BASE_PORT itself.
  int basePort = CONSOLE_BASE_PORT + atoi(YUQ0_QueryProductSpec(YUQ0_SPEC_CONSOLE_PORT_OFFSET) ?: "0");
  int wait = DISCOVERY_WAIT_SECONDS;
  int budget = DISCOVERY_BUDGET_SECONDS;

  dpsb->transportType = YUQP_ValidateTransportType(YUQ0_GetEnv("YUQP_DP_TRANSPORT", 0));
  uaterm_internal::CommandWaitSetting(&wait);
  long maxDp = DEFAULT_MAX_DP;
  // Clamping keeps the later uint32_t cast and port arithmetic within the 0..65535 port range.
  if (DecimalSetting("YUQP_MAX_DP", &maxDp)) maxDp = std::clamp(maxDp, 0L, 65535L);
  dpsb->MaxDP = uint32_t(maxDp);
  dpsb->numDP = 0;
  dpsb->CurrDP = 0;
  dpsb->socket = INVALID_SOCKET;

  if (dpsb->transportType == 'I') {
    YUQ0_WinSockInitialization();
    std::vector<unsigned char> buffer(DISCOVERY_BUFFER_SIZE);
    long port = 0;
    // This setting replaces the base port outright; the offset spec is not added to it.
    if (DecimalSetting("YUQP_DPCONSOLE_PORT", &port)) basePort = int(port);
    RAS1_LINE(RAS1_DETAIL, "Console command port starts at %d with MaxDP offset %d", basePort, int(dpsb->MaxDP));
    // Capped so the uint16_t port cast cannot wrap. For example, base 65530 with MaxDP 10 probes
    // up to 65535 only.
    long lastPort = std::min<long>(long(basePort) + long(dpsb->MaxDP), 65535L);

    sockaddr_in local{};
    int error = 0;
    dpsb->socket = YUQ0_OpenLocalSocket(YUQ0_DATAGRAM, 0, &local, 0, &error);
    if (dpsb->socket == INVALID_SOCKET) {
      RAS1_LINE(RAS1_ERROR, "*** unable to open console socket, errno: %d. DP communication impossible", error);
      YUQP_ShowConsoleMessage(MSG_IPC_UNAVAILABLE, nullptr);
      RAS1_EXIT(0);
      return 0;
    }

    sockaddr_in dest{};
    // Probes the configured target host, or the local host when none is set.
    const char* host = dpsb->targetHost ? dpsb->targetHost : YUQ0_LocalHostNameString();
    if (!YUQ0_ConvertNameToAddr(host, 0, &dest))
      RAS1_LINE(RAS1_ERROR, "unable to resolve DP host <%s>", host);
    // The family is set whatever the lookup did, so the sendto calls below always use an IPv4
    // destination.
    dest.sin_family = AF_INET;

    // The probe is sent as 7 EBCDIC bytes with no terminator, from a local copy so kProbe stays
    // ASCII.
    unsigned char probe[kProbeLength];
    memcpy(probe, kProbe, kProbeLength);
    AsciiToEbcdic(probe, kProbeLength);
    // Probes from the highest port down to the base. A failed send is reported, but the remaining
    // ports are still tried.
    for (long p = lastPort; p >= basePort; --p) {
      dest.sin_port = htons(uint16_t(p));
      int rc = platform::sendto(dpsb->socket, reinterpret_cast<char*>(probe), kProbeLength, 0,
                                reinterpret_cast<sockaddr*>(&dest), sizeof dest);
      RAS1_LINE(RAS1_DETAIL, "### sendto rc %d, errno %d, %s[%ld]", rc, rc == kProbeLength ? 0 : platform::WSAGetLastError(),
                host, p);
      if (rc != kProbeLength) {
        YUQP_ShowConsoleMessage(MSG_SEND_FAILED, nullptr);
        RAS1_LINE(RAS1_ERROR, "*** Console-to-DP communication failed");
      }
    }

    bool found = false;
    for (;;) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(dpsb->socket, &set);
      timeval tv{wait, 0};
      int ready = platform::select(0, &set, nullptr, nullptr, &tv);
      // A select error ends discovery. Whatever slots were filled so far still count below.
      if (ready < 0) break;
      // A round counts as one with answers only when an answer was taken: datagrams from
      // elsewhere, or beyond the last slot, cannot keep discovery going.
      found = false;
      if (ready > 0) {
        for (;;) {
          // Zeroing the buffer, and reading at most size-1 bytes, keeps the converted reply
          // NUL-terminated for the string parsing in TakeDiscoveryReply.
          std::fill(buffer.begin(), buffer.end(), 0);
          sockaddr_in from{};
          socklen_t fromLength = sizeof from;
          int n = platform::recvfrom(dpsb->socket, reinterpret_cast<char*>(buffer.data()), DISCOVERY_BUFFER_SIZE - 1,
                                     0, reinterpret_cast<sockaddr*>(&from), &fromLength);
          RAS1_LINE(RAS1_DETAIL, "### recvfrom rc %d errno %d", n, n < 0 ? platform::WSAGetLastError() : 0);
          // An oversized datagram is skipped and the drain goes on reading.
          if (n < 0 && platform::WSAGetLastError() == WSAEMSGSIZE) continue;  // no reply is that long
          // The drain loop ends at the first read that returns nothing.
          if (n <= 0) break;
          RAS1_DUMP_IF(RAS1_DUMP, buffer.data(), size_t(n), "discovery reply as received");
          EbcdicToAscii(buffer.data(), n, 0);
          RAS1_DUMP_IF(RAS1_DUMP, buffer.data(), size_t(n), "discovery reply converted");
          int fromPort = ntohs(from.sin_port);
          // Only the probed host on a probed port counts. Anything else is dropped without
          // touching the slots.
          if (from.sin_addr.s_addr != dest.sin_addr.s_addr || fromPort < basePort || fromPort > lastPort) {
            RAS1_LINE(RAS1_ERROR, "discovery reply from %s port %d discarded: not a probed address",
                      inet_ntoa(from.sin_addr), fromPort);
            continue;
          }
          if (uaterm_internal::TakeDiscoveryReply(dpsb, reinterpret_cast<char*>(buffer.data()), from)) found = true;
        }
      }
      // After a round with answers, the budget drops to 0, so the next round without any ends the
      // loop. Empty rounds before the first answer each subtract one wait.
      if (found)
        budget = 0;
      else
        budget -= wait;
      if (!found && budget <= 0) break;
    }
  }

  // No provider answered, or the transport is not 'I': there is no target, and CurrDP stays 0.
  if (dpsb->numDP < 1) {
    RAS1_EXIT(0);
    return 0;
  }
  dpsb->CurrDP = 1;
  RAS1_EXIT(1);
  return 1;
}
