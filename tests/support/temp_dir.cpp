/*
 * Makes a uniquely named folder under the system temporary folder and throws when it cannot.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>

namespace vxtest {

std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp fills in the six X's in place, so tmpl becomes the path that is returned.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder: " + tmpl);
  return tmpl;
}

}  // namespace vxtest
