// Return operations and the refund bookkeeping.
#include "db/repository/returns/returns_operations.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "core/unicode_text.hpp"
#include "db/repository/returns/returns_common.hpp"

namespace vestrano::db::returns {

using records::RefundMethod;
using records::RefundMode;
using records::ReturnOperationState;
using records::ReturnStatus;

namespace {

// Returns true when the sum fits. On overflow the builtin still stores the wrapped value in `sum`,
// so a caller must give up on false and not read the sum again; the callers here reject the
// request.
bool checked_add(std::int64_t& sum, std::int64_t value) { return !__builtin_add_overflow(sum, value, &sum); }

// The state and the request stay as stored text: the state is compared with the words in the
// table, and the request is parsed only when a repeat has to be answered.
struct LatestRefund {
  std::int64_t id = 0;
  std::string state;
  std::string request;
};

// Takes the newest refund row whatever its state, so a failed newest operation is what the caller
// sees even when older rows exist. Gives an empty optional when the return has no refund operation
// yet.
Result<std::optional<LatestRefund>> load_latest_refund_operation(Connection& conn, std::int64_t owner,
                                                                 std::int64_t return_id) {
  return query_optional_row(
      conn,
      "SELECT id, state, request_json FROM return_operations WHERE owner_id = ?1 AND return_id = ?2"
      " AND kind = 'refund' ORDER BY id DESC LIMIT 1",
      {owner, return_id},
      [](const Row& row) -> Result<LatestRefund> {
        LatestRefund op;
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        op.id = *id;
        auto state = row.column_text(1);
        if (!state) return fail(state.error());
        op.state = std::move(*state);
        auto request = row.column_text(2);
        if (!request) return fail(request.error());
        op.request = std::move(*request);
        return op;
      },
      Caching::Cached);
}

// Runs a query of one integer. The statements passed in wrap their sum in coalesce(..., 0),
// because SQL's sum over no rows is NULL and the absence of other refunds has to count as 0.
Result<std::int64_t> sum_of(Connection& conn, std::string_view sql, std::initializer_list<Param> params) {
  auto value = query_one_row(conn, sql, params, [](const Row& row) { return row.column_i64(0); }, Caching::Cached);
  if (!value) return fail(value.error());
  return *value;
}

// The refund limits over the order: per offer, the delivery and the paid
// amount, each with what the order's other returns already take.
Status check_refund_limits(Connection& conn, std::int64_t owner, std::int64_t return_id, std::int64_t order_id,
                           const records::RefundSettlement& settlement) {
  // Amounts are gathered per offer first, since several items of a return may come from one offer
  // and share its cap. Lines of 3000 and 2000 on the same offer are checked once as 5000, not
  // twice against the full cap.
  std::map<std::string, std::int64_t> per_offer;
  for (const auto& line : settlement.lines) {
    auto offer = query_optional_row(
        conn,
        "SELECT offer_external_id FROM return_item_sources WHERE owner_id = ?1 AND return_id = ?2 AND item_id = ?3",
        {owner, return_id, line.itemId}, [](const Row& row) { return row.column_text(0); }, Caching::Cached);
    if (!offer) return fail(offer.error());
    // The outer result tells a failed query, the inner optional a missing row: an item with no
    // recorded source offer has no cap to check against, so the refund is refused.
    if (!*offer) return fail(rejected());
    if (!checked_add(per_offer[**offer], line.amount.amountMinor)) return fail(rejected());
  }
  // The other returns of the order whose refund is pending or done.
  constexpr std::string_view kOthers =
      "FROM customer_returns o WHERE o.owner_id = ?1 AND o.order_id = ?2 AND o.id <> ?3"
      " AND json_extract(o.details_json, '$.refund.state') IN ('pending', 'done')";
  // The three limits use the same rule for other returns: a pending refund already takes its
  // share, a failed one gives it back, and this return is left out by its id.
  for (const auto& [offer, requested] : per_offer) {
    struct Cap {
      std::int64_t rows = 0;
      std::int64_t bad = 0;
      std::int64_t cap = 0;
    };
    // An aggregate without GROUP BY gives one row even when nothing matches, so the row count is
    // read too: it tells an offer that is not in the order from one whose cap is really 0.
    auto cap = query_one_row(
        conn,
        "SELECT count(*), coalesce(sum(i.unit_price_minor < 0 OR i.quantity < 1), 0),"
        " coalesce(sum(i.unit_price_minor * i.quantity), 0)"
        " FROM order_items i JOIN orders o ON o.id = i.order_id WHERE o.owner_id = ?1 AND o.id = ?2 AND i.offer_id = ?3",
        {owner, order_id, offer},
        [](const Row& row) -> Result<Cap> {
          auto rows = row.column_i64(0);
          if (!rows) return fail(rows.error());
          auto bad = row.column_i64(1);
          if (!bad) return fail(bad.error());
          auto cap = row.column_i64(2);
          if (!cap) return fail(cap.error());
          return Cap{*rows, *bad, *cap};
        },
        Caching::Cached);
    if (!cap) return fail(cap.error());
    // A negative price or a quantity below 1 would shrink the sum and distort the cap, so one such
    // order line refuses the refund instead of being skipped.
    if (cap->rows == 0 || cap->bad > 0) return fail(rejected());
    // Walks the settlement lines stored in the other returns' documents and maps each line's item
    // back to its offer through return_item_sources, because the lines themselves carry only item
    // ids.
    auto already = sum_of(
        conn,
        "SELECT coalesce(sum(json_extract(l.value, '$.amount.amountMinor')), 0)"
        " FROM customer_returns o, json_each(o.details_json, '$.refund.settlement.lines') l"
        " JOIN return_item_sources s ON s.owner_id = o.owner_id AND s.return_id = o.id"
        "  AND s.item_id = json_extract(l.value, '$.itemId')"
        " WHERE o.owner_id = ?1 AND o.order_id = ?2 AND o.id <> ?3"
        " AND json_extract(o.details_json, '$.refund.state') IN ('pending', 'done') AND s.offer_external_id = ?4",
        {owner, order_id, return_id, offer});
    if (!already) return fail(already.error());
    std::int64_t total = requested;
    // With 2 pieces at 5000 the cap is 10000; if other returns take 4000, a request of 6000 passes
    // and 6001 is refused. The overflow check has to come first, as the comparison reads its
    // result.
    if (!checked_add(total, *already) || total > cap->cap) return fail(rejected());
  }
  auto caps = query_optional_row(
      conn, "SELECT delivery_cost_minor, paid_amount_minor FROM order_details WHERE owner_id = ?1 AND order_id = ?2",
      {owner, order_id},
      read_integer_pair,
      Caching::Cached);
  if (!caps) return fail(caps.error());
  // An order without a details row has caps of 0 and 0: any positive refund is then refused, while
  // a refund of nothing still passes when no other return takes anything.
  auto [delivery_cap, paid_cap] = caps->value_or(std::pair<std::int64_t, std::int64_t>{0, 0});
  auto other_delivery = sum_of(
      conn,
      std::string("SELECT coalesce(sum(json_extract(o.details_json, '$.refund.settlement.delivery.amountMinor')), 0) ") +
          std::string(kOthers),
      {owner, order_id, return_id});
  if (!other_delivery) return fail(other_delivery.error());
  std::int64_t delivery = settlement.delivery.amountMinor;
  if (!checked_add(delivery, *other_delivery) || delivery > delivery_cap) return fail(rejected());
  // The paid amount caps the whole refund, lines and delivery together, over all returns of the
  // order. It can be lower than the sum of the offers' caps, so passing the checks above is not
  // enough.
  auto other_amount = sum_of(
      conn,
      std::string("SELECT coalesce(sum(json_extract(o.details_json, '$.refund.settlement.amount.amountMinor')), 0) ") +
          std::string(kOthers),
      {owner, order_id, return_id});
  if (!other_amount) return fail(other_amount.error());
  std::int64_t amount = settlement.amount.amountMinor;
  if (!checked_add(amount, *other_amount) || amount > paid_cap) return fail(rejected());
  return {};
}

// The INSERT of an operation names no created_at, so the time is read back from the row; the
// document and the row then carry the same text.
Result<std::string> load_operation_created_at(Connection& conn, std::int64_t owner, std::int64_t operation_id) {
  return query_one_row(conn, "SELECT created_at FROM return_operations WHERE id = ?1 AND owner_id = ?2",
                       {operation_id, owner}, [](const Row& row) { return row.column_text(0); }, Caching::Cached);
}

// Reloads the stored document but takes over only its operations. The other members of `details`
// hold changes not yet written, which replacing the whole object would lose.
Status refresh_latest_operations(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                 records::ReturnDetails& details) {
  auto current = load_return_details_json(conn, owner, return_id);
  if (!current) return fail(current.error());
  details.operations = std::move(current->operations);
  return {};
}

}  // namespace

// Owner 7 and operation 42 give "return-refund:7:42". The text contains the row's id, so it can be
// built only after the insert, and it stays right only while the row keeps that id.
std::string return_operation_external_id(records::ReturnOperationKind kind, std::int64_t owner,
                                         std::int64_t operation_id) {
  std::string prefix = kind == records::ReturnOperationKind::Refund ? "return-refund:" : "return-reject:";
  return prefix + std::to_string(owner) + ":" + std::to_string(operation_id);
}

// Two requests that mean the same must give the same text, as a repeat is recognised by comparing
// strings. Lines are sorted by item id, the note is trimmed, and a request whose amounts are all 0
// counts as manual whatever method was sent, as the settlement does. Lines for b then a and for a
// then b give one text; any change of an amount gives another.
std::string canonical_refund_request_text(const records::RefundReturnParams& params) {
  bool all_zero = params.delivery.amountMinor == 0 && !params.lines.empty() &&
                  std::all_of(params.lines.begin(), params.lines.end(),
                              [](const auto& line) { return line.amount.amountMinor == 0; });
  auto method = all_zero ? RefundMethod::Manual : params.method;
  auto lines = params.lines;
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.itemId < b.itemId; });
  return "[" + json::write_text(method) + "," + json::write_text(lines) + "," + json::write_text(params.delivery) +
         "," + json::write_text(platforms::trim_unicode(params.note)) + "]";
}

// Keeps at most 500 characters, counted as code points and not bytes. The cut falls on the first
// byte of the 501st, so a multi-byte character is never split: 600 two-byte characters become 1000
// bytes. A text of exactly 500 comes back whole.
std::string cut_operation_error(std::string_view text) {
  std::size_t scalars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (scalars == 500) return std::string(text.substr(0, i));
    ++scalars;
  }
  return std::string(text);
}

// Checks a refund request against the return and its order, then records the operation and the
// document together. The immediate transaction takes the write lock before the first read, so
// another connection cannot record a refund between the limit checks and the insert. The early
// returns leave the transaction uncommitted.
Result<RefundOperationStart> run_return_refund_operation(Connection& conn, std::int64_t owner,
                                                         std::int64_t return_id,
                                                         const records::RefundReturnParams& params) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto details = load_return_details_json(conn, owner, return_id);
  if (!details) return fail(details.error());
  auto canonical = canonical_refund_request_text(params);

  // A repeat of the latest pending or done request is answered from the row.
  auto latest = load_latest_refund_operation(conn, owner, return_id);
  if (!latest) return fail(latest.error());
  // This comes before the state checks below, which would refuse a repeat because the return then
  // already has a refund. A failed latest operation falls through and may be tried again as a new
  // one.
  if (*latest && ((*latest)->state == "pending" || (*latest)->state == "done")) {
    auto stored = json::read<nlohmann::json>((*latest)->request);
    if (!stored) return fail(stored.error().to_app_error());
    if (!stored->is_object()) return fail(rejected());
    auto request = stored->find("request");
    // While a refund is pending or done, a request with another method, amount or note is refused,
    // not treated as a second refund.
    if (request == stored->end() || !request->is_string() || request->get<std::string>() != canonical)
      return fail(rejected());
    nlohmann::json settlement_value;
    if (stored->contains("settlement")) settlement_value = (*stored)["settlement"];
    auto settlement = json::read<records::RefundSettlement>(settlement_value);
    if (!settlement) return fail(settlement.error().to_app_error());
    auto committed = tx->commit();
    if (!committed) return fail(committed.error());
    // The settlement is the one recorded with the first request, not computed anew. The last
    // member is true for a repeat; for a new operation it is true only when the refund is manual,
    // so false marks a newly recorded pending one.
    return RefundOperationStart{std::move(*details), std::move(*settlement), (*latest)->id, true};
  }

  // A failed refund record does not block a new attempt. Otherwise the return must be approved,
  // have its goods received and not be handled by the platform.
  if ((details->refund && details->refund->state != ReturnOperationState::Failed) || details->handledByPlatform ||
      details->status != ReturnStatus::Approved || !details->receipt)
    return fail(rejected());
  auto reject_pending = query_one_row(
      conn,
      "SELECT EXISTS (SELECT 1 FROM return_operations WHERE owner_id = ?1 AND return_id = ?2 AND kind = 'reject'"
      " AND state = 'pending')",
      {owner, return_id}, [](const Row& row) { return row.column_bool(0); }, Caching::Cached);
  if (!reject_pending) return fail(reject_pending.error());
  // A rejection still pending could yet settle the return the other way, so the answer is the busy
  // code and not a refusal of the request.
  if (*reject_pending) return fail(err::code_error(err::local_busy));

  // Currency of the return.
  std::string currency;
  // The first item sets the currency, or the delivery when there are no items. The items, the
  // delivery and the requested amounts must all match it, since they are added up as plain minor
  // units.
  if (!details->items.empty())
    currency = details->items.front().price.currency;
  else if (details->delivery)
    currency = details->delivery->currency;
  else
    return fail(rejected());
  for (const auto& item : details->items)
    if (item.price.currency != currency) return fail(rejected());
  if ((details->delivery && details->delivery->currency != currency) || params.delivery.currency != currency)
    return fail(rejected());

  // Lines against items.
  std::map<std::string, std::int64_t> requested;
  for (const auto& line : params.lines) {
    if (line.amount.amountMinor < 0 || line.amount.currency != currency) return fail(rejected());
    // emplace does not overwrite: a second line for the same item is refused rather than summed or
    // ignored.
    if (!requested.emplace(line.itemId, line.amount.amountMinor).second) return fail(rejected());
  }
  // Together with the lookup below this asks for a line per item. An item that gets no money must
  // still be sent, with amount 0.
  if (requested.size() != details->items.size()) return fail(rejected());

  records::RefundSettlement settlement;
  std::int64_t total = 0;
  bool every_line_full = true;
  for (const auto& item : details->items) {
    auto line = requested.find(item.id);
    if (line == requested.end()) return fail(rejected());
    std::int64_t limit = 0;
    // The order of the terms matters: `limit` is compared only once the multiplication is known
    // not to have overflowed. A price of 2500 with 2 expected pieces allows up to 5000 on the
    // line.
    if (item.expected <= 0 || item.price.amountMinor < 0 ||
        __builtin_mul_overflow(item.price.amountMinor, item.expected, &limit) || line->second > limit)
      return fail(rejected());
    every_line_full = every_line_full && line->second == limit;
    settlement.lines.push_back({item.id, {line->second, currency}});
    if (!checked_add(total, line->second)) return fail(rejected());
  }
  // A return without a delivery cost has a limit of 0, so a positive delivery refund is refused.
  std::int64_t delivery_limit = details->delivery ? details->delivery->amountMinor : 0;
  if (params.delivery.amountMinor < 0 || params.delivery.amountMinor > delivery_limit) return fail(rejected());
  if (!checked_add(total, params.delivery.amountMinor)) return fail(rejected());
  auto note = platforms::trim_unicode(params.note);
  // Money paid back outside the platform needs a note. The trimmed text is tested, so a note of
  // blanks counts as none.
  if (total > 0 && params.method == RefundMethod::Manual && note.empty()) return fail(rejected());

  // For items worth 5000 and a delivery of 1500, refunding 6500 is full, 5000 is partial and 0 is
  // none. Zero is tested first, because for goods priced 0 a refund of nothing would also match
  // every limit and read as full.
  if (total == 0)
    settlement.mode = RefundMode::None;
  else if (every_line_full && params.delivery.amountMinor == delivery_limit)
    settlement.mode = RefundMode::Full;
  else
    settlement.mode = RefundMode::Partial;
  // A refund of nothing has nothing to send, so it becomes manual and is done at once. The
  // capability check below reads this settled method, so such a request passes even where refunds
  // through the platform are not possible.
  settlement.method = total > 0 ? params.method : RefundMethod::Manual;
  settlement.delivery = {params.delivery.amountMinor, currency};
  settlement.amount = {total, currency};
  settlement.note = note;
  if (settlement.method == RefundMethod::Api && !details->capabilities.refundViaApi) return fail(rejected());

  // The order and its limits.
  struct OrderLink {
    std::optional<std::int64_t> order_id;
    std::optional<std::string> currency;
  };
  // The LEFT JOIN keeps the return's row when no order matches, so a return without a local order
  // is refused by the check below and not reported as a missing row.
  auto order = query_one_row(
      conn,
      "SELECT r.order_id, o.currency FROM customer_returns r"
      " LEFT JOIN orders o ON o.id = r.order_id AND o.owner_id = r.owner_id WHERE r.owner_id = ?1 AND r.id = ?2",
      {owner, return_id},
      [](const Row& row) -> Result<OrderLink> {
        auto id = row.column_optional_i64(0);
        if (!id) return fail(id.error());
        auto order_currency = row.column_optional_text(1);
        if (!order_currency) return fail(order_currency.error());
        return OrderLink{*id, std::move(*order_currency)};
      },
      Caching::Cached);
  if (!order) return fail(order.error());
  // An absent order currency compares unequal to any text, so it is refused as well.
  if (!order->order_id || order->currency != currency) return fail(rejected());
  auto limits = check_refund_limits(conn, owner, return_id, *order->order_id, settlement);
  if (!limits) return fail(limits.error());

  // Recording.
  bool manual = settlement.method == RefundMethod::Manual;
  // A manual refund is final when recorded and completes the return here. Any other stays pending
  // with the return still approved, until finish_return_refund_operation settles it.
  auto state = manual ? ReturnOperationState::Done : ReturnOperationState::Pending;
  details->refund = records::ReturnRefundRecord{settlement, state, "", std::nullopt};
  if (manual) details->status = ReturnStatus::Completed;
  // Both parts are needed for a later repeat: "request" is what the new canonical text is compared
  // with, and "settlement" is what the repeat is answered with.
  nlohmann::json request_json = {{"request", canonical}, {"settlement", json::to_value(settlement)}};
  // The row goes in without its external id, which needs the id returned here; the UPDATE below
  // adds it in the same transaction.
  auto operation_id = query_one_row(
      conn,
      "INSERT INTO return_operations (owner_id, return_id, kind, state, request_json) VALUES (?1, ?2, 'refund', ?3, ?4)"
      " RETURNING id",
      {owner, return_id, json::enum_text(state), request_json.dump()}, [](const Row& row) { return row.column_i64(0); });
  if (!operation_id) return fail(operation_id.error());
  auto named = conn.execute("UPDATE return_operations SET external_id = ?3 WHERE id = ?1 AND owner_id = ?2",
                            {*operation_id, owner,
                             return_operation_external_id(records::ReturnOperationKind::Refund, owner, *operation_id)});
  if (!named) return fail(named.error());
  if (*named != 1) return fail(rejected());
  auto created_at = load_operation_created_at(conn, owner, *operation_id);
  if (!created_at) return fail(created_at.error());
  details->refund->createdAt = std::move(*created_at);
  // Has to run after the insert and before the save, so that the written document lists the new
  // operation.
  auto operations = refresh_latest_operations(conn, owner, return_id, *details);
  if (!operations) return fail(operations.error());
  auto saved = save_return_details_json(conn, owner, return_id, *details);
  if (!saved) return fail(saved.error());
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  return RefundOperationStart{std::move(*details), std::move(settlement), *operation_id, manual};
}

// Settles a pending refund once. The document and the operation row must both still be pending, so
// a second call for the same operation is rejected and cannot overwrite the first verdict.
Result<records::ReturnDetails> finish_return_refund_operation(Connection& conn, std::int64_t owner,
                                                              std::int64_t return_id, std::int64_t operation_id,
                                                              ReturnOperationState state,
                                                              const std::optional<std::string>& error) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto details = load_return_details_json(conn, owner, return_id);
  if (!details) return fail(details.error());
  if (!details->refund || details->refund->state != ReturnOperationState::Pending) return fail(rejected());
  std::optional<std::string> stored_error;
  // The same cut text goes to the row and the document. When no error is given, both are cleared,
  // which also removes a mark left by mark_return_refund_outcome_unknown.
  if (error) stored_error = cut_operation_error(*error);
  auto changed = conn.execute(
      "UPDATE return_operations SET state = ?4, error = ?5 WHERE id = ?1 AND owner_id = ?2 AND return_id = ?3"
      " AND kind = 'refund' AND state = 'pending'",
      {operation_id, owner, return_id, json::enum_text(state), stored_error});
  if (!changed) return fail(changed.error());
  // No row changes when the operation is already settled or belongs to another return. Returning
  // here leaves the document unwritten, so the two cannot drift apart.
  if (*changed != 1) return fail(rejected());
  if (details->refund->createdAt.empty()) {
    auto created_at = load_operation_created_at(conn, owner, operation_id);
    if (!created_at) return fail(created_at.error());
    details->refund->createdAt = std::move(*created_at);
  }
  details->refund->state = state;
  details->refund->error = stored_error;
  // Only a done refund completes the return. After a failed one it is approved, the status
  // run_return_refund_operation requires for another attempt.
  details->status = state == ReturnOperationState::Done ? ReturnStatus::Completed : ReturnStatus::Approved;
  auto saved = save_return_details_json(conn, owner, return_id, *details);
  if (!saved) return fail(saved.error());
  auto committed = tx->commit();
  if (!committed) return fail(committed.error());
  // Read again after the commit, because the object in hand still lists the operation as it was
  // before the update.
  return load_return_details_json(conn, owner, return_id);
}

// Notes that the result of a sent refund is not known, without settling it: the row and the
// document stay pending. Until it is settled, the same request is answered from the row and a
// different one is refused, so the money is not requested twice.
Status mark_return_refund_outcome_unknown(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                          std::int64_t operation_id) {
  auto tx = ImmediateTransaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto details = load_return_details_json(conn, owner, return_id);
  if (!details) return fail(details.error());
  if (!details->refund || details->refund->state != ReturnOperationState::Pending) return fail(rejected());
  auto changed = conn.execute(
      "UPDATE return_operations SET error = ?4 WHERE id = ?1 AND owner_id = ?2 AND return_id = ?3"
      " AND kind = 'refund' AND state = 'pending'",
      {operation_id, owner, return_id, kRefundOutcomeUnknown});
  if (!changed) return fail(changed.error());
  if (*changed != 1) return fail(rejected());
  details->refund->error = std::string(kRefundOutcomeUnknown);
  auto saved = save_return_details_json(conn, owner, return_id, *details);
  if (!saved) return fail(saved.error());
  return tx->commit();
}

// Adds the platform's refund id to a pending operation and leaves the rest of its request JSON as
// it is, so repeats are still recognised. No owner id is given; the operation is tied to the
// account and the external return id through its return instead.
Status record_allegro_refund_id(Connection& conn, std::int64_t account_id, const std::string& return_external_id,
                                const std::string& operation_external_id, const std::string& refund_id) {
  auto changed = conn.execute(
      "UPDATE return_operations SET request_json = json_set(request_json, '$.allegroRefundId', ?4)"
      " WHERE external_id = ?3 AND kind = 'refund' AND state = 'pending'"
      " AND coalesce(json_extract(request_json, '$.allegroRefundId'), ?4) = ?4"
      " AND EXISTS (SELECT 1 FROM customer_returns r WHERE r.id = return_operations.return_id"
      "   AND r.owner_id = return_operations.owner_id AND r.account_id = ?1 AND r.external_id = ?2)",
      {account_id, return_external_id, operation_external_id, refund_id});
  if (!changed) return fail(changed.error());
  // The coalesce accepts a row with no refund id yet or with this same one. Recording "r1" twice
  // succeeds both times; "r2" after "r1" changes no row and is rejected.
  if (*changed != 1) return fail(rejected());
  return {};
}

// Moves the outcome of the return's own operations from a carried-over document into the stored
// one. It reads the operations table to decide what to move, so those rows must be in place before
// the call, and it relies on the caller's transaction.
Status carry_return_operation_record(Connection& conn, std::int64_t owner, std::int64_t return_id,
                                     const std::string& live_details) {
  // Read as plain JSON: only the members below move, whatever else the
  // documents hold.
  auto live = json::read<nlohmann::json>(live_details);
  if (!live) return fail(live.error().to_app_error());
  auto text = query_one_row(conn, "SELECT details_json FROM customer_returns WHERE owner_id = ?1 AND id = ?2",
                            {owner, return_id}, [](const Row& row) { return row.column_text(0); });
  if (!text) return fail(text.error());
  auto stored = json::read<nlohmann::json>(*text);
  if (!stored) return fail(stored.error().to_app_error());
  if (!live->is_object() || !stored->is_object()) return {};
  // Gives the state of the newest operation of a kind, or none. Without an operation of that kind,
  // the refund or rejection in the live document is not taken over.
  auto latest_state = [&](std::string_view kind) {
    return query_optional_row(
        conn,
        "SELECT state FROM return_operations WHERE owner_id = ?1 AND return_id = ?2 AND kind = ?3 ORDER BY id DESC "
        "LIMIT 1",
        {owner, return_id, kind}, [](const Row& row) { return row.column_text(0); });
  };
  auto refund = latest_state("refund");
  if (!refund) return fail(refund.error());
  auto reject = latest_state("reject");
  if (!reject) return fail(reject.error());
  const auto live_refund = live->find("refund");
  if (*refund && live_refund != live->end() && live_refund->is_object()) {
    (*stored)["refund"] = *live_refund;
    // The status follows the refund unless the refund failed: a failed one did not move the return
    // on, so the stored status stands.
    const auto status = live->find("status");
    if (live_refund->value("state", std::string()) != json::enum_text(ReturnOperationState::Failed) &&
        status != live->end())
      (*stored)["status"] = *status;
  }
  const auto live_rejection = live->find("rejection");
  // Only a rejection that went through counts; a pending or failed one leaves the stored document
  // alone. This runs after the refund step, so its rejected status wins over one copied there, and
  // the receipt is cleared with it.
  if (*reject && **reject == json::enum_text(ReturnOperationState::Done) && live_rejection != live->end() &&
      live_rejection->is_object()) {
    (*stored)["rejection"] = *live_rejection;
    (*stored)["status"] = std::string(json::enum_text(ReturnStatus::Rejected));
    (*stored)["receipt"] = nullptr;
  }
  // The version goes up so that save_refreshed_return_details drops a refresh computed from the
  // document before this change. Parcels are left alone, as none of the moved members concerns
  // them.
  auto written =
      conn.execute("UPDATE customer_returns SET details_json = ?3, version = version + 1 WHERE owner_id = ?1 AND id = ?2",
                   {owner, return_id, stored->dump()});
  if (!written) return fail(written.error());
  return {};
}

// Attaches waiting operations to returns that are now stored, matched by account and external
// return id. Without a return id it covers all of the owner's returns. It opens no transaction, so
// the caller needs one: the delete, insert and clean-up of a return belong together.
Status tie_waiting_return_operations(Connection& conn, std::int64_t owner, std::optional<std::int64_t> return_id) {
  struct Tie {
    std::int64_t return_id = 0;
    std::string details;
  };
  // The details of the newest waiting row of each return: the rows of one
  // return were carried over together.
  auto ties = query_row_list(
      conn,
      "SELECT r.id, (SELECT w.return_details_json FROM return_operations_waiting w WHERE w.owner_id = r.owner_id "
      "AND w.account_id = r.account_id AND w.return_external_id = r.external_id ORDER BY w.id DESC LIMIT 1) "
      "FROM customer_returns r WHERE r.owner_id = ?1 AND (?2 IS NULL OR r.id = ?2) AND EXISTS (SELECT 1 FROM "
      "return_operations_waiting w WHERE w.owner_id = r.owner_id AND w.account_id = r.account_id AND "
      "w.return_external_id = r.external_id) ORDER BY r.id",
      {owner, Param(return_id)}, [](const Row& row) -> Result<Tie> {
        auto id = row.column_i64(0);
        if (!id) return fail(id.error());
        auto details = row.column_text(1);
        if (!details) return fail(details.error());
        return Tie{*id, std::move(*details)};
      });
  if (!ties) return fail(ties.error());
  // Shared by the three statements below so that they pick the same waiting rows; each must bind
  // the owner as ?1 and the local return id as ?2.
  constexpr std::string_view kWaitingOfReturn =
      "FROM return_operations_waiting w JOIN customer_returns r ON r.owner_id = w.owner_id AND "
      "r.account_id = w.account_id AND r.external_id = w.return_external_id WHERE w.owner_id = ?1 AND r.id = ?2";
  for (const auto& tie : *ties) {
    // Waiting rows keep their ids, which their external ids were built from. Rows already stored
    // under those ids are removed first so that the insert does not collide with them.
    auto replaced = conn.execute(
        "DELETE FROM return_operations WHERE owner_id = ?1 AND id IN (SELECT w.id " + std::string(kWaitingOfReturn) +
            ")",
        {owner, tie.return_id});
    if (!replaced) return fail(replaced.error());
    // A pending waiting row is left out when the return already has a pending operation of that
    // kind, so the insert does not add a second open one beside it. Settled rows go in regardless.
    auto inserted = conn.execute(
        "INSERT INTO return_operations (id, owner_id, return_id, kind, state, request_json, external_id, error, "
        "created_at) SELECT w.id, w.owner_id, r.id, w.kind, w.state, w.request_json, w.external_id, w.error, "
        "w.created_at " + std::string(kWaitingOfReturn) +
            " AND NOT (w.state = 'pending' AND EXISTS (SELECT 1 FROM return_operations x WHERE x.owner_id = "
            "w.owner_id AND x.return_id = r.id AND x.kind = w.kind AND x.state = 'pending')) ORDER BY w.id",
        {owner, tie.return_id});
    if (!inserted) return fail(inserted.error());
    // Comes after the insert, because it looks up the latest state of each kind in
    // return_operations.
    if (auto carried = carry_return_operation_record(conn, owner, tie.return_id, tie.details); !carried)
      return carried;
    // Clearing the waiting rows last ends the work for this return: a later call no longer finds
    // it and does not carry the old document over newer changes.
    auto tied = conn.execute(
        "DELETE FROM return_operations_waiting WHERE owner_id = ?1 AND id IN (SELECT w.id " +
            std::string(kWaitingOfReturn) + ")",
        {owner, tie.return_id});
    if (!tied) return fail(tied.error());
  }
  return {};
}

}  // namespace vestrano::db::returns
