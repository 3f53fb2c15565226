// The seller's disconnect of an integration and the local clean-up after
// it, kept until each step is done. The disconnect is kept before it leaves
// and sent once; a failed one is settled by the vendor's list, and one whose
// end no list told yet waits, unconfirmed, for the next list.
#include <algorithm>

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

// A disconnect whose end no list told yet, settled by a list read now: one
// on its way meanwhile is left to its press. Gone at the vendor: its
// clean-up, confirmed, is returned to run; still listed: the disconnect did
// not happen, and its clean-up is forgotten; the list unreadable: it stays.
boost::asio::awaitable<std::optional<PendingDisconnectCleanup>> confirm_disconnect(VendorContext& ctx,
                                                                                 PendingDisconnectCleanup cleanup) {
  auto claim = ctx.removals->try_claim(cleanup.owner, cleanup.integration_id);
  if (!claim.owns()) co_return std::nullopt;
  // A press that ended while the clean-ups were read may have settled it.
  auto still = co_await ctx.store->load_disconnect_cleanups(cleanup.owner);
  if (!still) co_return std::nullopt;  // told by the store; the next list tries again
  auto now = std::find_if(still->begin(), still->end(), [&](const PendingDisconnectCleanup& c) {
    return c.integration_id == cleanup.integration_id;
  });
  if (now == still->end()) co_return std::nullopt;
  if (!now->unconfirmed) co_return *now;
  // Read after the claim: the list the refresh read may predate the disconnect.
  // Only the seller's own list tells: another seller's does not hold it.
  auto list = co_await integration_flow::read_server_integration_list(ctx, cleanup.owner);
  if (!list) co_return std::nullopt;
  if (integration_flow::find_listed(*list, cleanup.integration_id)) {
    (void)co_await ctx.store->forget_unconfirmed_disconnect_cleanup(cleanup.owner, cleanup.integration_id);  // else: the next list
    co_return std::nullopt;
  }
  cleanup = *now;
  cleanup.unconfirmed = false;
  if (auto kept = co_await ctx.store->keep_disconnect_cleanup(cleanup); !kept) {
    report_error_line("integrations", fmt::format("porządki po rozłączeniu integracji {}: {}", cleanup.integration_id,
                                                  kept.error().full_text()));
    co_return std::nullopt;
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
  // is waited for, and the list is asked first: the disconnect is sent only
  // while the vendor lists the integration, so that an earlier press whose
  // answer was lost (or that was done) is settled, never sent again.
  bool gone = false;
  auto claim = co_await integration_flow::claim_removal(ctx, **owner, integration_id, gone, true);
  if (!claim) co_return fail(claim.error());
  if (!gone) {
    // Kept before it leaves, unconfirmed: should its answer and the list
    // after it be lost (or the program stop), a later list tells whether it
    // went, and the clean-up runs only then.
    PendingDisconnectCleanup intent{**owner, integration_id, true, remove_offers, true};
    if (auto kept = co_await ctx.store->keep_disconnect_cleanup(intent); !kept) co_return fail(kept.error());
    // Sent, and settled, only under the seller's own session: under another
    // seller's, who signed in meanwhile, the vendor would not know the
    // integration and that seller's list would show it gone.
    ServerRequest request{"POST", fmt::format("/integrations/{}/disconnect", integration_id),
                          nlohmann::ordered_json::object(), **owner};
    auto sent = co_await send_server_request_expect_success(ctx, std::move(request));
    if (!sent) {
      // Whatever the answer, a failure is settled by the list: a lost answer
      // or a 5xx may come after the vendor disconnected it.
      auto list = co_await integration_flow::read_server_integration_list(ctx, **owner);
      if (!list) {
        report_error_line("integrations", fmt::format("rozłączenie integracji {} jest nierozstrzygnięte ({}); "
                                                      "rozstrzygnie je następne odświeżenie listy",
                                                      integration_id, sent.error().full_text()));
        co_return fail(err::code_error(err::integration_disconnect_unsettled));
      }
      if (integration_flow::find_listed(*list, integration_id)) {
        // The vendor kept it: nothing here changes.
        if (auto forgot = co_await ctx.store->forget_unconfirmed_disconnect_cleanup(**owner, integration_id); !forgot)
          report_error_line("integrations", fmt::format("porządki po rozłączeniu integracji {}: {}", integration_id,
                                                        forgot.error().full_text()));  // the next list forgets it
        co_return fail(sent.error());
      }
    }
  }
  // From here on the integration is gone on the server: a local step that
  // fails must not tell the seller that the platform is still connected. The
  // clean-up is kept, confirmed, before its steps run, so that a failure or a
  // restart halfway leaves it to the next refresh of the integrations list.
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
  for (auto cleanup : *kept) {
    if (cleanup.unconfirmed) {
      auto confirmed = co_await confirm_disconnect(ctx, cleanup);
      if (!confirmed) continue;
      cleanup = *confirmed;
    }
    // Until the offers area wires the removal there is nothing to try again
    // (and nothing new to report at every refresh).
    if (!cleanup.mark_rows && !ctx.offer_removal) continue;
    (void)co_await run_disconnect_cleanup(ctx, cleanup, ctx.offer_removal);  // what fails stays kept
  }
}

}  // namespace vestrano::server
