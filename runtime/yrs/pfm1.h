// Fault frames: a raise ends the innermost protected region, which gets the raised 32-bit
// status. Raises are C++ exceptions (yrs::Fault), so destructors run on the way out.
//
//   unsigned status = 0;
//   PFM1_PROTECT {
//     Work();                       // may call PFM1__Raise(PFM1_Thread(), 0x21020002)
//   } PFM1_RECOVER(code) {
//     RAS1_ALWAYS("Abend detected");
//     status = code;
//   } PFM1_END_PROTECT;
//
// A region catches yrs::Fault with its code and any other C++ exception as
// PFM1_FOREIGN_FAULT; thread cancellation passes through untouched.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#include <exception>
#endif

#define PFM1_FRAME_MARKER 0x3040003u
// Status of a region ended by an exception that was not raised through PFM1, and of a
// raise with code 0 (a raise always ends its region with a nonzero status).
#define PFM1_FOREIGN_FAULT 0x3040001u

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PFM1_Frame {
  struct PFM1_Frame* previous;
  unsigned marker;   // PFM1_FRAME_MARKER while linked
  const char* file;
  int line;
} PFM1_Frame;

typedef struct PFM1_Anchor {
  PFM1_Frame* current;  // innermost frame, null outside any region
  int depth;
} PFM1_Anchor;

// The calling thread's anchor.
PFM1_Anchor* PFM1_Thread(void);
// Links frame as the innermost one.
void PFM1__PushFrame(PFM1_Anchor* anchor, PFM1_Frame* frame, const char* file, int line);
// Ends the region of frame: the innermost frame is unlinked; a frame further out is dropped
// together with every frame inside it.
void PFM1__DropFrame(PFM1_Anchor* anchor, PFM1_Frame* frame, const char* file, int line);
// Raises code to the innermost region (throws yrs::Fault). Outside any region the fault is
// traced first; thrown all the same, it ends the process unless a caller catches it.
[[noreturn]] void PFM1__Raise(PFM1_Anchor* anchor, unsigned code);

#ifdef __cplusplus
}

namespace yrs {

class Fault : public std::exception {
 public:
  explicit Fault(unsigned code) : m_code(code ? code : PFM1_FOREIGN_FAULT) {}
  unsigned Code() const { return m_code; }
  const char* what() const noexcept override { return "PFM1 fault"; }

 private:
  unsigned m_code;
};

// A linked frame for one region; unlinks itself at the latest when it goes.
class ProtectedFrame {
 public:
  ProtectedFrame(const char* file, int line);
  ~ProtectedFrame() { Leave(); }
  ProtectedFrame(const ProtectedFrame&) = delete;
  ProtectedFrame& operator=(const ProtectedFrame&) = delete;
  void Leave();

 private:
  PFM1_Anchor* m_anchor;
  PFM1_Frame m_frame;
  bool m_linked;
};

// The status of the exception being handled (call inside a catch block only); rethrows
// thread cancellation.
unsigned CurrentFaultCode();

// Runs body in a protected region: 0 when it ran through, else the raised status.
template <class F>
unsigned Protect(F&& body) {
  unsigned status = 0;
  ProtectedFrame frame(__FILE__, __LINE__);
  try {
    body();
  } catch (...) {
    frame.Leave();
    status = CurrentFaultCode();
  }
  return status;
}

}  // namespace yrs

#define PFM1_PROTECT                                  \
  {                                                   \
    ::yrs::ProtectedFrame pfm1__frame(__FILE__, __LINE__); \
    try
#define PFM1_RECOVER(code)                            \
    catch (...) {                                     \
      pfm1__frame.Leave();                            \
      const unsigned code = ::yrs::CurrentFaultCode(); \
      (void)code;
#define PFM1_END_PROTECT \
    }                    \
  }
#endif
