// What the two mail tasks share: a timer thread with a 4096-byte line buffer, of which one
// run is active at a time, and its start and stop at server start and stop.
//
//   class MyTask : public VXMailTask { int run() override { if (!beginRun()) return 0; ...; endRun(); } };
//   int status = VXStartMailTask(new (std::nothrow) MyTask(), &TheTask);
#pragma once

#include "warehouse/foundation/ywptimer.h"

class VXMailTask : public VXTimerThread {
 public:
  VXMailTask(uint32_t interval, int16_t startHour, const char* name);
  ~VXMailTask() override;
  // The line buffer; 0 or 3.
  int initInstance();
  // Returns once no run is active.
  void waitIdle();
  static constexpr size_t kLineBufferSize = 4096;

 protected:
  // False when a run is already active (a pop that came while the last one still ran).
  bool beginRun();
  void endRun();
  char* lineBuffer = nullptr;

 private:
  ywh_mutex_t m_running;
};

// Starts the task's timer and its line buffer and keeps it in *slot: 0, 3 (no task or no
// buffer) or 4 (the timer could not be added).
int VXStartMailTask(VXMailTask* task, VXMailTask** slot);
// Deletes the timer, then the task once its run is done.
void VXStopMailTask(VXMailTask** slot);
