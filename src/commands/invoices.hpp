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
namespace vestrano::shell {
class AppHandle;
using AppHandlePtr = std::shared_ptr<AppHandle>;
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

// Once at the start, in the background: for every KSeF account of the
// signed-in owner, what the sends of the last run left unsettled (an upload
// without its answer, an invoice KSeF took without its outcome) is settled
// with KSeF. Nothing is uploaded.
void start_ksef_settle_at_startup(shell::AppHandlePtr app);
// The KSeF account and sending commands; registered by register_invoice_commands.
void register_ksef_commands(CommandRegistry& registry);

}  // namespace vestrano::commands
