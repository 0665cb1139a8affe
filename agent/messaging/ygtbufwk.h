// The agent framework's one-time set-up: the process-wide pools of locks, timer elements and
// list elements, made once whoever asks first (list and lock constructors, the timer base,
// the sender program's start).
//
//   VXAGF_InitializeClasses("ygtbulst", __LINE__);   // cheap once done
#pragma once

// Runs the set-up when it has not run yet; unit and line name the caller for diagnostics.
// A pool that cannot be made raises the first-failure report 0x21020002.
void VXAGF_InitializeClasses(const char* unit, int line);

// The set-up routine itself (for BSS1_InitializeOnce).
void VXAGF_CreateClassPools(void*);
