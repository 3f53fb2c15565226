/*
 * Turns Allegro's customer returns into the program's own returns and settles operations still
 * awaiting confirmation. The fetch lists returns by creation time, screens them by fingerprint,
 * adds those skipped earlier, and joins each with its checkout form, which yields either a
 * converted return or a skip. The refresh reads one return, converts it by the same mapping, then
 * compares each stored rejection with the return and each stored refund with Allegro's refund
 * list. The mapping and the comparisons send no requests themselves. A failure ends the whole call
 * without a partial result.
 */
#include "orchestrators/returns/platforms/allegro_returns.hpp"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "core/decimal.hpp"
#include "core/error_codes.hpp"
#include "core/unicode_text.hpp"
#include "db/sqlite.hpp"
#include "orchestrators/returns/receive_return.hpp"
#include "orchestrators/returns/refund_allegro.hpp"
#include "server/jws.hpp"
#include "server/vendor_client.hpp"

namespace vestrano::orchestrators::returns {

using namespace platforms;
using db::returns::PlatformOperationOutcome;
using db::returns::SyncedReturn;
using records::ReturnOperationState;

namespace {

// The reason types Allegro gives a returned item: shown through the front
// end's catalogue ("returns.customerReason.<TYPE>"); a type added later shows
// as Allegro sends it.
constexpr std::string_view kKnownReasonTypes[] = {"DAMAGED", "DEFECTIVE", "DIFFERENT", "DONT_LIKE_IT", "MISTAKE", "OTHER"};

// MISTAKE becomes the key "returns.customerReason.MISTAKE", while a type outside the list passes
// through as raw text, so no catalogue entry is needed for it.
FormText allegro_reason_text(const std::string& type) {
  if (std::ranges::find(kKnownReasonTypes, type) != std::end(kKnownReasonTypes))
    return FormText(FormTextKey{"returns.customerReason." + type, {}});
  return FormText(FormTextRaw{type});
}

constexpr auto kTwoDays = std::chrono::seconds(172800);
constexpr auto kNinetyDays = std::chrono::seconds(7776000);

// An absent status counts as open, so such a return can still hold the cursor back.
bool is_closed_status(const std::optional<std::string>& status) {
  return status && (*status == "FINISHED" || *status == "FINISHED_APT" || *status == "REJECTED");
}

// Unknown and absent statuses fall back to Reported, so a new Allegro status does not fail the
// conversion. Completed and Rejected together cover the same three values as is_closed_status;
// change both functions together, or the cursor and the stored status will disagree about which
// returns are over.
records::ReturnStatus local_status(const std::optional<std::string>& status) {
  using S = records::ReturnStatus;
  if (!status) return S::Reported;
  if (*status == "FINISHED" || *status == "FINISHED_APT") return S::Completed;
  if (*status == "REJECTED") return S::Rejected;
  if (*status == "DELIVERED" || *status == "WAREHOUSE_DELIVERED" || *status == "WAREHOUSE_VERIFICATION")
    return S::Received;
  return S::Reported;
}

// The local shared pointer keeps the application alive while the client is built from its vendor
// context. When the application is gone or has no such context, the caller gets
// server_unavailable.
Result<AllegroApiClient> account_client(const ReturnsAccountContext& context) {
  auto app = context.app.lock();
  auto vendor = app ? app->state().try_get<server::VendorContext>() : nullptr;
  if (!vendor) return fail(err::code_error(err::server_unavailable));
  return new_default_allegro_api_client(*vendor, context.account_id);
}

// The checkout form of a return's order; none when Allegro does not know the
// order (404).
Task<Result<std::optional<AllegroCheckoutForm>>> fetch_allegro_return_checkout_form(const AllegroApiClient& client,
                                                                                   std::string order_id) {
  // Callers have two things to test: a failed Result is a request error that ends their work,
  // while a successful one holding nothing means there is no such order.
  auto form = co_await get_allegro_checkout_form(client, std::move(order_id));
  if (form) co_return std::optional<AllegroCheckoutForm>(std::move(*form));
  if (form.error().is_http_status(404)) co_return std::optional<AllegroCheckoutForm>();
  co_return fail(allegro_error_into_failure(form.error()));
}

// The moment the orders sync reads an order by: its latest purchase (the
// first run lists the orders by the purchase time of their lines).
std::optional<UtcTime> allegro_order_moment(const AllegroCheckoutForm& form) {
  // Stays empty when no line has a purchase time. Lines bought at 10:05 and 10:00 give 10:05,
  // whatever their order in the form.
  std::optional<UtcTime> bought;
  for (const auto& item : form.lineItems)
    if (item.boughtAt && (!bought || item.boughtAt->utc > *bought)) bought = item.boughtAt->utc;
  return bought;
}

// What the seller finds a skipped return by in Allegro's panel.
ReturnSkipFinding allegro_skip_finding(const AllegroCustomerReturn& r, std::optional<UtcTime> ordered) {
  ReturnSkipFinding finding;
  finding.return_number = r.referenceNumber.value_or(std::string());
  if (ordered) finding.order_date = format_db_time(*ordered);
  // With both values the buyer reads as the login followed by the email in parentheses; with one,
  // that one stands alone; with neither, the field keeps its default.
  if (r.buyer) {
    const std::string login = r.buyer->login.value_or(std::string());
    const std::string email = r.buyer->email.value_or(std::string());
    if (!login.empty() && !email.empty()) finding.buyer = login + " (" + email + ")";
    else if (!login.empty() || !email.empty()) finding.buyer = login.empty() ? email : login;
  }
  return finding;
}

}  // namespace

// The listing's bounds, the next cursor and the reported time share this format. The fetch reads
// its cursor with parse_rfc3339, so the text must stay readable to that parser.
std::string returns_time_text(UtcTime time) { return format_db_time(time); }

// Hashes the return's whole JSON text, so a change in any written field brings the return back for
// processing. Changing how the type is written would do the same to returns that did not change.
Result<std::string> allegro_return_fingerprint(const AllegroCustomerReturn& customer_return) {
  std::string text;
  text.reserve(128);
  // An exception from the writer becomes a Json failure, so callers meet it as an ordinary Result
  // error.
  try {
    text = json::write_text(customer_return);
  } catch (const std::exception& e) {
    return fail(AppError::failure(ErrorKind::Json, e.what()).context("Allegro: odcisk zwrotu"));
  }
  return server::sha256_hex(text);
}

// Moves the mark only backwards: from day 10, an open return of day 7 sets it to day 7, and one of
// day 12 changes nothing. Closed returns and those without a creation time leave it alone.
void track_oldest_open_allegro_return(std::optional<UtcTime>& oldest, const AllegroCustomerReturn& customer_return) {
  if (is_closed_status(customer_return.status)) return;
  if (!customer_return.createdAt) return;
  const UtcTime created = customer_return.createdAt->utc;
  if (!oldest || created < *oldest) oldest = created;
}

// Steps back two days, or further to the oldest open return, but at most ninety days. At day 100,
// an oldest open return of day 99 gives 98, one of day 95 gives 95, and one of day 5 gives 10.
// Staying at or before an open return lets the next listing see its changes, while the floor stops
// one that never closes from widening the listing without end.
UtcTime next_allegro_returns_cursor(UtcTime now, std::optional<UtcTime> oldest) {
  UtcTime candidate = now - kTwoDays;
  if (oldest && *oldest < candidate) candidate = *oldest;
  const UtcTime floor = now - kNinetyDays;
  return std::max(candidate, floor);
}

// Joins a return with the checkout form of its order. The form must belong to the same order, and
// each returned item must lead to exactly one order line; otherwise the conversion fails rather
// than guess an amount or a product. Both the account fetch and the details refresh use it, so a
// stricter check here affects both.
Result<SyncedReturn> map_allegro_customer_return(const AllegroCustomerReturn& r, const AllegroCheckoutForm& f) {
  if (!r.id || r.id->empty()) return fail(AppError::fixed("Allegro: zwrot bez ID"));
  const std::string form_id = f.id.to_string();
  if (!r.orderId || *r.orderId != form_id) return fail(AppError::fixed("Allegro: inne zamówienie zwrotu"));
  if (!r.createdAt) return fail(AppError::fixed("Allegro: zwrot bez daty"));

  SyncedReturn out;
  records::ReturnDetails& d = out.details;
  std::set<std::string> offers;
  static const std::vector<AllegroCustomerReturnItem> kNoItems;
  const auto& items = r.items ? *r.items : kNoItems;
  for (const auto& item : items) {
    if (!item.offerId) return fail(AppError::fixed("Allegro: zwrócony produkt bez oferty"));
    // The offer is the sole link from a returned item to an order line, so a second item with the
    // same offer could not be told apart from the first.
    if (!offers.insert(*item.offerId).second) return fail(AppError::fixed("Allegro: powtórzona oferta w zwrocie"));
    const AllegroCheckoutFormLineItem* line = nullptr;
    int matches = 0;
    for (const auto& candidate : f.lineItems)
      if (candidate.offer.id == *item.offerId) {
        line = &candidate;
        ++matches;
      }
    // No match means the item is not in this order, and two matches leave its line unknown.
    // Checking the count also guarantees that the line pointer is set for the code below.
    if (matches != 1) return fail(AppError::fixed("Allegro: niejednoznaczne powiązanie zwrotu z pozycją zamówienia"));
    if (!item.quantity) return fail(AppError::fixed("Allegro: zwrot bez liczby sztuk"));
    // Of a line of 3 pieces, 1 to 3 may come back; 0 and 4 are refused. The line's quantity is a
    // floating-point number, hence the cast for the comparison.
    if (*item.quantity < 1 || static_cast<double>(*item.quantity) > line->quantity)
      return fail(AppError::fixed("Allegro: niepoprawna liczba zwracanych sztuk"));
    // The return's own price comes first and the order line's price fills in when it is absent.
    // Amount and currency are taken from the same source, so they stay a pair.
    const std::string amount_text = item.price ? item.price->amount : line->price.amount;
    const std::string currency = item.price ? item.price->currency : line->price.currency;
    auto minor = parse_amount_minor(amount_text);
    if (!minor) return fail(AppError::fixed("Allegro: niepoprawna cena zwrotu"));
    // Zero is accepted, a negative price is not. A return priced in another currency than its
    // order line is refused, as nothing here converts amounts.
    if (*minor < 0 || currency != line->price.currency)
      return fail(AppError::fixed("Allegro: niepoprawna waluta lub cena zwrotu"));

    records::ReceiveOrderItem built;
    built.id = line->id.to_string();
    built.name = item.name ? *item.name : line->offer.name;
    built.sku = line->offer.external && line->offer.external->id ? *line->offer.external->id : std::string();
    built.price = Money{*minor, currency};
    built.expected = static_cast<std::int64_t>(*item.quantity);  // at most the line's quantity
    if (item.reason) {
      records::CustomerReason reason;
      if (item.reason->type) reason.category = allegro_reason_text(*item.reason->type);
      if (item.reason->userComment) reason.comment = *item.reason->userComment;
      built.customerReason = std::move(reason);
    }
    // Keeps the pair of order line id and offer id, because the built item itself carries only the
    // line's id.
    out.item_sources.emplace_back(built.id, *item.offerId);
    d.items.push_back(std::move(built));
  }
  // Catches both an absent item list and an empty one, since the two look the same to the loop.
  if (d.items.empty()) return fail(AppError::fixed("Allegro: zwrot bez produktów"));

  // An order without a delivery cost leaves the field unset, which differs from a stored cost of
  // zero. An unreadable or negative cost fails the conversion.
  if (f.delivery && f.delivery->cost) {
    auto cost = parse_amount_minor(f.delivery->cost->amount);
    if (!cost) return fail(AppError::fixed("Allegro: niepoprawny koszt dostawy"));
    if (*cost < 0) return fail(AppError::fixed("Allegro: ujemny koszt dostawy"));
    d.delivery = Money{*cost, f.delivery->cost->currency};
  }

  if (r.parcels)
    for (const auto& parcel : *r.parcels) {
      std::optional<std::string> waybill;
      // The transporting waybill wins over the plain one, and the carrier below follows the same
      // preference on its own. A parcel with neither number is left out; one without a carrier
      // stays, with an empty carrier.
      if (parcel.transportingWaybill.has_value()) waybill = parcel.transportingWaybill.value();
      else if (parcel.waybill) waybill = *parcel.waybill;
      if (!waybill) continue;
      std::string carrier;
      if (parcel.transportingCarrierId.has_value()) carrier = parcel.transportingCarrierId.value();
      else if (parcel.carrierId) carrier = *parcel.carrierId;
      d.parcels.push_back({std::move(*waybill), std::move(carrier)});
    }

  std::vector<std::string> names;
  if (f.buyer.firstName) names.push_back(*f.buyer.firstName);
  if (f.buyer.lastName) names.push_back(*f.buyer.lastName);
  std::string name;
  for (const auto& part : names) name += (name.empty() ? "" : " ") + part;
  // The login stands in when the form has no names or only blank ones.
  if (trim_unicode(name).empty()) name = f.buyer.login;
  d.customerName = std::move(name);
  out.customer_city = f.delivery && f.delivery->address ? f.delivery->address->city : std::string();

  // Set before the platform decision below, which is chosen from this local status and not from
  // Allegro's text.
  d.status = local_status(r.status);
  if (r.rejection) {
    records::ReceiveRejection rejection;
    if (r.rejection->code) rejection.code = std::string(json::enum_text(*r.rejection->code));
    rejection.reason = r.rejection->reason ? *r.rejection->reason : std::string();
    d.rejection = std::move(rejection);
  }
  // Allegro's own end of the return: rejected there (the seller's rejections
  // are kept only here), or finished there, where nothing tells what became
  // of the money.
  if (d.status == records::ReturnStatus::Rejected) {
    records::PlatformDecision decision{records::PlatformDecisionKind::Rejected};
    // The decision gets the trimmed reason, and none when it is blank, while the rejection in the
    // details keeps the text as received.
    if (d.rejection && !trim_unicode(d.rejection->reason).empty()) decision.reason = trim_unicode(d.rejection->reason);
    d.platformDecision = std::move(decision);
  } else if (d.status == records::ReturnStatus::Completed) {
    d.platformDecision = records::PlatformDecision{records::PlatformDecisionKind::Finished};
  }
  d.type = records::ReturnKind::Withdrawal;
  d.channel = ShipmentChannel{"allegro", ""};
  d.handledByPlatform = r.isFulfillment && *r.isFulfillment;
  // These capabilities are the same for each Allegro return, whatever its status or contents.
  d.capabilities.refundViaApi = false;
  d.capabilities.rejectViaApi = false;
  d.capabilities.rejectionReasonSent = true;
  d.capabilities.manualRefund = true;
  d.capabilities.zeroRefund = true;

  out.external_id = *r.id;
  out.reported_at = returns_time_text(r.createdAt->utc);
  out.order_external_id = *r.orderId;
  return out;
}

Task<Result<AccountReturnsFetch>> fetch_allegro_account_returns(const ReturnsAccountContext& context,
                                                                std::optional<std::string> cursor,
                                                                const db::returns::KnownAccountReturns& known) {
  auto client = account_client(context);
  if (!client) co_return fail(std::move(client.error()));
  // Read once, so the listing's upper bound, the orders' reach and the next cursor share one
  // moment. A return created during the run lies past the upper bound, yet the next cursor is at
  // least two days earlier, so a later listing covers it.
  const UtcTime now = now_utc();
  std::optional<UtcTime> lower;
  if (cursor) lower = parse_rfc3339(*cursor);
  const std::string upper = returns_time_text(now);

  // The listing, page by page.
  QueryPairs filters{{"createdAt.lte", upper}};
  // Without a cursor the listing has no lower bound.
  if (lower) filters.emplace_back("createdAt.gte", returns_time_text(*lower));
  auto pages = co_await list_all_allegro_customer_returns(*client, filters);
  if (!pages) co_return fail(allegro_error_into_failure(pages.error()));
  std::vector<AllegroCustomerReturn> listed = std::move(*pages);

  // Screening: new and changed returns only.
  std::set<std::string> seen;
  std::vector<std::pair<AllegroCustomerReturn, std::string>> to_process;
  std::optional<UtcTime> oldest;
  for (auto& r : listed) {
    if (!r.id || r.id->empty()) co_return fail(AppError::fixed("Allegro: zwrot bez ID"));
    // Ids are noted before the ignore check, so an ignored return that was listed is not read
    // again among the skipped ones. A repeated id means the pages overlap, and the fetch fails
    // instead of processing a return twice.
    if (!seen.insert(*r.id).second) co_return fail(AppError::fixed("Allegro: powtórzona pozycja paginacji zwrotów"));
    if (known.ignore.contains(*r.id)) continue;
    auto fingerprint = allegro_return_fingerprint(r);
    if (!fingerprint) co_return fail(std::move(fingerprint.error()));
    // An unchanged return needs no conversion, but while it is open it must still hold the cursor
    // back, or it would drop out of later listings before its next change.
    if (auto it = known.fingerprints.find(*r.id); it != known.fingerprints.end() && it->second == *fingerprint) {
      track_oldest_open_allegro_return(oldest, r);
      continue;
    }
    // The return is moved out here, so the fingerprint and the tracking that read it have to come
    // first.
    to_process.emplace_back(std::move(r), std::move(*fingerprint));
  }

  // Returns skipped earlier that this listing left out, read one by one:
  // each is told again until it is stored or over.
  AccountReturnsFetch out;
  for (const auto& id : known.skipped) {
    if (seen.contains(id)) continue;
    auto one = co_await get_allegro_customer_return(*client, id);
    if (!one) {
      // A return Allegro no longer knows is reported as gone and the run goes on; other errors end
      // it.
      if (one.error().is_http_status(404)) {
        out.gone.push_back(id);
        continue;
      }
      co_return fail(allegro_error_into_failure(one.error()));
    }
    if (!one->id || *one->id != id) co_return fail(AppError::fixed("Allegro: inny zwrot w odpowiedzi"));
    // No comparison with the known fingerprints here: a skipped return is processed again even
    // when unchanged, because what may have changed is the presence of its order.
    auto fingerprint = allegro_return_fingerprint(*one);
    if (!fingerprint) co_return fail(std::move(fingerprint.error()));
    to_process.emplace_back(std::move(*one), std::move(*fingerprint));
  }

  // Which of their orders are stored here.
  std::vector<std::string> order_ids;
  for (const auto& [r, fingerprint] : to_process) {
    // This check lets the second loop read the order id without testing it again.
    if (!r.orderId || r.orderId->empty()) co_return fail(AppError::fixed("Allegro: zwrot bez zamówienia"));
    order_ids.push_back(*r.orderId);
  }
  auto local = co_await read_local_return_orders(context, std::move(order_ids));
  if (!local) co_return fail(std::move(local.error()));

  // Allegro is asked about every order, also one not stored here, so that a
  // return is told by what can bring its order.
  const auto reach = allegro_orders_sync_reach(known, now);
  // One entry per order, including orders Allegro does not know, so two returns of the same order
  // cost one request.
  std::map<std::string, std::optional<AllegroCheckoutForm>> forms;
  for (auto& [r, fingerprint] : to_process) {
    const std::string& order_id = *r.orderId;
    auto cached = forms.find(order_id);
    if (cached == forms.end()) {
      auto form = co_await fetch_allegro_return_checkout_form(*client, order_id);
      if (!form) co_return fail(std::move(form.error()));
      cached = forms.emplace(order_id, std::move(*form)).first;
    }
    const auto& form = cached->second;
    // Conversion needs the order on both sides. If either lacks it, the return becomes a skip that
    // records whether Allegro has the order, when it was bought and whether the return is already
    // closed.
    if (!form || !local->contains(order_id)) {
      const auto moment = form ? allegro_order_moment(*form) : std::nullopt;
      out.skips.push_back(skip_return(*r.id, order_id, form.has_value(), moment, reach, is_closed_status(r.status)));
      // Completes the skip added just above, so the two lines must stay together.
      out.skips.back().finding = allegro_skip_finding(r, moment);
      continue;
    }
    auto mapped = map_allegro_customer_return(r, *form);
    // One return that cannot be converted fails the account's fetch, so no next cursor is handed
    // out that could pass over it.
    if (!mapped) co_return fail(std::move(mapped.error()));
    track_oldest_open_allegro_return(oldest, r);
    // The fingerprint travels with the converted return; once it is known for that return, an
    // identical listing entry is screened out above.
    mapped->sync_fingerprint = std::move(fingerprint);
    out.returns.push_back(std::move(*mapped));
  }
  out.next_cursor = returns_time_text(next_allegro_returns_cursor(now, oldest));
  co_return out;
}

// ---- Details refresh ------------------------------------------------------------

Result<PlatformOperationOutcome> reconcile_allegro_rejection(const std::string& operation_external_id,
                                                             const std::string& return_external_id,
                                                             const records::ReturnDecisionReject& decision,
                                                             const AllegroCustomerReturn& r) {
  // A different return must not settle this operation, so the ids are compared before anything
  // else.
  if (!r.id || *r.id != return_external_id) return fail(AppError::fixed("Allegro: inny zwrot przy odświeżaniu odmowy"));
  PlatformOperationOutcome out{operation_external_id, std::nullopt, ReturnOperationState::Pending};
  // The same rules as the rejection sent when the return is received.
  auto request = allegro_rejection_from_decision(records::ReturnDecision{decision});
  if (!request || !*request) {
    // A decision that cannot become an Allegro rejection was never sent and
    // never will be: the operation is over, with the reason.
    out.state = ReturnOperationState::Failed;
    // A successful conversion that yields no rejection gives request_rejected. Otherwise the
    // conversion failed: a missing reason keeps its own code, and other errors count as an
    // unsupported code. The error is read only in that second case.
    out.code = request && !*request ? std::string(err::request_rejected)
               : request.error().text() == err::return_reject_reason_required
                   ? std::string(err::return_reject_reason_required)
                   : std::string(err::return_reject_code_unsupported);
    return out;
  }
  if (allegro_rejection_confirmed(r, return_external_id, **request)) {
    out.state = ReturnOperationState::Done;
    return out;
  }
  // Allegro shows another decision, or none. While the return is open ours
  // may still arrive; once Allegro closed it (a rejection of its own, or a
  // finished return) the decision is final and ours failed.
  const bool closed = is_closed_status(r.status) || (r.rejection && r.rejection->code);
  // A DELIVERED return without a rejection stays Pending as unconfirmed; a FINISHED one becomes
  // Failed because the decision differs. A rejection without a code on an open return reports the
  // difference but stays Pending.
  if (closed) out.state = ReturnOperationState::Failed;
  out.code = std::string(r.rejection || closed ? err::return_reject_decision_differs : err::return_reject_unconfirmed);
  return out;
}

// Settles a stored refund from Allegro's refund list. It fails only on contradictory data, such as
// a repeated id or a foreign order; a refund that is missing or unfinished is an ordinary outcome
// that stays Pending.
Result<PlatformOperationOutcome> reconcile_allegro_refund(const std::string& operation_external_id,
                                                          const std::string& refund_id,
                                                          const records::RefundSettlement& settlement,
                                                          const AllegroCheckoutForm& form,
                                                          const std::vector<AllegroRefundDetails>& refunds) {
  const AllegroRefundDetails* found = nullptr;
  for (const auto& refund : refunds) {
    if (refund.id.to_string() != refund_id) continue;
    // The loop runs on after a match so that a second refund with the same id is noticed.
    if (found) return fail(AppError::fixed("Allegro: powtórzone ID refundu"));
    found = &refund;
  }
  PlatformOperationOutcome out{operation_external_id, std::nullopt, ReturnOperationState::Pending};
  // Absence does not prove failure, so the operation stays open with a code that says so.
  if (!found) {
    out.code = std::string(err::return_refund_not_found);
    return out;
  }
  if (!form.payment) return fail(AppError::fixed("Allegro: brak płatności dla refundu"));
  // The id alone is not enough: order and payment must match the form too, or another sale's
  // refund could close this operation.
  if (!found->order || found->order->id != form.id || found->payment.id != form.payment->id)
    return fail(AppError::fixed("Allegro: refund innego zamówienia lub płatności"));
  using Status = AllegroRefundDetailsStatus;
  // Success settles the operation, cancellation and failed validation end it as Failed, and a
  // partial refund stays Pending with its code. Other statuses stay Pending without one, unless
  // the amount check below adds it.
  switch (found->status) {
    case Status::Success: out.state = ReturnOperationState::Done; break;
    case Status::Canceled:
    case Status::ValidateFailed:
      out.state = ReturnOperationState::Failed;
      out.code = std::string(err::allegro_refund_failed);
      break;
    case Status::Partial: out.code = std::string(err::allegro_refund_partial); break;
    default: break;
  }
  // A total other than the one asked for: the refund's own status settles
  // the operation all the same, with the code that asks the seller to check
  // it at Allegro (a partial refund keeps its own).
  if (out.state != ReturnOperationState::Failed && !out.code)
    out.code = allegro_refund_amount_differs(found->totalValue, settlement.amount);
  return out;
}

// Reads the return and its order afresh, converts them, then works through the unsettled
// operations in the order given. One return and one form serve all the comparisons, so the
// outcomes and the details describe the same reading.
Task<Result<RefreshedReturn>> refresh_allegro_return_details(const RefreshRequest& request) {
  auto client = account_client(request.context);
  if (!client) co_return fail(std::move(client.error()));
  auto fetched = co_await get_allegro_customer_return(*client, request.external_id);
  if (!fetched) co_return fail(allegro_error_into_failure(fetched.error()));
  const AllegroCustomerReturn r = std::move(*fetched);
  if (!r.id || *r.id != request.external_id) co_return fail(AppError::fixed("Allegro: inny zwrot w odpowiedzi"));
  if (!r.orderId) co_return fail(AppError::fixed("Allegro: zwrot bez zamówienia"));
  auto form = co_await fetch_allegro_return_checkout_form(*client, *r.orderId);
  if (!form) co_return fail(std::move(form.error()));
  // The account fetch turns a missing order into a skip; here there is nothing to convert, so the
  // refresh fails with its own code.
  if (!*form) co_return fail(err::code_error(err::return_order_unavailable));
  auto mapped = map_allegro_customer_return(r, **form);
  if (!mapped) co_return fail(std::move(mapped.error()));

  RefreshedReturn out{mapped->external_id, std::move(mapped->details), {}};
  for (const auto& operation_id : request.unsettled_operation_ids) {
    auto stored = co_await load_unsettled_request(request.context, request.external_id, operation_id);
    if (!stored) co_return fail(std::move(stored.error()));
    if (stored->reject) {
      auto outcome = reconcile_allegro_rejection(operation_id, request.external_id, *stored->reject, r);
      if (!outcome) co_return fail(std::move(outcome.error()));
      out.outcomes.push_back(std::move(*outcome));
      continue;
    }
    const auto& refund = stored->refund;
    // A stored request that is neither a rejection nor a refund adds no outcome.
    if (!refund) continue;
    // Without Allegro's refund id there is nothing to look up, so the operation stays Pending and
    // no request is sent.
    if (!refund->platform_refund_id) {
      out.outcomes.push_back({operation_id, std::string(err::return_refund_id_unconfirmed),
                              ReturnOperationState::Pending});
      continue;
    }
    const std::string refund_id = *refund->platform_refund_id;
    // The stored id is checked before it goes into the query; a malformed one fails the refresh
    // instead of looking like a refund that was not found.
    auto parsed = Uuid::parse_any(refund_id);
    if (!parsed)
      co_return fail(AppError::message(parsed.error()).context("Niepoprawne zapisane ID refundu Allegro"));
    QueryPairs query{{"id", refund_id}};
    auto listed = co_await list_allegro_refunds(*client, std::move(query));
    if (!listed) co_return fail(allegro_error_into_failure(listed.error()));
    static const std::vector<AllegroRefundDetails> kNone;
    // An absent list is read as empty, which leads to the not-found outcome. The fallback is
    // static because the reference must outlive this line.
    const auto& refunds = listed->refunds ? *listed->refunds : kNone;
    auto outcome = reconcile_allegro_refund(operation_id, refund_id, refund->settlement, **form, refunds);
    if (!outcome) co_return fail(std::move(outcome.error()));
    out.outcomes.push_back(std::move(*outcome));
  }
  co_return out;
}

}  // namespace vestrano::orchestrators::returns
