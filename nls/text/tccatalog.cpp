// Message catalogs: finding a catalog through the search list, messages in the caller's code
// page, closing.
#include <string>

#include "nls/text/internal/tccatalog.h"
#include "nls/text/internal/tctext.h"
#include "platform/path.h"

namespace {

constexpr int kPathSize = 256;
constexpr int kEnvSize = 512;
constexpr int kAbbreviationSize = 32;
constexpr int kLanguageAbbreviation = 3;
constexpr int kTerritoryAbbreviation = 7;

// One path of the search list being built; a path that outgrows its buffer is given up.
struct PathBuilder {
  char path[kPathSize];
  int length = 0;
  bool overflow = false;
  void Reset() {
    length = 0;
    overflow = false;
  }
  // Room for n more bytes and a closing shift-in and NUL.
  bool Fits(int n) {
    // Two bytes beyond n are reserved for the termination TryOpen adds; once overflow is set it
    // stays set until Reset, so every later Text and Fits call refuses. Example: with length 250,
    // n = 4 fits (250 + 4 + 2 = 256), while n = 5 marks the path overflowed.
    if (length + n + 2 > kPathSize) overflow = true;
    return !overflow;
  }
  void Text(TCLocale* loc, const char* text) {
    int n = tctext::Strlen(text);
    if (!Fits(n)) return;
    length += TCStrcpyEx(loc, path + length, 0, kPathSize - length, text, 0, n, 0);
  }
};

TCFile* TryOpen(TCLocale* loc, PathBuilder& b) {
  // An empty path, from a leading ';' or two in a row, and an overflowed path are never tried.
  if (b.overflow || b.length == 0) return nullptr;
  // The termination goes in at path + length in the locale's code page, which is why Fits keeps
  // two bytes free.
  TCTerminateStringEx(loc, b.path + b.length, 0, 8);
  DWORD err = 0;
  std::string native = platform::ResolvePath(b.path, &err).string();
  // A path that fails to resolve, or resolves to nothing, is skipped and the search goes on with
  // the next entry.
  if (err || native.empty()) return nullptr;
  int rc;
  return TCOpenFile(native.c_str(), 0, 0, &rc);
}

// Walks the list in the pass locale's code page and opens the first path that exists.
TCFile* SearchPass(TCLocale* loc, const char* list, const char* name) {
  // Both abbreviations start empty and are emptied again when the query fails, so %l and %t then
  // expand to nothing.
  char language[kAbbreviationSize] = "", territory[kAbbreviationSize] = "";
  if (TCGetLocaleTextInfoEx(loc, kLanguageAbbreviation, language, 0, kAbbreviationSize, 0) < 0) language[0] = 0;
  if (TCGetLocaleTextInfoEx(loc, kTerritoryAbbreviation, territory, 0, kAbbreviationSize, 0) < 0) territory[0] = 0;
  PathBuilder b;
  // state carries the shift state from character to character: TCGetCharEx reads the character at
  // p under it, and TCNextCharEx advances p and updates it.
  TCState state = 0;
  for (const char* p = list; *p;) {
    uint32_t c = TCGetCharEx(loc, p, state, 0);
    p = TCNextCharEx(loc, p, state, &state, 0);
    // SearchList closes every entry with ';', so the last path is tried here too.
    if (c == ';') {
      if (TCFile* f = TryOpen(loc, b)) return f;
      b.Reset();
      continue;
    }
    // A '%' at the very end of the list is not an escape; it falls through and is written as an
    // ordinary character below.
    if (c == '%' && *p) {
      uint32_t d = TCGetCharEx(loc, p, state, 0);
      const char* after = TCNextCharEx(loc, p, state, &state, 0);
      switch (d) {
        case '%': b.Text(loc, "%"); p = after; continue;
        case 'l': b.Text(loc, language); p = after; continue;
        case 't': b.Text(loc, territory); p = after; continue;
        // With language "xx", territory "YY" and name "m.cat", the entry "%L/%N" becomes
        // "xx_YY/m.cat".
        case 'L':
          b.Text(loc, language);
          b.Text(loc, "_");
          b.Text(loc, territory);
          p = after;
          continue;
        case 'N': b.Text(loc, name); p = after; continue;
        // For example "%q" stays "%q".
        default:  // kept as it stands, the next character taken literally
          b.Text(loc, "%");
          if (b.Fits(TCByteLengthW(loc, d) + 1)) b.length += TCPutCharEx(loc, b.path + b.length, 0, d, 0);
          p = after;
          continue;
      }
    }
    if (b.Fits(TCByteLengthW(loc, c) + 1)) b.length += TCPutCharEx(loc, b.path + b.length, 0, c, 0);
  }
  return nullptr;
}

// The caller's list, then the entries of TC_NLSPATH that lie within its 511 bytes, then the name.
char* SearchList(const char* searchList, const char* name) {
  char small[kEnvSize];
  char* env = small;
  // Values larger than the stack buffer are read again into a heap block of the reported size; if
  // that second read returns a different size, the value counts as empty. A result of 0 also
  // leaves it empty.
  int need = TCGetEnv("TC_NLSPATH", small, kEnvSize);
  if (need > kEnvSize) {
    env = static_cast<char*>(TCMemAlloc(size_t(need)));
    if (!env) return nullptr;
    if (TCGetEnv("TC_NLSPATH", env, need) != need) env[0] = 0;
  } else if (need == 0) {
    small[0] = 0;
  }
  // An entry of the value cut by the 511-byte limit is left out whole.
  int kept = tctext::Strlen(env);
  // Example: with a 600-byte value, kept becomes 511; if byte 511 is not ';', the entry cut by the
  // limit is dropped by backing up past the last ';'. If it is ';', all 511 bytes end on an entry
  // boundary and are kept.
  if (kept > kEnvSize - 1) {
    kept = kEnvSize - 1;
    if (env[kept] != ';')
      while (kept > 0 && env[kept - 1] != ';') --kept;
  }
  const int listLength = searchList ? tctext::Strlen(searchList) : 0;
  const int nameLength = tctext::Strlen(name);
  // Room for the three pieces, a ';' after each, and the NUL.
  auto* all = static_cast<char*>(TCMemAlloc(size_t(listLength + kept + nameLength + 4)));
  if (all) {
    int at = 0;
    auto add = [&](const char* s, int n) {
      // An empty piece adds no ';', so it never makes an empty path.
      if (n == 0) return;
      std::memcpy(all + at, s, size_t(n));
      at += n;
      all[at++] = ';';
    };
    add(searchList, listLength);
    add(env, kept);
    add(name, nameLength);
    all[at] = 0;
  }
  if (env != small) TCMemFree(env);
  // The caller owns the list and frees it with TCMemFree; it is null only when the combined
  // allocation failed.
  return all;
}

// The list and the name in UCS-2 or packed characters, converted to the locale's code page
// into buffers of four bytes a character and one.
template <typename T, typename ToBytes>
TCCatalog* OpenCatalogAs(TCLocale* loc, const T* searchList, const T* name, uint32_t options, ToBytes toBytes) {
  auto length = [](const T* s) {
    int n = 0;
    while (s && s[n]) ++n;
    return n;
  };
  // A null string has length 0, so its buffer still gets one byte.
  const int ls = length(searchList) * 4 + 1, ln = length(name) * 4 + 1;
  auto* l = static_cast<char*>(TCMemAlloc(size_t(ls)));
  auto* n = static_cast<char*>(TCMemAlloc(size_t(ln)));
  TCCatalog* cat = nullptr;
  if (!l || !n) {
    loc->lastError = TCE_NOMEM;
  } else if ((searchList && toBytes(loc, l, ls, searchList) < 0) || (name && toBytes(loc, n, ln, name) < 0)) {
    loc->lastError = TCE_CATALOG;
  } else {
    cat = TCOpenCatalog(loc, searchList ? l : nullptr, name ? n : nullptr, options);
  }
  TCMemFree(l);
  TCMemFree(n);
  return cat;
}

// A message into UCS-2 or packed characters: the default text and the result go through the
// caller's code page.
template <typename T, typename ToBytes, typename FromBytes>
int GetMessageAs(TCCatalog* catalog, int setNumber, int messageNumber, T* output, int outputCount,
                 const T* defaultText, ToBytes toBytes, FromBytes fromBytes) {
  if (outputCount < 1) return 0;
  TCLocale* loc = catalog->locale;
  // The sizes are computed in 64 bits so that a huge count is caught here rather than wrapping; a
  // size over INT32_MAX is reported as TCE_NOMEM with TCE_NOMESSAGE returned.
  const int64_t size = int64_t(outputCount) * 4 + 1;
  int defaultLength = 0;
  while (defaultText && defaultText[defaultLength]) ++defaultLength;
  const int64_t defaultSize = int64_t(defaultLength) * 4 + 1;
  if (size > INT32_MAX || defaultSize > INT32_MAX) {
    loc->lastError = TCE_NOMEM;
    return TCE_NOMESSAGE;
  }
  auto* bytes = static_cast<char*>(TCMemAlloc(size_t(size)));
  char* def = defaultText ? static_cast<char*>(TCMemAlloc(size_t(defaultSize))) : nullptr;
  int rc = TCE_NOMESSAGE;
  if (!bytes || (defaultText && !def)) {
    loc->lastError = TCE_NOMEM;
  } else if (!def || toBytes(loc, def, int(defaultSize), defaultText) >= 0) {
    rc = TCGetMessage(catalog, setNumber, messageNumber, bytes, int(size), def);
    // The lookup's error is saved before the conversion back and restored afterwards, so the
    // caller sees it.
    const int keep = loc->lastError;
    int n = fromBytes(loc, output, outputCount, bytes);
    // The output is terminated after the converted units, and the last slot always, so even a full
    // or failed conversion ends in 0.
    if (n >= 0 && n < outputCount) output[n] = 0;
    output[outputCount - 1] = 0;
    loc->lastError = keep;
  }
  TCMemFree(bytes);
  TCMemFree(def);
  return rc;
}

}  // namespace

extern "C" {

TCCatalog* TCOpenCatalog(TCLocale* locale, const char* searchList, const char* name, uint32_t options) {
  TCLocale* loc = TCResolve(locale);
  // Any bit outside TC_CATALOG_WHOLE is rejected. TC_CATALOG_ONE_PASS lies inside it, so both
  // option values are accepted, and lastError is cleared only after this check.
  if (options & ~TC_CATALOG_WHOLE) {
    loc->lastError = TCE_BADARG;
    return nullptr;
  }
  loc->lastError = 0;
  if (!name || !*name) {
    loc->lastError = TCE_BADARG;
    return nullptr;
  }
  char* list = SearchList(searchList, name);
  if (!list) {
    loc->lastError = TCE_NOMEM;
    return nullptr;
  }
  TCFile* file = SearchPass(loc, list, name);
  // The second pass runs unless every TC_CATALOG_ONE_PASS bit is set. TC_CATALOG_WHOLE contains
  // all of them, so a whole load also searches only once.
  if (!file && (options & TC_CATALOG_ONE_PASS) != TC_CATALOG_ONE_PASS) {
    int rc;
    // The fallback locale walks the same list in its own code page with its own abbreviations, and
    // is released right after.
    if (TCLocale* fallback = TCGetLocale("", 4, &rc)) {
      file = SearchPass(fallback, list, name);
      TCReleaseLocale(fallback, 0);
    }
  }
  TCMemFree(list);
  if (!file) {
    loc->lastError = TCE_CATALOG;
    return nullptr;
  }
  // TCLoadCatalog takes the open file; by its declaration it closes the file again if the load
  // fails.
  return TCLoadCatalog(file, loc, options);
}

TCCatalog* TCOpenCatalogU(TCLocale* locale, const char16_t* searchList, const char16_t* name, uint32_t options) {
  return OpenCatalogAs(TCResolve(locale), searchList, name, options, [](TCLocale* loc, char* out, int size, const char16_t* in) {
    return TCUnicodeToStringEx(loc, out, 0, size, in, -1, 8);
  });
}

TCCatalog* TCOpenCatalogW(TCLocale* locale, const uint32_t* searchList, const uint32_t* name, uint32_t options) {
  return OpenCatalogAs(TCResolve(locale), searchList, name, options, [](TCLocale* loc, char* out, int size, const uint32_t* in) {
    return TCWideToMbEx(loc, out, 0, size, in, -1, 0);
  });
}

int TCGetMessage(TCCatalog* catalog, int setNumber, int messageNumber, char* output, int outputSize,
                 const char* defaultText) {
  if (outputSize < 1) return 0;
  TCLocale* loc = catalog->locale;
  loc->lastError = 0;
  const TCCatalogSetMem* set = nullptr;
  TCCatalogSet record;
  const char* text = nullptr;
  int owned = 0;
  // Set and message numbers start at 1; a zero or negative number goes straight to the default
  // text.
  if (setNumber > 0 && messageNumber > 0 && TCFindSet(catalog, uint32_t(setNumber), &set, &record))
    text = TCFindSetMessage(catalog, set, &record, uint32_t(messageNumber), &owned);
  if (text) {
    // The text is converted from the catalog's own locale into the caller's; a text the lookup
    // allocated is freed afterwards.
    TCConvertStringEx(loc, output, 0, outputSize, catalog->catalogLocale, text, 0, -1, 8);
    if (owned) TCMemFree(const_cast<char*>(text));
    return 0;
  }
  // A missing message with a default text still returns 0, but lastError keeps the lookup's
  // failure.
  const int failure = loc->lastError;
  if (defaultText) {
    // Cut at a whole character and always terminated.
    int n = TCStrcpyEx(loc, output, 0, outputSize - 1, defaultText, 0, -1, 0);
    // At most outputSize - 1 bytes are copied, so there is always room for the NUL; a copy of 0 or
    // fewer bytes leaves an empty string.
    if (n <= 0 || output[n - 1] != 0) output[n < 0 ? 0 : n] = 0;
    loc->lastError = failure;
    return 0;
  }
  // With neither a message nor a default text, the output is emptied and TCE_NOMESSAGE is both
  // returned and left in lastError.
  output[0] = 0;
  loc->lastError = TCE_NOMESSAGE;
  return TCE_NOMESSAGE;
}

int TCGetMessageU(TCCatalog* catalog, int setNumber, int messageNumber, char16_t* output, int outputCount,
                  const char16_t* defaultText) {
  return GetMessageAs(
      catalog, setNumber, messageNumber, output, outputCount, defaultText,
      [](TCLocale* loc, char* out, int size, const char16_t* in) { return TCUnicodeToStringEx(loc, out, 0, size, in, -1, 8); },
      [](TCLocale* loc, char16_t* out, int count, const char* in) { return TCStringToUnicodeEx(out, count, loc, in, 0, -1, 0); });
}

int TCGetMessageW(TCCatalog* catalog, int setNumber, int messageNumber, uint32_t* output, int outputCount,
                  const uint32_t* defaultText) {
  return GetMessageAs(
      catalog, setNumber, messageNumber, output, outputCount, defaultText,
      [](TCLocale* loc, char* out, int size, const uint32_t* in) { return TCWideToMbEx(loc, out, 0, size, in, -1, 0); },
      [](TCLocale* loc, uint32_t* out, int count, const char* in) { return TCMbToWideEx(loc, out, count, in, 0, -1, 0); });
}

int TCCloseCatalog(TCCatalog* catalog) {
  // A null handle is reported only by the return value, since there is no locale to record it on.
  if (!catalog) return TCE_CATALOG_NOHANDLE;
  // The set copies are freed first, then the file view, the header's locale, the file, and last
  // the handle itself.
  TCFreeCatalogSets(catalog);
  if (catalog->view) TCUnloadFile(catalog->view);
  if (catalog->catalogLocale) TCReleaseLocale(catalog->catalogLocale, 0);
  if (catalog->file) TCCloseFile(catalog->file, 0);
  TCMemFree(catalog);
  return 0;
}

}  // extern "C"
