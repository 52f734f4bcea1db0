// The ribbon description handed to the host: the packed ribbon XML, with its
// Excel-only parts cut out for other hosts.
#pragma once

#include <cstdint>
#include <string>

namespace tagwell {

// The ribbon XML for a host kind (2 Excel, 1 Access, 0 none). For any host but
// Excel each Excel-only block is replaced by one closing-marker comment. An
// unloadable block gives "" after the configuration error has been reported.
std::u16string GetCustomUI(int32_t hostKind);

}  // namespace tagwell
