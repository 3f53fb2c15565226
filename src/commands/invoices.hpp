#pragma once
// The invoices area's commands (drafts, the invoices page, totals and
// preview, the offline issue, order invoices and numbering, sellers) and
// their managed state.
#include <memory>
#include <string>

#include "commands/dispatcher.hpp"
#include "platforms/nbp/nbp_client.hpp"

namespace vestrano {
class Runtime;
class AsyncMutex;
}
namespace vestrano::http {
class HttpClient;
}

namespace vestrano::commands {

struct InvoicesContext {
  Runtime& runtime;
  std::shared_ptr<http::HttpClient> http;
  nbp::NbpSettings nbp;
  std::string qr_base;  // the KSeF verification links' base
  // The process-wide lock of order invoices: one issue at a time.
  std::shared_ptr<AsyncMutex> order_invoice_lock;
};

void register_invoice_commands(CommandRegistry& registry);
// The KSeF account and sending commands; registered by register_invoice_commands.
void register_ksef_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
