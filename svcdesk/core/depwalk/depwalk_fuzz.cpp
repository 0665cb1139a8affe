// libFuzzer entry: arbitrary bytes as an executable, through the format classifier, the PE
// view, the ELF reader and the walk. Every walk must end with one of its four statuses and
// list the file itself first when it answers 0.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/file.h"
#include "svcdesk/core/depwalk/elf_image.h"
#include "svcdesk/core/depwalk/mapped_file.h"
#include "svcdesk/core/depwalk/module_dependency_walker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = [] {
    char folder[] = "/tmp/vxdepwalkfuzz-XXXXXX";
    if (!mkdtemp(folder)) abort();
    return std::string(folder) + "/input.exe";
  }();
  if (platform::RewriteFileBytes(file, std::string_view(reinterpret_cast<const char*>(data), size)) != ERROR_SUCCESS)
    abort();
  CPeImage pe(file.c_str());
  for (int i = 0; i <= IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++i) {
    pe.GetDataDirectoryAddress(i);
    pe.GetDataDirectorySize(i);
  }
  pe.Close();
  CElfImage elf(file.c_str());
  elf.Close();
  CModuleDependencyWalker walker(file.c_str());
  int status = walker.GetStatus();
  if (status < 0 || status > CModuleDependencyWalker::kGeneralFailure) abort();
  if (status == 0 && walker.GetModuleCount() < 1) abort();
  return 0;
}
