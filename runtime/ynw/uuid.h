// UUIDs and their text form: 12 hex digits (time-high, time-low), then the family and the
// seven host bytes as dotted two-digit hex bytes.
//
//   uuid__t u; uint32_t st;
//   uuid__decode("865fc14a0000.02.0a.09.fe.31.00.00.00", &u, &st);
#pragma once

#include "runtime/ynw/types.h"

extern const uuid__t uuid__nil;

void uuid__decode(const char* text, uuid__t* uuid, uint32_t* status);
void uuid__encode(const uuid__t* uuid, uuid__string_t text);
bool uuid__equal(const uuid__t* a, const uuid__t* b);
bool uuid__is_nil(const uuid__t* u);
