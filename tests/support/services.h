// Clean-up for tests that start services: ends every service process of a computer root
// (and of the other computers laid out under it), by the ids the service manager recorded.
//
//   void TearDown() override { vxtest::KillServiceProcesses(m_root.path()); }
#pragma once

#include <filesystem>

namespace vxtest {

void KillServiceProcesses(const std::filesystem::path& root);

}  // namespace vxtest
