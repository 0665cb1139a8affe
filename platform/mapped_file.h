// A whole file mapped read-only into memory, through Windows paths.
//
//   platform::MappedFile image;
//   if (image.Open("C:\\Varnix\\bin\\yoeagent.exe") == ERROR_SUCCESS)
//     Parse(image.data(), image.size());        // the bytes stay valid until Close
//
// Errors are Windows codes: 2 or 3 for a missing file or folder, 5 for a folder or a
// refused read, 8 when the mapping cannot be made. An empty file opens with size 0 and no
// bytes. Move-only; unmaps on destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/wintypes.h"

namespace platform {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  DWORD Open(std::string_view path);
  void Close();

  bool IsOpen() const { return m_open; }
  const uint8_t* data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  bool m_open = false;
};

}  // namespace platform
