/*
 * Builds the platform clients for returns actions, replays a return's stored operations as events,
 * and marks failures that came before anything changed at the platform. The mark is an ordinary
 * context layer with a fixed text, put around the error by the step that failed. The other error
 * helpers find it by kind and text, to test for it, to read past it or to rebuild the error
 * without it.
 */
#include "orchestrators/returns/return_actions.hpp"

#include <fmt/format.h>

#include "core/error_report.hpp"
#include "core/json/json.hpp"
#include "db/helpers/command_queries.hpp"
#include "net/http_client.hpp"
#include "records/event_names.hpp"
#include "server/carrier_settings.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::orchestrators::returns {

namespace {
// Compared as well as shown: marking, testing and stripping all rely on this text, so a context
// added elsewhere with the same words would count as the mark.
constexpr std::string_view kBeforeChange = "przed zmianą na platformie";
}

ReturnsPlatformClients default_returns_platform_clients(server::VendorContext& vendor) {
  ReturnsPlatformClients clients;
  // Holds vendor by reference, as the next client does, so the vendor context must outlive these
  // clients and their running calls.
  clients.allegro = [&vendor](std::int64_t account_id) {
    return platforms::new_default_allegro_api_client(vendor, account_id);
  };
  clients.inpost_merchant =
      [&vendor](std::int64_t account_id) -> Task<Result<inpost_merchant::InpostMerchantOrganizationContext>> {
    auto settings = server::carrier_settings_from_env();
    // Settings are read on each call, so a failure here fails that call before the organization is
    // resolved, not the building of the clients.
    if (!settings) co_return fail(std::move(settings.error()));
    auto api = http::shared_platform_client();
    std::string origin = settings->inpost_merchant_url;
    auto resolve = inpost_merchant::resolve_inpost_merchant_organization(vendor, account_id, std::move(api),
                                                                         std::move(origin));
    co_return co_await std::move(resolve);
  };
  return clients;
}

std::string_view return_operation_event_name(records::ReturnOperationState state) {
  switch (state) {
    case records::ReturnOperationState::Pending:
      return records::event_names::kReturnsOperationProgress;
    case records::ReturnOperationState::Done:
      return records::event_names::kReturnsOperationEnd;
    case records::ReturnOperationState::Failed:
      return records::event_names::kReturnsOperationError;
  }
  return records::event_names::kReturnsOperationProgress;
}

Task<Status> replay_return_operation_events(const ReturnsActionJob& job, std::int64_t return_id) {
  if (!job.emit) co_return Status{};
  auto replay = [db = job.db, owner = job.owner, return_id, emit = job.emit]() -> Status {
    Status converted;
    auto done = db::replay_return_operations(
        db, owner, return_id, [&](const std::string& id, const db::ReturnOperationRow& row) {
          auto kind = json::enum_from_text<records::ReturnOperationKind>(row.kind);
          auto state = json::enum_from_text<records::ReturnOperationState>(row.state);
          if (!kind || !state) {
            // Only the first unreadable row is kept as the failure. That row emits nothing, but
            // rows after it still do, so a failed replay may have sent events.
            if (converted) converted = fail(AppError::fixed("nieznany rodzaj lub stan operacji zwrotu"));
            return;
          }
          const records::ReturnOperationEvent data{id, row.operation_id, *kind, *state, row.created_at, row.error};
          emit(return_operation_event_name(*state), data);
        });
    // A database failure wins over an unreadable row.
    if (!done) return done;
    return converted;
  };
  co_return co_await run_blocking(job.runtime->blocking(), std::move(replay));
}

AppError before_platform_change(AppError error) {
  return std::move(error).context(std::string(kBeforeChange), TextOrigin::Fixed);
}

bool is_before_platform_change(const AppError& error) {
  for (const auto& layer : error.layers())
    if (layer.kind == ErrorKind::Context && layer.text == kBeforeChange) return true;
  return false;
}

AppError without_before_change(const AppError& error) {
  std::vector<ErrorLayer> kept;
  for (const auto& layer : error.layers())
    if (!(layer.kind == ErrorKind::Context && layer.text == kBeforeChange)) kept.push_back(layer);
  // Built again from its head: the head, its causes beneath, the contexts
  // above it from the innermost out.
  std::size_t head = 0;
  while (head < kept.size() && kept[head].kind == ErrorKind::Context) ++head;
  // Only contexts are left, so there is no head to rebuild from and the error goes back as it
  // came.
  if (head == kept.size()) return error;
  const auto& h = kept[head];
  AppError out = h.kind != ErrorKind::Message        ? AppError::failure(h.kind, h.text, h.code)
                 : h.origin == TextOrigin::Built ? AppError::message(h.text)
                                                 : AppError::fixed(h.text);
  // Layers run from the outermost in. For [A, mark, M, C], kept is [A, M, C] and head is 1: M
  // starts the new error, C goes beneath it and A around it.
  for (std::size_t i = head + 1; i < kept.size(); ++i) out.caused_by(kept[i].kind, kept[i].text, kept[i].code);
  // Runs backwards because each added context wraps those before it.
  for (std::size_t i = head; i-- > 0;) out.context(kept[i].text, kept[i].origin);
  return out;
}

std::string platform_failure_text(const AppError& error) {
  // Takes the outermost layer other than the mark, so a context around the failure is returned
  // before the message beneath it.
  for (const auto& layer : error.layers())
    if (!(layer.kind == ErrorKind::Context && layer.text == kBeforeChange)) return layer.text;
  return {};
}

void print_returns_line(std::string_view tag, std::string_view text) {
  print_error_line(fmt::format("[returns] {}: {}", tag, text));
}

}  // namespace vestrano::orchestrators::returns
