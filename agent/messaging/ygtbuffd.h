// First-failure reports of the agent base library: two report lines to the error trace,
// then (for the raising forms) a fault of the basic services library carrying the condition,
// which the innermost PFM1_PROTECT region receives.
//
//   PFM1_PROTECT {
//     if (!pool) vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtbufwk", __LINE__);
//   } PFM1_RECOVER(code) {
//     status = code;                 // 0x21020002
//   } PFM1_END_PROTECT;
#pragma once

// An object or pool that cannot be allocated: the library's fatal condition.
constexpr int VXAGF_NO_MEMORY = 0x21020002;
// The code raised by a violated invariant.
constexpr int VXAGF_INVARIANT = 0x21020000;

[[noreturn]] void vxagf_ras_throw_sa(int condition, const char* unit, int line);
void vxagf_ras_no_throw_sa(int condition, const char* unit, int line);
void pvc_base_ras_throw_sa(int condition, const char* unit, int line);
[[noreturn]] void vxagf_throw_invariant(const char* text, const char* unit, int line);
