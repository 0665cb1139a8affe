// ylgmkcat: compiles a message source into a catalog file of the locale library.
//
//   ylgmkcat --locale Japanese --charset CP932 [--byte-order big|little] [--unsorted] -o out.cat in.msg
//
// Texts are converted from UTF-8 into the code page of the catalog's locale (named to iconv by
// --charset). --unsorted writes the sets and every message index in descending order, which only
// the on-demand reader follows.
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "nls/tools/mkcat/catsource.h"
#include "platform/file.h"

namespace {

// Identifies the catalog file; the writer stores it in the chosen byte order.
constexpr uint32_t kMagic = 0x476CF463u;
constexpr uint32_t kVersion = 0x10000000u;
// The header ends where the locale name field ends: 20 + 132 = 152. Only offsets 0 to 20 of each
// 28-byte set record are filled, so its last four bytes stay zero.
constexpr size_t kHeader = 152, kSet = 28, kMessage = 12, kLocaleName = 132;

int Usage() {
  std::fprintf(stderr,
               "usage: ylgmkcat --locale NAME --charset ICONV [--byte-order big|little] [--unsorted] -o OUT SOURCE\n");
  return 2;
}

// Resets the shift state first, so no state is left over from the previous message. The second
// iconv call with null input flushes any closing shift sequence. The output is trimmed by the room
// left: for a 5-byte input the buffer is 36 bytes, and if 26 remain, 10 are kept. Text that cannot
// be converted, or that overruns the buffer, makes it return false.
bool Convert(iconv_t cd, const std::string& in, std::string* out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out->assign(in.size() * 4 + 16, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out->data();
  size_t ol = out->size();
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || iconv(cd, nullptr, nullptr, &op, &ol) == size_t(-1)) return false;
  out->resize(out->size() - ol);
  return true;
}

// Put32 only overwrites bytes that already exist, so at + 4 must not pass bytes.size(). 0x11223344
// is stored as 11 22 33 44 when big and as 44 33 22 11 otherwise.
struct Writer {
  bool big;
  std::string bytes;
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(big ? v >> (24 - 8 * i) : v >> (8 * i));
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string locale = "English", charset = "CP1252", output, source;
  bool big = false, unsorted = false;
  {
    uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    big = first == 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A flag given last gets an empty value. An empty -o fails the check below, and an empty
    // --byte-order goes to Usage.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--locale") {
      locale = value();
    } else if (a == "--charset") {
      charset = value();
    } else if (a == "--byte-order") {
      std::string v = value();
      if (v != "big" && v != "little") return Usage();
      big = v == "big";
    } else if (a == "--unsorted") {
      unsorted = true;
    } else if (a == "-o") {
      output = value();
    } else if (source.empty() && !a.empty() && a[0] != '-') {
      source = a;
    } else {
      return Usage();
    }
  }
  // A name shorter than 132 bytes keeps at least one zero byte after it in the zero-filled field,
  // which ends the name.
  if (output.empty() || source.empty() || locale.size() >= kLocaleName) return Usage();
  std::string text;
  if (platform::ReadFileBytes(source, text) != ERROR_SUCCESS) {
    std::fprintf(stderr, "ylgmkcat: cannot read %s\n", source.c_str());
    return 1;
  }
  mkcat::Catalog catalog;
  std::string error;
  if (!mkcat::ParseSource(text, &catalog, &error)) {
    std::fprintf(stderr, "ylgmkcat: %s: %s\n", source.c_str(), error.c_str());
    return 1;
  }
  // Sets with no messages are dropped, so no record is written with a count of zero.
  for (auto it = catalog.begin(); it != catalog.end();) it = it->second.empty() ? catalog.erase(it) : std::next(it);
  if (catalog.empty()) {
    std::fprintf(stderr, "ylgmkcat: %s holds no messages\n", source.c_str());
    return 1;
  }
  iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
  if (cd == iconv_t(-1)) {
    std::fprintf(stderr, "ylgmkcat: iconv knows no %s\n", charset.c_str());
    return 1;
  }
  struct Set {
    uint32_t number;
    std::vector<std::pair<uint32_t, std::string>> messages;
  };
  std::vector<Set> sets;
  for (auto& [number, messages] : catalog) {
    Set s{number, {}};
    for (auto& [m, utf8] : messages) {
      std::string converted;
      if (!Convert(cd, utf8, &converted)) {
        std::fprintf(stderr, "ylgmkcat: set %u message %u has no form in %s\n", number, m, charset.c_str());
        return 1;
      }
      s.messages.push_back({m, converted});
    }
    if (unsorted) std::reverse(s.messages.begin(), s.messages.end());
    sets.push_back(std::move(s));
  }
  iconv_close(cd);
  if (unsorted) std::reverse(sets.begin(), sets.end());

  // The header and every set record are reserved up front, so record offsets stay fixed while
  // indexes and texts are appended behind them.
  Writer w{big, std::string(kHeader + kSet * sets.size(), '\0')};
  w.Put32(0, kMagic);
  w.Put32(4, kVersion);
  w.Put32(8, big ? 1 : 2);
  w.Put32(12, uint32_t(sets.size()));
  w.Put32(16, uint32_t(kHeader));
  std::memcpy(&w.bytes[20], locale.c_str(), locale.size());
  for (size_t i = 0; i < sets.size(); ++i) {
    const size_t record = kHeader + kSet * i;
    const Set& s = sets[i];
    // Each index entry holds the message number, the text length without its terminator, and the
    // offset from the start of this set's text area. For "ab" then "c", the offsets are 0 and 3
    // and the area is 5 bytes long.
    const size_t index = w.bytes.size();
    w.bytes.append(kMessage * s.messages.size(), '\0');
    const size_t texts = w.bytes.size();
    for (size_t k = 0; k < s.messages.size(); ++k) {
      const auto& [m, t] = s.messages[k];
      w.Put32(index + kMessage * k, m);
      w.Put32(index + kMessage * k + 4, uint32_t(t.size()));
      w.Put32(index + kMessage * k + 8, uint32_t(w.bytes.size() - texts));
      w.bytes += t;
      w.bytes += '\0';
    }
    // The record is filled after the loop because its final field needs the size of the texts just
    // appended.
    w.Put32(record, s.number);
    // Holds the offset of the next record, or 0 for the last set.
    w.Put32(record + 4, i + 1 < sets.size() ? uint32_t(record + kSet) : 0);
    w.Put32(record + 8, uint32_t(s.messages.size()));
    w.Put32(record + 12, uint32_t(index));
    w.Put32(record + 16, uint32_t(texts));
    w.Put32(record + 20, uint32_t(w.bytes.size() - texts));
  }
  if (platform::RewriteFileBytes(output, w.bytes) != ERROR_SUCCESS) {
    std::fprintf(stderr, "ylgmkcat: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
