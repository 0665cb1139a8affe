// Scrambled database passwords: 88 upper-case hexadecimal digits keyed with texts of the
// server (its login id and name). This is obfuscation, not encryption: the database agents
// outside this system undo it with the same method.
//
//   const char* s = ScramblePassword("secret", "sa", "ORCL", nullptr);
//   std::string stored = s;                              // the result buffer is reused
//   const char* p = UnscramblePassword(stored.c_str(), "sa", "ORCL", nullptr);   // "secret"
#pragma once

#include <cstddef>

// Up to 10 key parts, the list ended by a null. Results live in module buffers until the
// next call. Null for a null or empty password, and for one too long to be held (a message
// says so); a password that begins with one of "*#!-=" is returned without it.
const char* ScramblePassword(const char* password, ...);
// The password; null for a null or empty text and for "NONE"; an error text when the
// scrambled text does not fit the key parts given.
const char* UnscramblePassword(const char* stored, ...);

constexpr size_t kScrambledDigits = 88;
