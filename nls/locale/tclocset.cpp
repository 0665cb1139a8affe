// The shift-state, UCS-2 and wide forms of the text setter: each builds the code-page bytes
// and hands them to TCSetLocaleTextInfo, so every form stores what the plain form stores.
#include <cstring>

#include "nls/core/tcint.h"

namespace {

// When set in flags, the length counts characters rather than bytes; the Ex and U forms reject any
// other flag bit with TCE_BADARG.
constexpr int kCharCount = 0x4000;

// The Ex form stores these items, like the separators, only as unshifted single-byte text.
bool IsName(int item) { return item == 2 || item == 6 || item == 10 || item == 12; }
// The U form accepts these items only as exactly one UTF-16 unit.
bool IsSeparator(int item) { return item == 59 || item == 60 || item == 61 || item == 66 || item == 67; }
// Gives the item's slot in textU, for example 64 gives 1 and 81 gives 7, or -1 for an item not
// listed, which the Ex form refuses with TCE_BADITEM.
int StringIndex(int item) {
  static const int kItems[8] = {62, 64, 68, 71, 72, 79, 80, 81};
  for (int i = 0; i < 8; ++i)
    if (kItems[i] == item) return i;
  return -1;
}

// Records the code in lastError and returns 0, the failure result of every setter here.
int Fail(TCLocale* loc, int code) {
  loc->lastError = code;
  return 0;
}

}  // namespace

extern "C" {

int TCSetLocaleTextInfoEx(TCLocale* locale, int item, const char* text, TCState state, int length, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return 0;
  if (!(loc->flags & TCLF_SHIFT)) return TCSetLocaleTextInfo(loc, item, text, length, flags);
  if (flags & ~kCharCount) return Fail(loc, TCE_BADARG);
  const TCObject* cp = loc->codePage;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  // A negative length means the text is NUL-terminated; a character count is turned into bytes
  // starting from the caller's state.
  if (length < 0) length = int(std::strlen(text));
  else if ((flags & kCharCount) && length > 0) length = TCCharsToBytes(cp, bytes, state, length);
  // The error is cleared before the early returns, so an empty value succeeds and reports no
  // error.
  loc->lastError = 0;
  if (length == 0) return 1;
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  // A leading shift byte overrides the caller's state. For example, state 0 with bytes SO, X, Y
  // gives state 1 and length 2, and a lone shift byte stores nothing but succeeds.
  if (bytes[0] == so || bytes[0] == si) {
    state = bytes[0] == so ? 1 : 0;
    ++bytes;
    --length;
    if (length == 0) return 1;
  }
  // A value that starts shifted or holds a shift-out anywhere is refused with TCE_NOTFOUND.
  if (IsName(item) || IsSeparator(item)) {
    if (state != 0 || std::memchr(bytes, so, size_t(length))) return Fail(loc, TCE_NOTFOUND);
    return TCSetLocaleTextInfo(loc, item, reinterpret_cast<const char*>(bytes), length, 0);
  }
  if (StringIndex(item) < 0) return Fail(loc, TCE_BADITEM);
  // The stored form opens with a shift-out when the value starts shifted and always ends
  // back in single-byte mode; a character cut by the size is left out.
  auto* form = static_cast<char*>(TCMemAlloc(size_t(length) + 3));
  // The block holds length plus 3 bytes: room for a leading shift-out and an added closing
  // shift-in.
  if (!form) return Fail(loc, TCE_NOMEM);
  int w = 0;
  if (state) form[w++] = char(so);
  int copiedAfterShift = 0;
  bool shifted = state != 0;
  const int wide = TCCpMaxWidth(cp);
  // Shift bytes are copied as they come and switch the mode. Each character takes 1 byte unshifted
  // or the code page's widest width shifted, and a trailing partial character ends the loop.
  for (int i = 0; i < length;) {
    if (bytes[i] == so || bytes[i] == si) {
      shifted = bytes[i] == so;
      form[w++] = char(bytes[i++]);
      continue;
    }
    int n = shifted ? wide : 1;
    if (i + n > length) break;
    std::memcpy(form + w, bytes + i, size_t(n));
    w += n;
    i += n;
    ++copiedAfterShift;
  }
  // Ending shifted, a trailing shift-out is dropped, and a form with no characters is emptied.
  // Otherwise a shift-in closes it: with state 1, width 2 and bytes X, Y, the form is SO X Y SI
  // and w is 4.
  if (shifted) {
    if (w > 0 && uint8_t(form[w - 1]) == so) --w;
    if (copiedAfterShift == 0 && w > 0 && uint8_t(form[0]) == so) w = 0;
    else if (w > 0 && uint8_t(form[w - 1]) != si) form[w++] = char(si);
  }
  // An empty form stores nothing and succeeds with no error.
  int rc = w ? TCSetLocaleTextInfo(loc, item, form, w, 0) : (loc->lastError = 0, 1);
  TCMemFree(form);
  return rc;
}

int TCSetLocaleTextInfoU(TCLocale* locale, int item, const char16_t* text, int count, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return 0;
  if (flags & ~kCharCount) return Fail(loc, TCE_BADARG);
  if (count < 0) {
    count = 0;
    while (text[count]) ++count;
  }
  loc->lastError = 0;
  if (count == 0) return 1;
  // A value of 264 units or more is refused before anything is allocated.
  if (count >= 264) return Fail(loc, TCE_NOTFOUND);
  if (IsSeparator(item) && count != 1) return Fail(loc, TCE_NOTFOUND);
  const int x = StringIndex(item);
  // The caller's exact units become the UCS-2 form: that block is made first, so that a
  // failed allocation changes nothing.
  char16_t* units = nullptr;
  // Only the string items keep a UCS-2 copy; names and separators get none.
  if (x >= 0) {
    units = static_cast<char16_t*>(TCMemAlloc(sizeof(char16_t) * (size_t(count) + 1)));
    if (!units) return Fail(loc, TCE_NOMEM);
    std::memcpy(units, text, sizeof(char16_t) * size_t(count));
    units[count] = 0;
  }
  // The work area is sized from the value: every unit may take the widest character and a
  // shift byte either side.
  size_t room = size_t(count) * size_t(TCCpMaxWidth(loc->codePage) + 2) + 2;
  auto* work = static_cast<uint8_t*>(TCMemAlloc(room));
  if (!work) {
    TCMemFree(units);
    return Fail(loc, TCE_NOMEM);
  }
  // The work area is NUL-terminated at the converted length, and a negative result counts as zero.
  int n = TCUcs2ToString(loc->codePage, text, 0, count, work);
  work[n < 0 ? 0 : n] = 0;
  int rc = TCSetLocaleTextInfoEx(loc, item, reinterpret_cast<const char*>(work), 0, n < 0 ? 0 : n, 0);
  TCMemFree(work);
  // On failure the copy is freed, so the stored UCS-2 text stays as it was, and lastError is
  // whatever the Ex or plain form set.
  if (!rc) {
    TCMemFree(units);
    return 0;
  }
  // The slot is the item's place in the list, for example 66 goes to sepCharU[3].
  if (IsSeparator(item)) {
    static const int kSeparators[5] = {59, 60, 61, 66, 67};
    for (int i = 0; i < 5; ++i)
      if (kSeparators[i] == item) loc->sepCharU[i] = text[0];
  } else if (x >= 0) {
    // The handle takes ownership of the new copy and frees the old one.
    TCMemFree(loc->textU[x]);
    loc->textU[x] = units;
    units = nullptr;
  }
  TCMemFree(units);
  return 1;
}

// Each element is one packed character. On a shift-sensitive page, values above 0xFF count as
// double-byte, and a shift byte goes in at each change of mode: 'A' followed by a wide character
// gives A, SO, then that character's bytes. The Ex form adds the closing shift-in, and kCharCount
// is cleared because the count has become bytes.
int TCSetLocaleTextInfoW(TCLocale* locale, int item, const uint32_t* text, int count, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return 0;
  if (count < 0) {
    count = 0;
    while (text[count]) ++count;
  }
  // An empty value succeeds before text is read, so a null pointer with count 0 is accepted.
  if (count == 0) {
    loc->lastError = 0;
    return 1;
  }
  const bool shiftPage = (loc->flags & TCLF_SHIFT) != 0;
  const TCObject* cp = loc->codePage;
  // Each character may take the widest width plus one shift byte, with one more byte to spare.
  size_t room = size_t(count) * size_t(TCCpMaxWidth(cp) + 1) + 1;
  auto* work = static_cast<uint8_t*>(TCMemAlloc(room));
  if (!work) return Fail(loc, TCE_NOMEM);
  int w = 0;
  bool shifted = false;
  for (int i = 0; i < count; ++i) {
    uint32_t c = text[i];
    if (shiftPage) {
      bool wide = c > 0xFF;
      if (wide != shifted) {
        work[w++] = wide ? TCCpSO(cp) : TCCpSI(cp);
        shifted = wide;
      }
    }
    w += TCUnpackChar(work + w, c);
  }
  int rc = shiftPage ? TCSetLocaleTextInfoEx(loc, item, reinterpret_cast<const char*>(work), 0, w, flags & ~kCharCount)
                     : TCSetLocaleTextInfo(loc, item, reinterpret_cast<const char*>(work), w, flags & ~kCharCount);
  TCMemFree(work);
  return rc;
}

}  // extern "C"
