/*
 * Runs mail work on a periodic timer thread and holds m_running while a run is in progress.
 * waitIdle blocks until the current run ends, and beginRun refuses to start a second run while one
 * holds the mutex. VXStartMailTask starts the timer before handing the task to its slot.
 * VXStopMailTask deletes the timer before it deletes the task.
 */
#include "warehouse/mail/internal/ywpxmtsk.h"

#include <new>

#include "warehouse/foundation/ywpstat.h"

namespace {
constexpr uint32_t kTaskOptions = VXTIMER_PERIODIC | VXTIMER_AT_ONCE;
}  // namespace

VXMailTask::VXMailTask(uint32_t interval, int16_t startHour, const char* name)
    : VXTimerThread(interval, startHour, nullptr, kTaskOptions, name) {
  ywh_mutex_init(&m_running, nullptr);
}

VXMailTask::~VXMailTask() {
  waitIdle();
  ywh_mutex_destroy(&m_running);
  delete[] lineBuffer;
}

int VXMailTask::initInstance() {
  // The line buffer is allocated once and zero-filled; a later call keeps the existing buffer.
  if (!lineBuffer) lineBuffer = new (std::nothrow) char[kLineBufferSize]();
  return lineBuffer ? 0 : VXX_NoMemory;
}

void VXMailTask::waitIdle() {
  ywh_mutex_lock(&m_running);
  ywh_mutex_unlock(&m_running);
}

bool VXMailTask::beginRun() { return ywh_mutex_trylock(&m_running) == 0; }

void VXMailTask::endRun() { ywh_mutex_unlock(&m_running); }

int VXStartMailTask(VXMailTask* task, VXMailTask** slot) {
  if (!task) return VXX_NoMemory;
  if (task->startTimer()) {
    delete task;
    return VXX_InternalError;
  }
  *slot = task;
  // The task is already in the slot when initInstance runs, so VXStopMailTask still releases it if
  // initInstance fails.
  return task->initInstance();
}

void VXStopMailTask(VXMailTask** slot) {
  if (!*slot) return;
  // The timer holds a pointer to the task: it goes first.
  deleteTimer((*slot)->getTimerHandle());
  delete *slot;
  *slot = nullptr;
}
