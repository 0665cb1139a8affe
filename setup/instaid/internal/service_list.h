// Every service of the local computer as handles the list owns (Windows 9x: the run-services
// list). There is no cap on their number.
#pragma once

#include <memory>
#include <vector>

#include "svcdesk/core/svchandle/service_handle.h"

namespace instaid {

using ServiceList = std::vector<std::unique_ptr<CServiceHandle>>;
// False when the services cannot be listed or there are none.
bool ListServices(ServiceList& list);

}  // namespace instaid
