// Holds a statement record in memory and prints its address ("0x..."), then waits for the
// seconds of its second argument (default 60) or its end. The record: its total length in
// bytes 2 and 3 (little-endian), the text from offset 8 (from 14 after a "!" at offset 8
// when the third argument is "mark"). The text is the first argument, or 130 characters
// without a newline.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Large enough that the default read of 8192 bytes stays inside it.
alignas(16) unsigned char g_record[16384];
}

int main(int argc, char** argv) {
  std::string text;
  if (argc > 1 && *argv[1]) {
    text = argv[1];
  } else {
    for (int i = 0; i < 130; ++i) text.push_back(char('A' + i % 26));
  }
  bool mark = argc > 3 && std::strcmp(argv[3], "mark") == 0;
  size_t offset = mark ? 14 : 8;
  if (mark) g_record[8] = '!';
  std::memcpy(g_record + offset, text.data(), std::min(text.size(), sizeof g_record - offset));
  size_t total = offset + text.size();
  g_record[2] = static_cast<unsigned char>(total & 0xFF);
  g_record[3] = static_cast<unsigned char>((total >> 8) & 0xFF);
  std::printf("%p\n", static_cast<void*>(g_record));
  std::fflush(stdout);
  sleep(unsigned(argc > 2 ? std::atoi(argv[2]) : 60));
  return 0;
}
