/*
 * Sends a console command to providers over UDP and waits for the answer. The text goes in EBCDIC
 * to the current slot, or to every slot when CurrDP is 0. Only datagrams from a target are
 * accepted, and each one restarts the wait. For SHOW, segmented replies are joined and handed back
 * in a new malloc buffer that replaces the caller's. The result is 1 when an answer arrived and 0
 * on timeout or failure.
 */
#include <arpa/inet.h>
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>

#include "diagnostics/uaterm/console_messages.h"
#include "diagnostics/uaterm/internal/settings.h"
#include "diagnostics/uaterm/uaterm.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("yuqpsrvs");

namespace {

// Segment markers of a SHOW reply.
constexpr int kMarkerMore = 0;
constexpr int kMarkerFirst = 1;
constexpr int kMarkerWhole = 2;
constexpr int kMarkerLast = 3;

// With a valid CurrDP, only that slot's address and port match. Otherwise any discovered slot
// does.
bool FromTarget(const DPSB* dpsb, const sockaddr_in& from) {
  auto same = [&](const DPSlot& s) {
    return s.address.sin_addr.s_addr == from.sin_addr.s_addr && s.address.sin_port == from.sin_port;
  };
  if (dpsb->CurrDP > 0 && dpsb->CurrDP <= dpsb->numDP) return same(dpsb->slot[dpsb->CurrDP]);
  for (int i = 1; i <= dpsb->numDP; ++i)
    if (same(dpsb->slot[i])) return true;
  return false;
}

// The marker token: the first token, or with `afterStatus` the token after the first blank.
bool Marker(const char* text, bool afterStatus, int* marker) {
  const char* p = text;
  if (afterStatus) {
    p = strchr(text, ' ');
    if (!p) return false;
    while (*p == ' ') ++p;
  }
  // atoi reads the leading digits, so "2 text" gives 2. Text that does not start with a digit has
  // no marker.
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  *marker = atoi(p);
  return true;
}

// The text after the datagram's first blank ("" when it has none).
const char* AfterFirstBlank(const char* text) {
  const char* p = strchr(text, ' ');
  return p ? p + 1 : "";
}

}  // namespace

int YUQP_SendReceiveDPcommandViaSock(DPSB* dpsb, char*& buffer, int length, int waitSeconds, int command) {
  RAS1_ENTRY("YUQP_SendReceiveDPcommandViaSock");
  RAS1_ENTER();
  // At least two bytes are needed, because one is always kept for the terminator.
  if (!buffer || length < 2 || dpsb->socket == INVALID_SOCKET) {
    RAS1_EXIT(0);
    return 0;
  }

  // CurrDP 0 means broadcast to slots 1..numDP. A negative CurrDP, as left after a menu read hit
  // end of input, fails the check below.
  int first = dpsb->CurrDP != 0 ? dpsb->CurrDP : 1;
  int last = dpsb->CurrDP != 0 ? dpsb->CurrDP : dpsb->numDP;
  if (first < 1 || last > dpsb->numDP) {
    RAS1_LINE(RAS1_ERROR, "no DP slot %d to send to", int(dpsb->CurrDP));
    RAS1_EXIT(0);
    return 0;
  }
  int textLength = int(strnlen(buffer, size_t(length)));
  // Converted in place, so the caller's buffer holds EBCDIC until a reply overwrites it.
  AsciiToEbcdic(reinterpret_cast<unsigned char*>(buffer), textLength);
  for (int i = first; i <= last; ++i) {
    const DPSlot& s = dpsb->slot[i];
    int rc = platform::sendto(dpsb->socket, buffer, textLength, 0, reinterpret_cast<const sockaddr*>(&s.address),
                              sizeof s.address);
    RAS1_LINE(RAS1_DETAIL, "### sendto rc %d, errno %d, %s[%d]", rc, rc == textLength ? 0 : platform::WSAGetLastError(),
              s.hostName, int(ntohs(s.address.sin_port)));
    // The first failed send aborts; any remaining slots are not tried.
    if (rc != textLength) {
      YUQP_ShowConsoleMessage(MSG_SEND_FAILED, nullptr);
      RAS1_LINE(RAS1_ERROR, "*** Console-to-DP communication failed");
      RAS1_EXIT(0);
      return 0;
    }
  }

  int wait = waitSeconds;
  // A non-positive wait falls back to the wait setting, then to the default.
  if (wait < 1 && !uaterm_internal::CommandWaitSetting(&wait)) wait = DEFAULT_COMMAND_WAIT_SECONDS;

  std::string reply;  // a SHOW reply being assembled from its segments
  bool assembling = false;
  // Each datagram from a target starts the wait again; others do not, so datagrams from
  // elsewhere cannot hold the console.
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(wait);
  for (;;) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(dpsb->socket, &set);
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    // Once the deadline has passed, select only polls.
    if (left < 0) left = 0;
    timeval tv{time_t(left / 1000000), suseconds_t(left % 1000000)};
    // A timeout or error returns 0. Any SHOW segments gathered so far are discarded.
    if (platform::select(0, &set, nullptr, nullptr, &tv) <= 0) {
      RAS1_EXIT(0);
      return 0;
    }
    // Clearing the buffer keeps the converted text terminated even when the reply is short.
    memset(buffer, 0, size_t(length));
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // One byte stays for the terminator: a datagram that fills the buffer is cut.
    int n = platform::recvfrom(dpsb->socket, buffer, length - 1, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    RAS1_LINE(RAS1_DETAIL, "### recvfrom rc %d errno %d", n, n < 0 ? platform::WSAGetLastError() : 0);
    if (n < 0 && platform::WSAGetLastError() == WSAEMSGSIZE) {
      // An oversized datagram from elsewhere is ignored. One from a target means the buffer is too
      // small, and the exchange fails.
      if (!FromTarget(dpsb, from)) continue;
      YUQP_ShowConsoleMessage(MSG_BUFFER_TOO_SMALL, nullptr);
      RAS1_EXIT(0);
      return 0;
    }
    if (n < 0) {
      if (platform::WSAGetLastError() == WSAEWOULDBLOCK) continue;
      RAS1_EXIT(0);
      return 0;
    }
    if (!FromTarget(dpsb, from)) {
      RAS1_LINE(RAS1_ERROR, "reply from %s port %d discarded: not a target DP", inet_ntoa(from.sin_addr),
                int(ntohs(from.sin_port)));
      continue;
    }
    // Only a target's datagram pushes the deadline out again.
    deadline = Clock::now() + std::chrono::seconds(wait);
    RAS1_DUMP_IF(RAS1_DUMP, buffer, size_t(n), "reply as received");
    EbcdicToAscii(reinterpret_cast<unsigned char*>(buffer), n, 0);
    RAS1_DUMP_IF(RAS1_DUMP, buffer, size_t(n), "reply converted");

    if (!isdigit(static_cast<unsigned char>(buffer[0]))) {
      RAS1_LINE(RAS1_ERROR, "*****Invalid/Unrecognized response discarded");
      continue;
    }
    // An in-progress status is shown, and the wait goes on for the real answer.
    if (atoi(buffer) == STATUS_IN_PROGRESS) {
      YUQP_ShowConsoleMessage(MSG_IN_PROGRESS, nullptr);
      continue;
    }
    // Any other command takes the first numeric reply as its answer. So does a SHOW reply of at
    // most two bytes, such as "0".
    if (command != CMD_SHOW || (!assembling && n <= 2)) {
      RAS1_EXIT(1);
      return 1;
    }

    int marker = -1;
    if (!assembling) {
      // In the first segment, the marker is the token after the status.
      if (!Marker(buffer, true, &marker)) continue;
      // A whole reply is returned as it stands in the buffer.
      if (marker == kMarkerWhole) {
        RAS1_EXIT(1);
        return 1;
      }
      if (marker == kMarkerFirst) {
        // The first segment is kept entire, status included.
        reply.assign(buffer, size_t(n));
        assembling = true;
      }
      // Segments before the first one are ignored.
      continue;
    }
    // Later segments start with the marker itself. Anything but "more" or "last" is skipped.
    if (!Marker(buffer, false, &marker) || (marker != kMarkerMore && marker != kMarkerLast)) continue;
    // Only the text after the marker is appended. For example, "3 tail" adds "tail".
    reply += AfterFirstBlank(buffer);
    if (reply.size() > MAX_ASSEMBLED_REPLY) {
      YUQP_ShowConsoleMessage(MSG_BUFFER_TOO_SMALL, nullptr);
      RAS1_EXIT(0);
      return 0;
    }
    if (marker == kMarkerLast) {
      // The joined reply replaces the caller's buffer, which is freed here, so that buffer must
      // have come from malloc.
      char* whole = static_cast<char*>(malloc(reply.size() + 1));
      if (!whole) {
        RAS1_EXIT(0);
        return 0;
      }
      memcpy(whole, reply.c_str(), reply.size() + 1);
      free(buffer);
      buffer = whole;
      RAS1_EXIT(1);
      return 1;
    }
  }
}
