/*
 * Shows a numbered menu of provider types and sets CurrDP from the user's choice. Each listed type
 * that some slot has gets one line, numbered in type order and shown with the first slot's host
 * and the instance name. Only SHUTDOWN offers 00 for all providers, which leaves CurrDP at 0.
 */
#include <stdlib.h>

#include "diagnostics/uaterm/console_messages.h"
#include "diagnostics/uaterm/uaterm.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("yuqpstdp");

namespace {

// One line of the selection list.
struct DPtypeSeq {
  DPtypeSeq* next;
  int32_t DPtype;  // -1 while free
  int32_t seqNo;   // -1 while free
  // snprintf cuts type names to 7 characters.
  char name[8];
};

}  // namespace

void YUQP_SetTargetDP(DPSB* dpsb, int command) {
  RAS1_ENTRY("YUQP_SetTargetDP");
  RAS1_ENTER();
  FILE* out = YUQP_ConsoleOut();

  DPtypeSeq* pDPtypeSeq = nullptr;
  // One free entry per discovered provider is pushed at the head. If calloc fails, fewer lines can
  // be listed.
  for (int i = 0; i < dpsb->numDP; ++i) {
    auto* e = static_cast<DPtypeSeq*>(calloc(1, sizeof(DPtypeSeq)));
    if (!e) break;
    e->DPtype = -1;
    e->seqNo = -1;
    e->next = pDPtypeSeq;
    pDPtypeSeq = e;
  }

  YUQP_ShowConsoleMessage(MSG_BLANK, nullptr);
  if (command == CMD_SHUTDOWN) fprintf(out, "     00 All DPs:\n\n");

  DPtypeSeq* freeEntry = pDPtypeSeq;
  int seq = 1;
  // Each type claims the next free entry through its first matching slot only. Slot types {2,0,2}
  // give 01 for type 0 and 02 for type 2, and the third entry stays free.
  for (int type = 0; type < DP_LISTED_TYPES && seq <= dpsb->numDP && freeEntry; ++type) {
    for (int s = 1; s <= dpsb->numDP; ++s) {
      if (dpsb->slot[s].DPtype != type) continue;
      freeEntry->DPtype = type;
      freeEntry->seqNo = seq++;
      snprintf(freeEntry->name, sizeof freeEntry->name, "%s", DPtypeName[type]);
      freeEntry = freeEntry->next;
      break;
    }
  }
  // Every provider answered from the one target host: the first slot's name stands for all.
  const char* host = dpsb->numDP > 0 ? dpsb->slot[1].hostName : "";
  // Listing stops at the first entry still free.
  for (DPtypeSeq* e = pDPtypeSeq; e && e->seqNo >= 0; e = e->next) {
    fprintf(out, "     %2.2d ", e->seqNo);
    fprintf(out, "%s", e->name);
    if (dpsb->instanceName[0])
      fprintf(out, " - %s (%s) ", host, dpsb->instanceName);
    else
      fprintf(out, " - %s ", host);
    fprintf(out, "\n");
  }

  int lowest = command == CMD_SHUTDOWN ? 0 : 1;
  int choice = -1;
  YUQP_ShowConsoleMessage(MSG_BLANK, nullptr);
  YUQP_ShowConsoleMessage(MSG_SELECT_DP, nullptr);
  for (;;) {
    char* line = YUQP_RetrieveConsoleInput(0);
    if (!line) {  // end of input: no choice, so no target (the console ends the run)
      // A CurrDP of -1 makes the socket sender refuse to send.
      dpsb->CurrDP = -1;
      while (pDPtypeSeq) {
        DPtypeSeq* next = pDPtypeSeq->next;
        free(pDPtypeSeq);
        pDPtypeSeq = next;
      }
      RAS1_EXIT_VOID();
      return;
    }
    choice = atoi(line);
    free(line);
    // The choice is checked against numDP, not against the number of lines listed.
    if (choice >= lowest && choice <= dpsb->numDP) break;
    YUQP_ShowConsoleMessage(MSG_INVALID_SELECTION, nullptr);
  }

  const DPtypeSeq* match = nullptr;
  for (DPtypeSeq* e = pDPtypeSeq; e; e = e->next)
    if (e->seqNo >= 0 && e->seqNo == choice) match = e;
  if (match) {
    for (int s = 1; s <= dpsb->numDP; ++s)
      if (dpsb->slot[s].DPtype == match->DPtype) {
        dpsb->CurrDP = s;
        break;
      }
  } else {
    RAS1_LINE(RAS1_DETAIL, "Error: Didn't find a match, assigning DP choice %d to DPSB->CurrDP %d", choice, choice);
    dpsb->CurrDP = choice;
  }

  while (pDPtypeSeq) {
    DPtypeSeq* next = pDPtypeSeq->next;
    free(pDPtypeSeq);
    pDPtypeSeq = next;
  }
  RAS1_EXIT_VOID();
}
