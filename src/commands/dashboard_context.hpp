#pragma once
// The managed state of the dashboard commands: the task runtime (for their
// database jobs), the HTTP client and the NBP settings.
#include <memory>

#include "platforms/nbp/nbp_client.hpp"

namespace vestrano {
class Runtime;
}
namespace vestrano::http {
class HttpClient;
}

namespace vestrano::commands {

struct DashboardContext {
  Runtime& runtime;
  std::shared_ptr<http::HttpClient> http;
  nbp::NbpSettings nbp;
};

void register_dashboard_commands(class CommandRegistry& registry);

}  // namespace vestrano::commands
