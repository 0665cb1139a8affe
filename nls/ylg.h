// YLG: locales, code pages and locale information for the product's programs.
//
//   TCInit(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);   // 0 or 10 = running
//   int rc;
//   TCLocale* loc = TCGetLocale("Spanish_Spain.MS1252@TraditionalSpanish", 0, &rc);
//   char dp[4];
//   TCGetLocaleTextInfo(loc, 59, dp, sizeof dp, 0);              // ","
//   TCReleaseLocale(loc, 0);
//   TCTerm();
//
// A null TCLocale* stands for the global locale (TCSetLocale). Failures are stored in the
// handle's lastError and read with TCGetError. UCS-2 text is char16_t; "W" text is 32-bit
// packed code-page characters (first byte highest), not Unicode.
#pragma once

#include <cstddef>
#include <cstdint>

struct TCObject;
struct TCCatalog;

using TCState = int32_t;
// Hooks get the hook datum given to TCInit as first argument.
using TCAllocFn = void* (*)(uintptr_t hookData, size_t size);
using TCFreeFn = int (*)(uintptr_t hookData, void* block);

// Indexes of TCLocale::sepChar / sepCharU (items 59, 60, 61, 66, 67).
enum TCSepIndex { TC_DECIMAL_POINT, TC_THOUSANDS_SEP, TC_LIST_SEP, TC_MON_DECIMAL_POINT, TC_MON_THOUSANDS_SEP };
// Indexes of TCLocale::text / textU (items 62, 64, 68, 71, 72, 79, 80, 81).
enum TCTextIndex {
  TC_GROUPING, TC_CURRENCY_SYMBOL, TC_MON_GROUPING, TC_POSITIVE_SIGN, TC_NEGATIVE_SIGN,
  TC_TIME_FORMAT, TC_SHORT_DATE_FORMAT, TC_LONG_DATE_FORMAT
};

// Locale handle flags.
constexpr uint16_t TCLF_SINGLE_BYTE = 0x40;
constexpr uint16_t TCLF_NO_SORT = 0x80;
constexpr uint16_t TCLF_SHIFT = 0x100;

struct TCLocale {
  TCObject* language;
  TCObject* territory;
  TCObject* codePage;
  TCObject* sort;  // null: binary order
  uint32_t modifiedMask;
  uint16_t digits;
  uint16_t currencyDigits;
  uint16_t intlCurrencyDigits;
  uint16_t flags;
  uint8_t positiveSignPosition;
  uint8_t negativeSignPosition;
  char sepChar[5];    // decimal point, thousands, list, monetary decimal point, monetary thousands
  char* text[8];      // owned, code page; TCTextIndex order
  uint16_t textSetterMarks;
  char16_t sepCharU[5];
  char16_t* textU[8];  // owned, UCS-2
  int32_t lastError;
};

// A conversion handle: what a buffer boundary cut is kept here for the next call.
struct TCConversion {
  TCLocale* source;
  uint8_t heldInput[4];  // head of an input character whose tail has not come yet
  uint8_t inputState;
  uint8_t heldCount;
  TCLocale* target;
  uint8_t pendingOutput[5];  // converted bytes the output had no room for
  uint8_t outputState;
  uint8_t pendingCount;
};

// A text stream over the caller's I/O routine. The routine gets the handle, a buffer and a
// byte count; it yields the bytes moved, -1 at the end of the input or on a write failure,
// and another negative value when a read cannot be served now.
using TCStreamIo = int32_t (*)(uintptr_t handle, void* buffer, int32_t count);
constexpr uint32_t TC_STREAM_READ = 0x80000050u;
constexpr uint32_t TC_STREAM_WRITE = 0x80000051u;
constexpr int TC_STREAM_HELD = 80;

struct TCStream {
  TCStreamIo io;
  uintptr_t handle;
  uint8_t direction;    // 0 read, 1 write
  uint8_t streamState;  // shift state of the bytes at the routine
  uint8_t heldState;    // read streams: shift state at the first held byte
  uint16_t heldCount;
  uint8_t held[TC_STREAM_HELD];  // read: pushed back or incomplete; write: not yet taken
};

extern "C" {

// Start and stop, errors, shift state.
int TCInit(const char* localeDir, TCAllocFn allocFn, TCFreeFn freeFn, TCAllocFn objAllocFn,
           TCFreeFn objFreeFn, uintptr_t hookData, uint32_t options);
int TCTerm();
int TCGetError(TCLocale* locale);
void TCInitState(TCLocale* locale, TCState* state);

// Locale handles and names.
TCLocale* TCGetLocale(const char* name, int flags, int* rc);
TCLocale* TCGetLocaleU(const char16_t* name, int flags, int* rc);
TCLocale* TCGetLocaleW(const uint32_t* name, int flags, int* rc);
int TCReleaseLocale(TCLocale* locale, uint32_t reserved);
int TCSetLocale(const char* name, int flags);
int TCSetLocaleU(const char16_t* name, int flags);
int TCSetLocaleW(const uint32_t* name, int flags);
int TCConvertLocale(TCLocale* locale, uint32_t* lcid, int flags);
using TCEnumFn = int (*)(void* userData, int objectType, const char* name);
using TCEnumFnU = int (*)(void* userData, int objectType, const char16_t* name);
using TCEnumFnW = int (*)(void* userData, int objectType, const uint32_t* name);
int TCEnumLocales(TCEnumFn callback, void* userData);
int TCEnumLocalesU(TCEnumFnU callback, void* userData);
int TCEnumLocalesW(TCEnumFnW callback, void* userData);

// Locale information, read side.
int TCGetLocaleNumInfo(TCLocale* locale, int item, int flags);
int TCGetLocaleTextInfo(TCLocale* locale, int item, char* buffer, int size, int flags);
int TCGetLocaleTextInfoEx(TCLocale* locale, int item, char* buffer, TCState state, int size, int flags);
int TCGetLocaleTextInfoU(TCLocale* locale, int item, char16_t* buffer, int size, int flags);
int TCGetLocaleTextInfoW(TCLocale* locale, int item, uint32_t* buffer, int size, int flags);
const void* TCLocaleGetTextItem(TCLocale* locale, int item, int current, int* textClass);
const void* TCLocaleGetTextItemU(TCLocale* locale, int item, int current, int* textClass);

// Locale information, the setters the modifiable values are changed through.
int TCSetLocaleNumInfo(TCLocale* locale, int item, int value);
int TCSetLocaleTextInfo(TCLocale* locale, int item, const char* text, int length, int flags);
int TCSetLocaleTextInfoEx(TCLocale* locale, int item, const char* text, TCState state, int length, int flags);
int TCSetLocaleTextInfoU(TCLocale* locale, int item, const char16_t* text, int count, int flags);
int TCSetLocaleTextInfoW(TCLocale* locale, int item, const uint32_t* text, int count, int flags);

// Spans, lengths and termination.
int TCStrlenU(TCLocale* locale, const char16_t* s);
int TCWcslen(TCLocale* locale, const uint32_t* s);
int TCStrspn(TCLocale* locale, const char* text, int textLength, const char* set, int setLength, int options);
int TCStrspnEx(TCLocale* locale, const char* text, TCState textState, int textLength, const char* set,
               TCState setState, int setLength, int options);
int TCStrspnU(TCLocale* locale, const char16_t* text, int textLength, const char16_t* set, int setLength);
int TCWcsspn(TCLocale* locale, const uint32_t* text, int textLength, const uint32_t* set, int setLength);
int TCWcscspn(TCLocale* locale, const uint32_t* text, int textLength, const uint32_t* set, int setLength);
int TCTerminateStringEx(TCLocale* locale, char* position, TCState state, int options);

// Character stepping. Ex forms follow shift bytes; their last argument is reserved (pass 0).
int TCByteLength(TCLocale* locale, const char* position);
int TCByteLengthEx(TCLocale* locale, const char* position, TCState state);
int TCByteLengthW(TCLocale* locale, uint32_t value);
uint32_t TCGetChar(TCLocale* locale, const char* position);
uint32_t TCGetCharEx(TCLocale* locale, const char* position, TCState state, int reserved);
void TCPutChar(TCLocale* locale, char* position, uint32_t value);
int TCPutCharEx(TCLocale* locale, char* position, TCState state, uint32_t value, int reserved);
char* TCNextChar(TCLocale* locale, const char* position);
char* TCNextCharEx(TCLocale* locale, const char* position, TCState state, TCState* newState, int reserved);
int TCNumChars(TCLocale* locale, const char* text, int byteLength);
int TCNumCharsEx(TCLocale* locale, const char* text, TCState state, int byteLength, int reserved);
char* TCPrevChar(TCLocale* locale, const char* stringStart, const char* position);
char* TCPrevCharEx(TCLocale* locale, const char* stringStart, const char* position, TCState state,
                   TCState* newState, int reserved);
char* TCMoveStringPointer(TCLocale* locale, const char* position, int count, int flags);
char* TCMoveStringPointerEx(TCLocale* locale, const char* position, TCState state, int count, TCState* newState,
                            int flags);

// Basic strings: whole characters only. Options 0x4000 count characters, 0x8 terminates
// (concatenation), 0x80000020 finds the last occurrence (search).
int TCStrcat(TCLocale* locale, char* dest, const char* src, int count, int options);
int TCStrcatEx(TCLocale* locale, char* dest, TCState destState, const char* src, TCState srcState, int count,
               int options);
int TCStrcatU(TCLocale* locale, char16_t* dest, const char16_t* src, int count, int options);
char* TCStrchr(TCLocale* locale, const char* str, int count, const char* chr, int options);
char* TCStrchrEx(TCLocale* locale, const char* str, TCState strState, int count, const char* chr, TCState chrState,
                 TCState* foundState, int options);
char16_t* TCStrchrU(TCLocale* locale, const char16_t* str, int count, char16_t ch, int options);
int TCStrcpy(TCLocale* locale, char* dest, int destSize, const char* src, int count, int options);
int TCStrcpyEx(TCLocale* locale, char* dest, TCState destState, int destSize, const char* src, TCState srcState,
               int count, int options);
int TCStrcpyU(TCLocale* locale, char16_t* dest, int destSize, const char16_t* src, int count);
int TCStrcspn(TCLocale* locale, const char* str, int strCount, const char* set, int setCount, int options);
int TCStrcspnEx(TCLocale* locale, const char* str, TCState strState, int strCount, const char* set,
                TCState setState, int setCount, int options);
int TCStrcspnU(TCLocale* locale, const char16_t* str, int strCount, const char16_t* set, int setCount);

// Whole-string conversion between code pages (0x4000 counts characters, 8 terminates).
int TCConvertString(TCLocale* target, char* output, int outputSize, TCLocale* source, const char* input,
                    int inputLength, int flags);
int TCConvertStringEx(TCLocale* target, char* output, TCState outputState, int outputSize, TCLocale* source,
                      const char* input, TCState inputState, int inputLength, int flags);
int TCConvertStringW(TCLocale* target, uint32_t* output, int outputCount, TCLocale* source, const uint32_t* input,
                     int inputCount, int flags);
int TCMbToWide(TCLocale* locale, uint32_t* output, int outputCount, const char* input, int inputLength, int flags);
int TCMbToWideEx(TCLocale* locale, uint32_t* output, int outputCount, const char* input, TCState inputState,
                 int inputLength, int flags);

// Conversion in pieces. TCConvertBuffer yields 0 (all done), 52 (output full, more pending)
// or 53 (the input ended inside a character, which the handle keeps).
TCConversion* TCOpenConversion(TCLocale* target, TCLocale* source);
int TCCloseConversion(TCConversion* handle);
int TCConvertBuffer(TCConversion* handle, char** output, uint32_t* outputLeft, const char** input,
                    uint32_t* inputLeft);
uint16_t TCConversionRatio(TCLocale* target, TCLocale* source);

// Text streams: open, flush, close; read and write whole characters; push characters back.
TCStream* TCOpenStream(TCLocale* locale, TCStreamIo io, uintptr_t handle, uint32_t mode);
int TCFlushStream(TCStream* stream, TCLocale* locale);
int TCCloseStream(TCStream* stream, TCLocale* locale);
char16_t TCReadCharU(TCStream* stream, TCLocale* locale);
uint32_t TCReadCharW(TCStream* stream, TCLocale* locale);
int TCReadString(TCStream* stream, TCLocale* locale, char* buffer, int size, int flags);
int TCReadStringEx(TCStream* stream, TCLocale* locale, char* buffer, TCState bufferState, int size, int flags);
int TCReadStringU(TCStream* stream, TCLocale* locale, char16_t* buffer, int size, int flags);
int TCReadStringW(TCStream* stream, TCLocale* locale, uint32_t* buffer, int size, int flags);
int TCWriteChar(TCStream* stream, TCLocale* locale, const char* position);
int TCWriteCharEx(TCStream* stream, TCLocale* locale, const char* position, TCState state, int reserved);
int TCWriteCharU(TCStream* stream, TCLocale* locale, char16_t unit);
int TCWriteCharW(TCStream* stream, TCLocale* locale, uint32_t value, int reserved);
int TCUngetChar(TCStream* stream, TCLocale* locale, const char* position);
int TCUngetCharEx(TCStream* stream, TCLocale* locale, const char* position, TCState state, int reserved);
int TCUngetCharU(TCStream* stream, TCLocale* locale, char16_t unit);
int TCUngetCharW(TCStream* stream, TCLocale* locale, uint32_t value);

// Code-page text, UCS-2 and packed characters, whole strings (0x4000 counts characters,
// 8 terminates; the packed-to-code-page members take 0 or 0x4000 only).
int TCStringToUnicode(char16_t* dest, int destLength, TCLocale* locale, const char* source, int sourceLength,
                      int options);
int TCStringToUnicodeEx(char16_t* dest, int destLength, TCLocale* locale, const char* source, TCState state,
                        int sourceLength, int options);
int TCStringToUnicodeW(char16_t* dest, int destLength, TCLocale* locale, const uint32_t* source, int sourceLength,
                       int options);
int TCUnicodeToString(TCLocale* locale, char* dest, int destLength, const char16_t* source, int sourceLength,
                      int options);
int TCUnicodeToStringEx(TCLocale* locale, char* dest, TCState state, int destLength, const char16_t* source,
                        int sourceLength, int options);
int TCUnicodeToStringW(TCLocale* locale, uint32_t* dest, int destLength, const char16_t* source, int sourceLength,
                       int options);
int TCWideToMb(TCLocale* locale, char* dest, int destLength, const uint32_t* source, int sourceLength, int options);
int TCWideToMbEx(TCLocale* locale, char* dest, TCState state, int destLength, const uint32_t* source,
                 int sourceLength, int options);

// Line ends: forms 0x100 line feed, 0x200 carriage return and line feed, 0x400 line separator,
// 0x800 paragraph separator, 0x1000 the platform's (writing). The search yields the start of
// the next line and the form found (0x80000030 none, 0x80000031 invalid flags).
char* TCGetEol(TCLocale* locale, const char* string, int length, uint32_t* form, uint32_t* eolLength, int flags);
char* TCGetEolEx(TCLocale* locale, const char* string, TCState state, int length, uint32_t* form,
                 uint32_t* eolLength, TCState* newState, int flags);
char16_t* TCGetEolU(TCLocale* locale, const char16_t* string, int length, uint32_t* form, uint32_t* eolLength,
                    int flags);
uint32_t* TCGetEolW(TCLocale* locale, const uint32_t* string, int length, uint32_t* form, uint32_t* eolLength,
                    int flags);
char* TCPutEol(TCLocale* locale, char* output, int flags);
char* TCPutEolEx(TCLocale* locale, char* output, TCState state, TCState* newState, int flags);
char16_t* TCPutEolU(TCLocale* locale, char16_t* output, int flags);
uint32_t* TCPutEolW(TCLocale* locale, uint32_t* output, int flags);

// Message catalogs, found through the search list (the caller's, then TC_NLSPATH, then the
// name) with %l %t %L %N %% substituted. Options: 0x80000060 one pass (the caller's locale
// only), 0x80000061 also load the whole file. TCGetMessage yields 0 or 72 (no such message).
TCCatalog* TCOpenCatalog(TCLocale* locale, const char* searchList, const char* name, uint32_t options);
TCCatalog* TCOpenCatalogU(TCLocale* locale, const char16_t* searchList, const char16_t* name, uint32_t options);
TCCatalog* TCOpenCatalogW(TCLocale* locale, const uint32_t* searchList, const uint32_t* name, uint32_t options);
int TCGetMessage(TCCatalog* catalog, int setNumber, int messageNumber, char* output, int outputSize,
                 const char* defaultText);
int TCGetMessageU(TCCatalog* catalog, int setNumber, int messageNumber, char16_t* output, int outputCount,
                  const char16_t* defaultText);
int TCGetMessageW(TCCatalog* catalog, int setNumber, int messageNumber, uint32_t* output, int outputCount,
                  const uint32_t* defaultText);
int TCCloseCatalog(TCCatalog* catalog);

// Character classification: selector 0x80000010 the class bits, 0x80000011 the direction
// bit, 0x80000012 the script and width bits of the character's type word.
uint32_t TCGetCharType(TCLocale* locale, const char* position, uint32_t selector);
uint32_t TCGetCharTypeEx(TCLocale* locale, const char* position, TCState state, uint32_t selector);
uint32_t TCGetCharTypeU(TCLocale* locale, uint32_t unit, uint32_t selector);
uint32_t TCGetCharTypeW(TCLocale* locale, uint32_t value, uint32_t selector);

// String mapping. Kinds: 0 and 0x80000023 copy, 0x10 native digits to ASCII, 0x80000021 full
// width, 0x80000022 half width, 0x80000024/25 lower/upper case with the language's special
// rules, 0x80002024/25 one character at a time; 0x4000 counts characters (plain and Ex).
int TCMapString(TCLocale* locale, char* output, int outputSize, const char* input, int inputLength, int mapping);
int TCMapStringEx(TCLocale* locale, char* output, TCState outputState, int outputSize, const char* input,
                  TCState inputState, int inputLength, int mapping);
int TCMapStringU(TCLocale* locale, char16_t* output, int outputSize, const char16_t* input, int inputLength,
                 int mapping);
int TCMapStringW(TCLocale* locale, uint32_t* output, int outputSize, const uint32_t* input, int inputLength,
                 int mapping);

// Truncation at a character boundary: length counts the terminator; 0x800000 strips trailing
// blanks (with all bits of 0x80000041 full-width blanks too), 0x4000 counts characters.
int TCTruncateString(TCLocale* locale, char* string, int length, int options);
int TCTruncateStringEx(TCLocale* locale, char* string, TCState state, int length, int options);

// Wide-string basics over packed characters.
int TCWcscat(TCLocale* locale, uint32_t* dest, const uint32_t* src, int count, int options);
uint32_t* TCWcschr(TCLocale* locale, const uint32_t* str, int count, uint32_t ch, int options);
int TCWcscmp(TCLocale* locale, const uint32_t* a, int aLength, const uint32_t* b, int bLength, int options);
int TCWcscpy(TCLocale* locale, uint32_t* dest, int destSize, const uint32_t* src, int count);

// Tokenizers: the caller keeps the rest pointer and rest length between calls. TCStrtok and
// its unit forms cut the string in place; TCStrtokEx copies each token and leaves the text.
char* TCStrtok(TCLocale* locale, char* text, int* restLength, const char* delims, int delimLength, char** rest,
               int options);
char16_t* TCStrtokU(TCLocale* locale, char16_t* text, int* restLength, const char16_t* delims, int delimLength,
                    char16_t** rest);
uint32_t* TCWcstok(TCLocale* locale, uint32_t* text, int* restLength, const uint32_t* delims, int delimLength,
                   uint32_t** rest);
int TCStrtokEx(TCLocale* locale, char* token, TCState tokenState, int tokenSize, const char* text, TCState textState,
               int* restLength, const char* delims, TCState delimState, int delimLength, const char** rest,
               TCState* restState, int options);

// Code-order compares: options 0 binary, all bits of 0x80000041 ignore width, other bits of
// 0x80000041 ignore case; 0x200000 ignores trailing blanks, 0x4000 counts characters.
int TCStrcmp(TCLocale* locale, const char* s1, int len1, const char* s2, int len2, int options);
int TCStrcmpEx(TCLocale* locale, const char* s1, TCState state1, int len1, const char* s2, TCState state2, int len2,
               int options);
int TCStrcmpU(TCLocale* locale, const char16_t* s1, int len1, const char16_t* s2, int len2, int options);

// Digit grouping ("3;2;0"): the next group size from pos, or -1 at the end or on a character
// that is not a digit; the caller keeps the position (*next) and the remaining count.
int TCNextGroupSize(TCLocale* locale, const char* pos, int* remaining, const char** next);
int TCNextGroupSizeW(TCLocale* locale, const uint32_t* pos, int* remaining, const uint32_t** next);
int TCNextGroupSizeU(TCLocale* locale, const char16_t* pos, int* remaining, const char16_t** next);

// Numbers by the locale's rules: minus sign, digits grouped by the grouping string, and for
// doubles the decimal point and the locale's fraction digits (cut, not rounded). Options:
// 0x01 the territory's values, 0x08 terminate, 0x80 unsigned (long only), 0x4000 sizes and
// results in characters (plain and Ex). The result is what was written; error 40 when cut.
int TCLongToString(TCLocale* locale, int32_t value, char* output, int size, uint32_t options);
int TCLongToStringEx(TCLocale* locale, int32_t value, char* output, TCState state, int size, uint32_t options);
int TCLongToStringU(TCLocale* locale, int32_t value, char16_t* output, int size, uint32_t options);
int TCLongToStringW(TCLocale* locale, int32_t value, uint32_t* output, int size, uint32_t options);
int TCDoubleToString(TCLocale* locale, double value, char* output, int size, uint32_t options);
int TCDoubleToStringEx(TCLocale* locale, double value, char* output, TCState state, int size, uint32_t options);
int TCDoubleToStringU(TCLocale* locale, double value, char16_t* output, int size, uint32_t options);
int TCDoubleToStringW(TCLocale* locale, double value, uint32_t* output, int size, uint32_t options);

// Money amounts by the locale's currency rules: symbol (0x40 the international symbol and
// fraction digits), sign text or parentheses by the sign position, monetary point, grouping
// and fraction digits (cut, not rounded). Options 0x01, 0x08 and 0x4000 as for numbers.
int TCCurrencyToString(TCLocale* locale, double amount, char* output, int size, uint32_t options);
int TCCurrencyToStringEx(TCLocale* locale, double amount, char* output, TCState state, int size, uint32_t options);
int TCCurrencyToStringU(TCLocale* locale, double amount, char16_t* output, int size, uint32_t options);
int TCCurrencyToStringW(TCLocale* locale, double amount, uint32_t* output, int size, uint32_t options);

// Numbers read by the locale's rules: white space, a sign, digits with group separators
// skipped after the first, and for doubles a decimal point, fraction and an exponent after the
// fraction ("1.5E3"). Integers take base 0 (the text chooses: 0x 16, 0 8, else 10) or 2 to 36
// and saturate on overflow. Flags: 0x01 the locale's own separators and signs, 0x10 any
// script's decimal digits, 0x20 monetary separators and sign strings, 0x80 unsigned (integers
// only), 0x4000 the length counts characters. A negative length runs to the terminator; *end
// gets the position after what was read. Errors: 2 bad flags, 50 bad base.
int32_t TCStringToLong(TCLocale* locale, const char* text, int length, const char** end, int base, uint32_t flags);
int32_t TCStringToLongEx(TCLocale* locale, const char* text, TCState state, int length, const char** end,
                         TCState* endState, int base, uint32_t flags);
int32_t TCStringToLongU(TCLocale* locale, const char16_t* text, int length, const char16_t** end, int base,
                        uint32_t flags);
int32_t TCStringToLongW(TCLocale* locale, const uint32_t* text, int length, const uint32_t** end, int base,
                        uint32_t flags);
double TCStringToDouble(TCLocale* locale, const char* text, int length, const char** end, uint32_t flags);
double TCStringToDoubleEx(TCLocale* locale, const char* text, TCState state, int length, const char** end,
                          TCState* endState, uint32_t flags);
double TCStringToDoubleU(TCLocale* locale, const char16_t* text, int length, const char16_t** end, uint32_t flags);
double TCStringToDoubleW(TCLocale* locale, const uint32_t* text, int length, const uint32_t** end, uint32_t flags);

// time formatting: a broken-down time (the fields of struct tm up to the daylight-saving
// flag) written under a format of percent directives with the locale's names and formats:
// %a %A %b %B %c %d %H %I %j (day of the year from 000) %m %M %p %S %U %w %W %x %X %y %Y %%,
// and # (%#d, %#x ...) for no leading zeros or the long date. Flags: 0x0001 the locale's own
// names and formats, 0x0008 terminate (counted), 0x4000 size and format length in characters
// (plain and Ex). A negative format length runs to the terminator. The result is what was
// written (also after an error: 37 a field out of range, 40 full, 51 a bad directive), -1
// with error 2 for other flags.
struct tm;
int TCTimeToString(TCLocale* locale, const struct tm* time, char* buffer, int size, const char* format,
                   int formatLength, int flags);
int TCTimeToStringEx(TCLocale* locale, const struct tm* time, char* buffer, TCState bufferState, int size,
                     const char* format, TCState formatState, int formatLength, int flags);
int TCTimeToStringU(TCLocale* locale, const struct tm* time, char16_t* buffer, int size, const char16_t* format,
                    int formatLength, int flags);
int TCTimeToStringW(TCLocale* locale, const struct tm* time, uint32_t* buffer, int size, const uint32_t* format,
                    int formatLength, int flags);

// time parsing: fields of a broken-down time read from text under a format of percent
// directives (%a %A %b %B %p %d %H %I %j %m %M %S %w %y %Y %x %X %c %%; # before c and x
// takes the long date), with the locale's names and formats. Only the fields the directives
// name are written; %y 04 is 1904. Flags: 0x0001 the locale's own names and formats, 0x4000
// lengths and result in characters (plain and Ex). Negative lengths run to the terminator.
// The result is what the text consumed, or -1 with error 2 (flags), 37 (no match) or 51
// (bad directive; also %c, %x and %X inside a date or time format).
int TCStringToTime(TCLocale* locale, struct tm* time, const char* text, int textLength, const char* format,
                   int formatLength, int flags);
int TCStringToTimeEx(TCLocale* locale, struct tm* time, const char* text, TCState textState, int textLength,
                     const char* format, TCState formatState, int formatLength, int flags);
int TCStringToTimeU(TCLocale* locale, struct tm* time, const char16_t* text, int textLength, const char16_t* format,
                    int formatLength, int flags);
int TCStringToTimeW(TCLocale* locale, struct tm* time, const uint32_t* text, int textLength, const uint32_t* format,
                    int formatLength, int flags);

// Sort keys: bytes whose order is the locale's collation order (no terminator). Options 0,
// 0x80000040 ignore case, 0x80000041 ignore width; 0x4000 counts characters (plain and Ex).
// The result is the length the key needs; the key is written only when it fits.
int TCStrxfrm(TCLocale* locale, char* output, int outputSize, const char* text, int length, int options);
int TCStrxfrmEx(TCLocale* locale, char* output, int outputSize, const char* text, TCState state, int length,
                int options);
int TCStrxfrmU(TCLocale* locale, char* output, int outputSize, const char16_t* text, int length, int options);
int TCWcsxfrm(TCLocale* locale, char* output, int outputSize, const uint32_t* text, int length, int options);

// Collation compares: negative, 0 or positive in the locale's collation order. Options as for
// the keys, and 0x200000 ignores trailing blanks; without a sort object they compare in code order.
int TCStrcoll(TCLocale* locale, const char* s1, int len1, const char* s2, int len2, int options);
int TCStrcollEx(TCLocale* locale, const char* s1, TCState state1, int len1, const char* s2, TCState state2,
                int len2, int options);
int TCStrcollU(TCLocale* locale, const char16_t* s1, int len1, const char16_t* s2, int len2, int options);
int TCWcscoll(TCLocale* locale, const uint32_t* s1, int len1, const uint32_t* s2, int len2, int options);

// Substring search: the first occurrence, or null. Options 0 exact (at character boundaries),
// 0x80000040 ignore case, 0x80000041 ignore width; 0x4000 counts characters (plain and Ex).
char* TCStrstr(TCLocale* locale, const char* text, int textLength, const char* sub, int subLength, int options);
char* TCStrstrEx(TCLocale* locale, const char* text, TCState textState, int textLength, const char* sub,
                 TCState subState, int subLength, TCState* resultState, int options);
char16_t* TCStrstrU(TCLocale* locale, const char16_t* text, int textLength, const char16_t* sub, int subLength,
                    int options);
uint32_t* TCWcsstr(TCLocale* locale, const uint32_t* text, int textLength, const uint32_t* sub, int subLength,
                   int options);

}  // extern "C"
