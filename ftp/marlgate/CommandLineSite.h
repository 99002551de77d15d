#pragma once
// The one site that two or more command-line parameters describe. With N parameters:
// Description = parameter 1, SiteAddress = N-5, UserName = N-4, Password = N-3,
// DefaultDir = N-2, PassiveMode unless N-1 is exactly "False"; parameter N is not
// used. Parameter 0 is the program's path, a number below 0 gives an empty value.
// A password given this way is visible to other local users in the process list.
#include "ftp/marlgate/SiteRecord.h"

#include <string>
#include <vector>

namespace qm::marlgate {

inline constexpr std::size_t kCommandLineSiteParameters = 2;

// `arguments` holds the program's path first, then the parameters.
bool HasCommandLineSite(const std::vector<std::string>& arguments);
TMyData CommandLineSite(const std::vector<std::string>& arguments);

} // namespace qm::marlgate
