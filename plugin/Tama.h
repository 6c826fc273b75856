#pragma once

#include "TamaExport.h"

namespace Tama {

// Registers the Tamaro card under source type code 3 and the Tamaro Davuvuri
// card under 4 in the host's source factory. The host calls it once the
// library is loaded; loading alone registers nothing.
TAMA_API void InitTamaDll();

} // namespace Tama
