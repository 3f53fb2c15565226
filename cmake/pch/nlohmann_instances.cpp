// The one compiled copy of the JSON library's class templates that
// nlohmann_instances.hpp declares (linked into every target that uses the
// precompiled headers).
#include "nlohmann_instances.hpp"

VESTRANO_NLOHMANN_INSTANCES();
