// The seller's disconnect of an integration and the local clean-up after
// it, kept until each step is done.
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/integrations/connect_flow.hpp"
#include "server/services.hpp"

namespace vestrano::server {

namespace {

bool is_local_timeout(const AppError& error) { return error.text() == err::local_timeout; }

// The step is done: the kept clean-up forgets it. A failure leaves the step
// kept, and a later refresh repeats it, which changes nothing more.
boost::asio::awaitable<void> settle_step(VendorContext& ctx, const PendingDisconnectCleanup& cleanup,
                                         DisconnectStep step) {
  auto settled = co_await ctx.store->settle_disconnect_cleanup(cleanup.owner, cleanup.integration_id, step);
  if (!settled)
    report_error_line("integrations", fmt::format("porządki po rozłączeniu integracji {}: {}", cleanup.integration_id,
                                                  settled.error().full_text()));
}

// One attempt at the local clean-up; what is still to do is returned, and
// stays kept in the database. `timed_out` tells that the removal of the
// offers outlived its wait (then nothing of it holds and its step stays kept).
boost::asio::awaitable<PendingDisconnectCleanup> run_disconnect_cleanup(VendorContext& ctx,
                                                                        PendingDisconnectCleanup cleanup,
                                                                        const OfferRemoval& removal,
                                                                        std::optional<AppError>* timed_out = nullptr) {
  if (cleanup.mark_rows) {
    auto marked = co_await ctx.store->mark_integration_disconnected(cleanup.owner, cleanup.integration_id);
    if (marked) {
      cleanup.mark_rows = false;
      co_await settle_step(ctx, cleanup, DisconnectStep::MarkRows);
    } else {
      report_error_line("integrations", fmt::format("integracja {} rozłączona na serwerze, konta lokalne nie zostały "
                                                    "oznaczone ({}); zostanie to dokończone przy odświeżeniu integracji",
                                                    cleanup.integration_id, marked.error().full_text()));
    }
  }
  if (cleanup.remove_offers) {
    if (!removal) {
      report_error_line("integrations", fmt::format("integracja {} rozłączona na serwerze, usuwanie jej ofert jest "
                                                    "jeszcze niedostępne; zostanie dokończone później",
                                                    cleanup.integration_id));
    } else {
      auto removed = co_await removal(cleanup.owner, cleanup.integration_id);
      if (removed) {
        cleanup.remove_offers = false;
        co_await settle_step(ctx, cleanup, DisconnectStep::RemoveOffers);
      } else if (is_local_timeout(removed.error()) && timed_out) {
        *timed_out = removed.error();
      } else {
        report_error_line("integrations", fmt::format("integracja {} rozłączona na serwerze, jej oferty nie zostały "
                                                      "usunięte ({}); zostanie to dokończone przy odświeżeniu integracji",
                                                      cleanup.integration_id, removed.error().full_text()));
      }
    }
  }
  co_return cleanup;
}

}  // namespace

ServiceTask<DisconnectOutcome> disconnect_integration(VendorContext& ctx, std::int64_t integration_id,
                                                      bool remove_offers, const OfferRemoval& removal) {
  auto owner = co_await ctx.store->read_session_owner_id();
  if (!owner) co_return fail(owner.error());
  if (!*owner) co_return fail(err::code_error(err::server_unauthorized));
  // A second press, or a list's removal of the same integration on its way,
  // is waited for: the disconnect is sent only when what went before did not
  // take the integration off.
  bool gone = false;
  auto claim = co_await integration_flow::claim_removal(ctx, **owner, integration_id, gone);
  if (!claim) co_return fail(claim.error());
  if (!gone) {
    ServerRequest request{"POST", fmt::format("/integrations/{}/disconnect", integration_id),
                          nlohmann::ordered_json::object()};
    auto sent = co_await send_server_request_expect_success(ctx, std::move(request));
    if (!sent) co_return fail(sent.error());
  }
  // From here on the integration is gone on the server: a local step that
  // fails must not tell the seller that the platform is still connected. The
  // clean-up is kept before its steps run, so that a failure or a restart
  // halfway leaves it to the next refresh of the integrations list.
  PendingDisconnectCleanup cleanup{**owner, integration_id, true, remove_offers};
  if (auto kept = co_await ctx.store->keep_disconnect_cleanup(cleanup); !kept)
    report_error_line("integrations", fmt::format("porządki po rozłączeniu integracji {} nie zostały zapisane: {}",
                                                  integration_id, kept.error().full_text()));
  std::optional<AppError> timed_out;
  auto left = co_await run_disconnect_cleanup(ctx, cleanup, removal, &timed_out);
  // A removal that outlived its wait is rolled back and its step stays kept
  // for the next refresh; the seller is told that it did not finish in time.
  if (timed_out) co_return fail(std::move(*timed_out));
  if (!left.mark_rows && !left.remove_offers) co_return DisconnectOutcome{};
  co_return DisconnectOutcome{.cleanup_pending = true};
}

boost::asio::awaitable<void> finish_pending_disconnect_cleanups(VendorContext& ctx, std::int32_t owner) {
  auto kept = co_await ctx.store->load_disconnect_cleanups(owner);
  if (!kept) {
    report_error_line("integrations", "porządki po rozłączeniu integracji: " + kept.error().full_text());
    co_return;
  }
  for (const auto& cleanup : *kept) {
    // Until the offers area wires the removal there is nothing to try again
    // (and nothing new to report at every refresh).
    if (!cleanup.mark_rows && !ctx.offer_removal) continue;
    (void)co_await run_disconnect_cleanup(ctx, cleanup, ctx.offer_removal);  // what fails stays kept
  }
}

}  // namespace vestrano::server
