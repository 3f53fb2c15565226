#pragma once
// The error output of the program lives in core (core/error_report.hpp);
// telemetry code names it here.
#include "core/error_report.hpp"

namespace vestrano::telemetry {

using ::vestrano::print_error_line;

}  // namespace vestrano::telemetry
