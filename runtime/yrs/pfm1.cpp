/*
 * Keeps a per-thread chain of protected frames and turns raises into C++ exceptions.
 * ProtectedFrame pushes its frame on construction and drops it in Leave or its destructor.
 * PFM1__Raise throws yrs::Fault, and CurrentFaultCode, called in a catch block, maps the exception
 * in flight to a status.
 */
#include "runtime/yrs/pfm1.h"

#include <cxxabi.h>

#include <cstdio>

#include "runtime/yrs/ras1.h"

RAS1_UNIT("yrspfm1");

namespace {
thread_local PFM1_Anchor t_anchor{nullptr, 0};
}

extern "C" {

PFM1_Anchor* PFM1_Thread(void) { return &t_anchor; }

void PFM1__PushFrame(PFM1_Anchor* anchor, PFM1_Frame* frame, const char* file, int line) {
  if (!anchor || !frame) return;
  frame->previous = anchor->current;
  frame->marker = PFM1_FRAME_MARKER;
  frame->file = file;
  frame->line = line;
  anchor->current = frame;
  ++anchor->depth;
}

void PFM1__DropFrame(PFM1_Anchor* anchor, PFM1_Frame* frame, const char*, int) {
  if (!anchor || !frame) return;
  // Only a frame that is on the chain is dropped, with every frame inside it.
  bool linked = false;
  // The whole chain is scanned first, so a frame already dropped leaves the chain as it is.
  for (PFM1_Frame* f = anchor->current; f; f = f->previous)
    if (f == frame) linked = true;
  if (!linked) return;
  while (anchor->current) {
    PFM1_Frame* f = anchor->current;
    anchor->current = f->previous;
    f->marker = 0;
    --anchor->depth;
    if (f == frame) break;
  }
}

void PFM1__Raise(PFM1_Anchor* anchor, unsigned code) {
  if (!anchor) anchor = &t_anchor;
  if (!anchor->current) {
    RAS1_ENTRY("PFM1__Raise");
    RAS1_ALWAYS("Fault 0x%08X raised outside any protected region", code);
  }
  throw yrs::Fault(code);
}

}  // extern "C"

namespace yrs {

ProtectedFrame::ProtectedFrame(const char* file, int line) : m_anchor(PFM1_Thread()), m_frame{}, m_linked(true) {
  PFM1__PushFrame(m_anchor, &m_frame, file, line);
}

void ProtectedFrame::Leave() {
  if (!m_linked) return;
  // The flag is cleared before the drop, so the destructor after a recover block does nothing.
  m_linked = false;
  PFM1__DropFrame(m_anchor, &m_frame, m_frame.file, m_frame.line);
}

unsigned CurrentFaultCode() {
  try {
    throw;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (const Fault& f) {
    return f.Code();
  } catch (...) {
    return PFM1_FOREIGN_FAULT;
  }
}

}  // namespace yrs
