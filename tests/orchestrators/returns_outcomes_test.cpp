// The platform's verdict on unsettled return operations, as tables: what an
// InPost Merchant return and refund, and an Allegro return and its refunds,
// make of a pending rejection or refund. A final decision of the platform
// that contradicts ours fails the operation; only an open return keeps it
// pending.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "orchestrators/returns/platforms/allegro_returns.hpp"
#include "orchestrators/returns/platforms/inpost_merchant_returns.hpp"

namespace vestrano::orchestrators::returns {
namespace {

using Json = nlohmann::json;
using records::ReturnOperationState;
using State = ReturnOperationState;

// Turns a JSON fixture into a typed record through json::read, so the tables state platform
// answers as JSON. The function returns a value, which rules out ASSERT: a fixture that doesn't
// read is reported with its text, and the test goes on with a default T.
template <class T>
T read(const Json& value) {
  auto r = json::read<T>(value.dump());
  EXPECT_TRUE(r) << value.dump() << "\n" << (r ? std::string() : r.error().message);
  return r ? std::move(*r) : T{};
}

// The id of the one entry in merchant_reasons. A stored rejection code has to be such an id; the
// entry's own code, "DAMAGED", is not accepted in its place.
constexpr const char* kReason = "3b0d7f3e-1c2a-4e5f-9a8b-7c6d5e4f3a2b";

// A return of order IM-1, the order that a refund must name to count as this return's. Order lines
// stay empty because the verdicts tested with it rest on the status, the reason and the refund.
inpost_merchant::InpostMerchantReturnDetails merchant_return(const std::string& status,
                                                             std::optional<std::string> reject_reason = {}) {
  Json r = {{"id", "11111111-1111-4111-8111-111111111111"},
            {"orderId", "IM-1"},
            {"client", {{"firstName", "Ewa"}, {"lastName", "Nowak"}, {"email", "e@x"}, {"phoneNumber", "1"}}},
            {"orderLines", Json::array()},
            {"status", status},
            {"createdAt", "2026-12-01T10:00:00Z"}};
  // Without a reason the key is absent, not null.
  if (reject_reason) r["rejectReason"] = *reject_reason;
  return read<inpost_merchant::InpostMerchantReturnDetails>(r);
}

// The platform reports a rejection by the description, while our operation stores the id. This
// dictionary links the two, so "Produkt uszkodzony" can be recognised as the reason that was asked
// for.
std::vector<inpost_merchant::InpostMerchantDictionaryEntry> merchant_reasons() {
  return {read<inpost_merchant::InpostMerchantDictionaryEntry>(
      Json{{"id", kReason}, {"code", "DAMAGED"}, {"description", "Produkt uszkodzony"}})};
}

// An order of one line, the offer `offer` at `money`.
inpost_merchant::InpostMerchantOrder merchant_order(const char* offer, const Json& money) {
  // The same money goes into each price field, so a test doesn't depend on which of them the
  // mapping reads.
  return read<inpost_merchant::InpostMerchantOrder>(Json{
      {"id", "IM-1"}, {"organizationId", "6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5"},
      {"createdAt", "2026-12-01T10:00:00Z"}, {"status", "ACCEPTED"},
      {"delivery", {{"deliveryType", "APM"}, {"parcels", Json::array()}}},
      {"orderLines", Json::array({{{"offer", {{"offerId", offer}, {"product", {{"productId", "P1"}, {"name", "Kubek"}}},
                                             {"price", money}, {"finalPrice", money}, {"basePrice", money}}}}})},
      {"finalPrice", money}, {"basePrice", money},
      {"paymentDetails", {{"selectedPaymentType", "BLIK_CODE"}, {"payments", Json::array()}}}});
}

// Sets the total alone. The lines and the delivery keep their defaults, as the tables below
// compare totals.
records::RefundSettlement settlement(std::int64_t minor, const std::string& currency = "PLN") {
  records::RefundSettlement s;
  s.amount = Money{minor, currency};
  return s;
}

// Runs a single pending rejection against each state the return can be in. The operation stays
// pending while the return is NEW, is done when the platform's rejection doesn't contradict ours,
// and fails on an acceptance or on a different known reason.
TEST(InpostMerchantOutcomes, RejectionsFollowTheReturnsStatusAndAFinalContraryDecisionFails) {
  struct Case {
    const char* name;
    std::string status;
    std::optional<std::string> platform_reason;
    std::optional<std::string> code;  // the stored reason id
    State state;
    std::optional<std::string> outcome_code;
  };
  const std::string differs(err::return_reject_decision_differs);
  // The platform's text is compared with the description found under the stored id, ignoring outer
  // spaces. Where there is nothing to compare, because the text is blank or the id has left the
  // dictionary, a REJECTED status is enough for Done. A code that is missing or isn't shaped like
  // an id fails even while the return is NEW, since waiting could not settle it.
  const Case cases[] = {
      {"still new", "NEW", {}, kReason, State::Pending, std::string(err::return_reject_unconfirmed)},
      {"accepted instead", "ACCEPTED", {}, kReason, State::Failed, differs},
      {"rejected as asked", "REJECTED", " Produkt uszkodzony ", kReason, State::Done, {}},
      {"rejected without a reason", "REJECTED", "  ", kReason, State::Done, {}},
      {"rejected for another reason", "REJECTED", "Niekompletny zwrot", kReason, State::Failed, differs},
      {"reason no longer in the dictionary", "REJECTED", "Cokolwiek", "0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d",
       State::Done, {}},
      {"stored code not a reason id", "NEW", {}, "DAMAGED", State::Failed,
       std::string(err::return_reject_code_unsupported)},
      {"no stored code", "NEW", {}, {}, State::Failed, std::string(err::return_reject_code_unsupported)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The seller's own words, "uszkodzony", differ from the dictionary's description. The
    // "rejected as asked" row is still Done, so the two need not be equal.
    records::ReturnDecisionReject decision{c.code, "uszkodzony"};
    auto outcomes = reconcile_inpost_merchant_operations(merchant_return(c.status, c.platform_reason),
                                                         merchant_reasons(), {{"return-reject:7:1", decision}}, {});
    ASSERT_TRUE(outcomes) << outcomes.error().full_text();
    // One pending operation gives exactly one outcome, carrying the operation's own external id so
    // that the caller can match it to the stored row.
    ASSERT_EQ(outcomes->size(), 1u);
    EXPECT_EQ((*outcomes)[0].external_id, "return-reject:7:1");
    EXPECT_EQ((*outcomes)[0].state, c.state);
    EXPECT_EQ((*outcomes)[0].code, c.outcome_code);
  }
}

// Two sources decide here. A refund that belongs to the order is judged by its payment status;
// without one, the return's status decides, giving Pending for ACCEPTED and Failed for REJECTED.
TEST(InpostMerchantOutcomes, RefundsFollowThePaymentStatusMustBelongToTheOrderAndTellAnotherAmount) {
  struct Case {
    const char* name;
    std::string status;
    std::optional<Json> refund;  // none: no refund fetched
    std::int64_t settled_minor;
    State state;
    std::optional<std::string> code;
  };
  // Gives a refund of 0.125 PLN on order IM-1 with the given keys put over it. The merge replaces
  // top-level keys whole, so a row that changes the currency must repeat the amount, and nullptr
  // makes the value a JSON null. The amount is 12.5 minor units and rounds up to 13, so a
  // settlement of 13 agrees with it and one of 12 does not.
  auto refund = [](Json extra) {
    Json r = {{"id", "22222222-2222-4222-8222-222222222222"},
              {"submissionId", "11111111-1111-4111-8111-111111111111"},
              {"dateSubmitted", "2026-12-02T10:00:00Z"},
              {"status", "ACCEPTED"},
              {"refundAmount", {{"amount", 0.125}, {"currency", "PLN"}}},
              {"order", {{"orderId", "IM-1"}}}};
    r.update(extra);
    return r;
  };
  // The code is followed by a colon and its arguments as JSON. The amount is the platform's,
  // already rounded: 0.125 is shown as 0.13.
  const std::string differs = R"(err_inpost_merchant_refund_amount_differs:{"amount":"0.13 PLN"})";
  // The payment status sets the state, and a differing amount changes the code alone. So 12
  // against 13 is still Done when REFUNDED and still Pending when NEW. PARTIALLY_REFUNDED and
  // DECLINED keep their own codes, which tell the seller more than the difference would. When the
  // amount is null or negative there is nothing to name, and the code stands without arguments.
  const Case cases[] = {
      {"accepted, no refund id yet", "ACCEPTED", {}, 13, State::Pending,
       std::string(err::return_refund_id_unconfirmed)},
      {"not accepted, no refund", "REJECTED", {}, 13, State::Failed, std::string(err::return_refund_failed)},
      {"refunded, half rounds up", "ACCEPTED", refund({{"refundPaymentStatus", "REFUNDED"}}), 13, State::Done, {}},
      // Another amount than the one asked for: the refund's own payment all
      // the same, with the code that asks the seller to check it (a partial
      // or declined payment keeps its own), naming InPost Merchant's amount
      // where it reads as one.
      {"another amount, paid", "ACCEPTED", refund({{"refundPaymentStatus", "REFUNDED"}}), 12, State::Done, differs},
      {"another amount, paying", "ACCEPTED", refund({{"refundPaymentStatus", "NEW"}}), 12, State::Pending, differs},
      {"another amount, partial", "ACCEPTED", refund({{"refundPaymentStatus", "PARTIALLY_REFUNDED"}}), 12,
       State::Pending, std::string(err::return_refund_partial)},
      {"another amount, declined", "ACCEPTED",
       refund({{"refundPaymentStatus", "DECLINED"}, {"paymentDeclinedReason", "MERCHANT_INSUFFICIENT_BALANCE"}}), 12,
       State::Failed, std::string(err::return_refund_declined_balance)},
      {"another currency", "ACCEPTED",
       refund({{"refundPaymentStatus", "REFUNDED"}, {"refundAmount", {{"amount", 0.125}, {"currency", "EUR"}}}}), 13,
       State::Done, R"(err_inpost_merchant_refund_amount_differs:{"amount":"0.13 EUR"})"},
      {"no amount", "ACCEPTED", refund({{"refundPaymentStatus", "NEW"}, {"refundAmount", nullptr}}), 13,
       State::Pending, std::string(err::inpost_merchant_refund_amount_differs)},
      {"an amount that does not read", "ACCEPTED",
       refund({{"refundPaymentStatus", "REFUNDED"}, {"refundAmount", {{"amount", -1.0}, {"currency", "PLN"}}}}), 13,
       State::Done, std::string(err::inpost_merchant_refund_amount_differs)},
      // A refund of another order is none of this return's: an accepted
      // return's own stays to be confirmed, never read as nothing paid.
      {"another order", "ACCEPTED", refund({{"refundPaymentStatus", "REFUNDED"}, {"order", {{"orderId", "IM-2"}}}}),
       13, State::Pending, std::string(err::return_refund_id_unconfirmed)},
      {"another order, not accepted", "REJECTED",
       refund({{"refundPaymentStatus", "REFUNDED"}, {"order", {{"orderId", "IM-2"}}}}), 13, State::Failed,
       std::string(err::return_refund_failed)},
      {"still new", "ACCEPTED", refund({{"refundPaymentStatus", "NEW"}}), 13, State::Pending, {}},
      {"partial", "ACCEPTED", refund({{"refundPaymentStatus", "PARTIALLY_REFUNDED"}}), 13, State::Pending,
       std::string(err::return_refund_partial)},
      {"declined, balance", "ACCEPTED",
       refund({{"refundPaymentStatus", "DECLINED"}, {"paymentDeclinedReason", "MERCHANT_INSUFFICIENT_BALANCE"}}), 13,
       State::Failed, std::string(err::return_refund_declined_balance)},
      {"declined, exceeded", "ACCEPTED",
       refund({{"refundPaymentStatus", "DECLINED"}, {"paymentDeclinedReason", "TOTAL_ORDER_REFUNDS_AMOUNT_EXCEEDED"}}),
       13, State::Failed, std::string(err::return_refund_declined_exceeded)},
      {"declined, no reason", "ACCEPTED", refund({{"refundPaymentStatus", "DECLINED"}}), 13, State::Failed,
       std::string(err::return_refund_failed)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry starts without a refund, which is what the reconciler gets when none was fetched.
    // The next line fills it for the rows that have one.
    InpostRefundEntry entry{"return-refund:7:2", settlement(c.settled_minor), std::nullopt};
    if (c.refund) entry.refund = read<inpost_merchant::InpostMerchantRefundDetails>(*c.refund);
    // No rejections are passed, so the single outcome is the refund's.
    auto outcomes = reconcile_inpost_merchant_operations(merchant_return(c.status), merchant_reasons(), {}, {entry});
    ASSERT_TRUE(outcomes);
    ASSERT_EQ(outcomes->size(), 1u);
    EXPECT_EQ((*outcomes)[0].state, c.state);
    EXPECT_EQ((*outcomes)[0].code, c.code);
  }
}

// A returned product's reason is its own; absent or blank, the return's.
TEST(InpostMerchantReturnItems, ABlankProductReasonFallsBackToTheReturnsReason) {
  // The order and the returned line carry the same offer id, which ties the returned item to its
  // order line.
  constexpr const char* kOffer = "11111111-2222-4333-8444-555555555555";
  const Json money = {{"amount", 12.5}, {"currency", "PLN"}};
  const auto order = merchant_order(kOffer, money);
  struct Case {
    // The two reasons have different shapes at the platform: the product's is a plain string, the
    // return's an object with a "text" field.
    const char* name;
    Json product_reason;  // null: no key
    Json return_reason;   // null: no key
    std::optional<std::string> shown;
  };
  // The product's reason is tried first, then the return's, and a text of spaces counts as absent
  // at both levels. With "  " on the product and "Niezgodny z opisem" on the return, the latter is
  // shown; with both blank, nothing is.
  const Case cases[] = {
      {"ProductReason", "Za mały", {{"text", "Niezgodny z opisem"}}, "Za mały"},
      {"BlankProductReason", "  ", {{"text", "Niezgodny z opisem"}}, "Niezgodny z opisem"},
      {"NoProductReason", nullptr, {{"text", "Niezgodny z opisem"}}, "Niezgodny z opisem"},
      {"BlankBoth", "", {{"text", " "}}, std::nullopt},
      {"NoneAtAll", nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json product = {{"productId", "P1"}, {"name", "Kubek"}};
    // A null in the table means that the key is left out, so those rows test a missing field and
    // not a null one.
    if (!c.product_reason.is_null()) product["returnReason"] = c.product_reason;
    Json item = {{"id", "22222222-2222-4222-8222-222222222222"},
                 {"orderId", "IM-1"},
                 {"client", {{"firstName", "Ewa"}, {"lastName", "Nowak"}, {"email", "e@x"}, {"phoneNumber", "1"}}},
                 {"orderLines", Json::array({{{"offer", {{"offerId", kOffer}, {"product", product}, {"price", money}}}}})},
                 {"status", "NEW"},
                 {"createdAt", "2026-12-02T10:00:00Z"}};
    if (!c.return_reason.is_null()) item["returnReason"] = c.return_reason;
    auto mapped = map_inpost_merchant_return(read<inpost_merchant::InpostMerchantReturnListItem>(item), order, {});
    ASSERT_TRUE(mapped) << mapped.error().full_text();
    ASSERT_EQ(mapped->details.items.size(), 1u);
    const auto& reason = mapped->details.items[0].customerReason;
    if (!c.shown) {
      // Either no reason at all or a reason without a category passes here: the seller sees
      // nothing in both cases. The continue keeps such rows away from the assertion below, which
      // demands a category.
      EXPECT_FALSE(reason && reason->category);
      continue;
    }
    ASSERT_TRUE(reason && reason->category);
    // The platform's words are kept as raw form text, so they are compared in that form.
    EXPECT_EQ(*reason->category, FormText(FormTextRaw{*c.shown}));
  }
}

// What a return's status at InPost Merchant lets the seller do, and what the
// platform decided: only a NEW return takes a refund or a rejection through
// the platform; ACCEPTED (accepted and paid there) and REJECTED are shown as
// the platform's decision, the list telling only which it was and the
// return's own record the reason, the refund and its payment.
TEST(InpostMerchantReturnStatus, OnlyAnUndecidedReturnTakesARefundOrARejectionAndADecidedOneShowsTheDecision) {
  constexpr const char* kOffer = "11111111-2222-4333-8444-555555555555";
  // Used as the price of the order's line and as the refunded amount in the second table, where
  // 36.04 has to come out as 3604 minor units.
  const Json money = {{"amount", 36.04}, {"currency", "PLN"}};
  const auto order = merchant_order(kOffer, money);
  using K = records::PlatformDecisionKind;
  using RS = records::ReturnStatus;
  struct Case {
    const char* name;
    const char* status;
    bool delivered;
    RS shown;
    bool refund_via_api, reject_via_api;
    std::optional<K> decided;
  };
  // Delivery matters only to the status of a NEW return, which is Reported before it and Received
  // after it. Both can be refunded or rejected through the platform. Once the platform has
  // decided, both capabilities are gone and the decision is filled in.
  const Case cases[] = {
      {"NewOnItsWay", "NEW", false, RS::Reported, true, true, std::nullopt},
      {"NewDelivered", "NEW", true, RS::Received, true, true, std::nullopt},
      {"AcceptedAndPaidThere", "ACCEPTED", true, RS::Completed, false, false, K::Accepted},
      {"RejectedThere", "REJECTED", true, RS::Rejected, false, false, K::Rejected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json item = {{"id", "22222222-2222-4222-8222-222222222222"},
                 {"orderId", "IM-1"},
                 {"client", {{"firstName", "Ewa"}, {"lastName", "Nowak"}, {"email", "e@x"}, {"phoneNumber", "1"}}},
                 {"orderLines", Json::array({{{"offer", {{"offerId", kOffer}, {"product", {{"productId", "P1"},
                                                                                          {"name", "Kubek"}}},
                                                          {"price", money}}}}})},
                 {"status", c.status},
                 {"createdAt", "2026-12-02T10:00:00Z"}};
    // The arrival is told by the presence of deliveredAt; the status text stays NEW either way.
    if (c.delivered) item["deliveredAt"] = "2026-12-04T10:00:00Z";
    auto mapped = map_inpost_merchant_return(read<inpost_merchant::InpostMerchantReturnListItem>(item), order,
                                             merchant_reasons());
    ASSERT_TRUE(mapped) << mapped.error().full_text();
    const auto& d = mapped->details;
    EXPECT_EQ(d.status, c.shown);
    EXPECT_EQ(d.capabilities.refundViaApi, c.refund_via_api);
    EXPECT_EQ(d.capabilities.rejectViaApi, c.reject_via_api);
    // The dictionary is passed in for each row, but its entry is offered only where a rejection is
    // possible. A decided return must not carry reasons that can't be used.
    EXPECT_EQ(d.capabilities.rejectionReasons.size(), c.reject_via_api ? 1u : 0u);
    // An ASSERT, because the block below reads the decision. Once both sides agree on having a
    // value, c.decided is enough to guard that.
    ASSERT_EQ(d.platformDecision.has_value(), c.decided.has_value());
    if (c.decided) {
      EXPECT_EQ(d.platformDecision->kind, *c.decided);
      // The list carries neither the reason nor the refund.
      EXPECT_EQ(d.platformDecision->reason, std::nullopt);
      // Empty here means that the refund's state is not known yet. The return's own record answers
      // differently: there an ACCEPTED return without a payment status is Pending.
      EXPECT_EQ(d.platformDecision->refundState, std::nullopt);
    }
  }

  // The return's own record: the reason of a rejection, the refund of an
  // acceptance and where its payment stands.
  struct Detail {
    const char* name;
    Json extra;
    std::optional<records::PlatformDecision> decision;
  };
  using records::PlatformDecision;
  // The expected values are kind, reason, amount and refund state. A rejection's reason is
  // trimmed, and a blank one becomes no reason. For an acceptance REFUNDED gives Done, DECLINED
  // gives Failed, and a partial or missing payment status gives Pending. The amount is shown
  // whenever the record has one, even for a declined payment, and its absence doesn't prevent a
  // decision.
  const Detail details[] = {
      {"New", {{"status", "NEW"}}, std::nullopt},
      {"RejectedWithReason", {{"status", "REJECTED"}, {"rejectReason", "  Produkt uszkodzony  "}},
       PlatformDecision{K::Rejected, "Produkt uszkodzony", std::nullopt, std::nullopt}},
      {"RejectedBlankReason", {{"status", "REJECTED"}, {"rejectReason", " "}},
       PlatformDecision{K::Rejected, std::nullopt, std::nullopt, std::nullopt}},
      {"AcceptedPaid", {{"status", "ACCEPTED"}, {"refundPaymentStatus", "REFUNDED"}, {"refundAmount", money}},
       PlatformDecision{K::Accepted, std::nullopt, Money{3604, "PLN"}, State::Done}},
      {"AcceptedPaying", {{"status", "ACCEPTED"}, {"refundPaymentStatus", "PARTIALLY_REFUNDED"}},
       PlatformDecision{K::Accepted, std::nullopt, std::nullopt, State::Pending}},
      {"AcceptedNoPaymentYet", {{"status", "ACCEPTED"}}, PlatformDecision{K::Accepted, std::nullopt, std::nullopt, State::Pending}},
      {"AcceptedDeclined", {{"status", "ACCEPTED"}, {"refundPaymentStatus", "DECLINED"}, {"refundAmount", money}},
       PlatformDecision{K::Accepted, std::nullopt, Money{3604, "PLN"}, State::Failed}},
  };
  for (const auto& c : details) {
    SCOPED_TRACE(c.name);
    Json r = {{"id", "11111111-1111-4111-8111-111111111111"},
              {"orderId", "IM-1"},
              {"client", {{"firstName", "Ewa"}, {"lastName", "Nowak"}, {"email", "e@x"}, {"phoneNumber", "1"}}},
              {"orderLines", Json::array()},
              {"createdAt", "2026-12-01T10:00:00Z"}};
    // The base record has no status of its own; each row's extra keys supply it.
    r.update(c.extra);
    // The whole decision is compared, so a field that is filled when it should be empty fails the
    // row too.
    EXPECT_EQ(inpost_merchant_platform_decision(read<inpost_merchant::InpostMerchantReturnDetails>(r)), c.decision);
  }
}

// Outcomes come out in a fixed order: the rejections as they were given, then the refunds. The ids
// 3 and 2 are passed in descending order to show that the list is not sorted by id.
TEST(InpostMerchantOutcomes, RejectionsComeBeforeRefundsWhateverTheirOrder) {
  InpostRefundEntry refund{"return-refund:7:1", settlement(100), std::nullopt};
  records::ReturnDecisionReject decision{std::string(kReason), ""};
  auto outcomes = reconcile_inpost_merchant_operations(
      merchant_return("NEW"), merchant_reasons(), {{"return-reject:7:3", decision}, {"return-reject:7:2", decision}},
      {refund});
  ASSERT_TRUE(outcomes);
  std::vector<std::string> ids;
  // Only the ids are collected. What the verdicts are for a NEW return is a matter for the tables
  // above.
  for (const auto& o : *outcomes) ids.push_back(o.external_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"return-reject:7:3", "return-reject:7:2", "return-refund:7:1"}));
}

// The return id is fixed as "r-1", which the reconciler compares with the id it was asked about.
// Without a rejection the key is left out.
platforms::AllegroCustomerReturn allegro_return(const std::string& status, std::optional<Json> rejection) {
  Json r = {{"id", "r-1"}, {"orderId", "7c1d2e3f-4a5b-4c6d-8e7f-0a1b2c3d4e5f"}, {"status", status}};
  if (rejection) r["rejection"] = *rejection;
  return read<platforms::AllegroCustomerReturn>(r);
}

// Allegro shows a rejection as a code with a reason, so both are matched against the stored
// decision. An open return without a rejection leaves the operation pending; a finished or
// rejected one that doesn't match fails it.
TEST(AllegroOutcomes, RejectionsAreDoneWhenShownPendingWhileOpenAndFailedOnceAllegroDecidedOtherwise) {
  struct Case {
    const char* name;
    std::string status;
    std::optional<Json> rejection;
    records::ReturnDecisionReject decision;
    State state;
    std::optional<std::string> code;
  };
  const std::string differs(err::return_reject_decision_differs);
  // A decision is a code and a reason. Without a code it stands for REFUND_REJECTED, and then a
  // reason is required: Allegro's "  Zniszczony " matches "Zniszczony" once trimmed, while a
  // missing reason doesn't. With a code such as ITEM_FIXED and a blank reason, whatever reason
  // Allegro shows is accepted. The last two rows could not be sent at all, so they fail although
  // the return is still open.
  const Case cases[] = {
      {"no rejection yet", "DELIVERED", {}, {std::nullopt, "Zniszczony"}, State::Pending,
       std::string(err::return_reject_unconfirmed)},
      {"shown with padded reason", "REJECTED", Json{{"code", "REFUND_REJECTED"}, {"reason", "  Zniszczony "}},
       {std::nullopt, "Zniszczony"}, State::Done, {}},
      {"another code", "REJECTED", Json{{"code", "ITEM_FIXED"}, {"reason", "Zniszczony"}},
       {std::nullopt, "Zniszczony"}, State::Failed, differs},
      {"same code without reason, closed", "REJECTED", Json{{"code", "REFUND_REJECTED"}},
       {std::nullopt, "Zniszczony"}, State::Failed, differs},
      {"code without a reason matches any reason", "REJECTED", Json{{"code", "ITEM_FIXED"}, {"reason", "x"}},
       {std::string("ITEM_FIXED"), "   "}, State::Done, {}},
      {"finished without any rejection", "FINISHED", {}, {std::nullopt, "Zniszczony"}, State::Failed, differs},
      {"a blank reason can never be sent", "DELIVERED", {}, {std::nullopt, "   "}, State::Failed,
       std::string(err::return_reject_reason_required)},
      {"an unknown code can never be sent", "DELIVERED", {}, {std::string("WHATEVER"), "x"}, State::Failed,
       std::string(err::return_reject_code_unsupported)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = reconcile_allegro_rejection("return-reject:7:1", "r-1", c.decision,
                                               allegro_return(c.status, c.rejection));
    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_EQ(outcome->state, c.state);
    EXPECT_EQ(outcome->code, c.code);
  }
  // The answer is for return r-1 while the operation belongs to r-2. That is an error and not a
  // verdict: marking the operation failed on another return's data would settle it wrongly.
  auto other = reconcile_allegro_rejection("return-reject:7:1", "r-2", {std::nullopt, "x"},
                                           allegro_return("REJECTED", {}));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text(), "Allegro: inny zwrot przy odświeżaniu odmowy");
}

// Allegro's refund is looked up by its id among the refunds fetched for the order. Its status sets
// the state, and the total can only add a code to that.
TEST(AllegroOutcomes, RefundsFollowTheirStatusMustBelongToTheOrderAndTellAnotherTotal) {
  const std::string form_id = "7c1d2e3f-4a5b-4c6d-8e7f-0a1b2c3d4e5f";
  const std::string payment_id = "0d6e2f7c-1111-4a4a-8b8b-000000000001";
  const std::string refund_id = "0d6e2f7c-2222-4a4a-8b8b-000000000002";
  // The order's total is 10.00, less than the 10.50 refunded below, and the rows still get their
  // verdicts. The refund is compared with the settlement, not with the order's total.
  auto form = read<platforms::AllegroCheckoutForm>(Json::parse(R"({"id":")" + form_id + R"(",
      "buyer":{"id":"b","email":"e","login":"l","guest":false},"payment":{"id":")" + payment_id + R"(","type":"ONLINE"},
      "status":"READY_FOR_PROCESSING","lineItems":[],"surcharges":[],
      "summary":{"totalToPay":{"amount":"10.00","currency":"PLN"}}})"));
  // The status, the total and the order vary; the refund id and the payment always match the form.
  // A mismatch can therefore come only from what a test passes in.
  auto refund = [&](const std::string& status, const std::string& amount, const std::string& order) {
    return read<platforms::AllegroRefundDetails>(Json{{"id", refund_id},
                                                      {"payment", {{"id", payment_id}}},
                                                      {"order", {{"id", order}}},
                                                      {"reason", "REFUND"},
                                                      {"status", status},
                                                      {"createdAt", "2026-12-02T10:00:00Z"},
                                                      {"totalValue", {{"amount", amount}, {"currency", "PLN"}}}});
  };
  struct Case {
    const char* name;
    std::string status;
    State state;
    std::optional<std::string> code;
  };
  // A status that isn't recognised counts as still in progress. It must not end the operation,
  // because the money may yet be paid or refused, and a later refresh can tell. PARTIAL is pending
  // as well, but with a code for the seller.
  const Case cases[] = {
      {"success", "SUCCESS", State::Done, {}},
      {"cancelled", "CANCELLED", State::Failed, std::string(err::allegro_refund_failed)},
      {"validate failed", "VALIDATE_FAILED", State::Failed, std::string(err::allegro_refund_failed)},
      {"partial", "PARTIAL", State::Pending, std::string(err::allegro_refund_partial)},
      {"in progress", "IN_PROGRESS", State::Pending, {}},
      {"unknown", "SOMETHING_NEW", State::Pending, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 1050 minor units and the text "10.50" are the same total, so no difference is reported in
    // this table.
    auto outcome = reconcile_allegro_refund("return-refund:7:1", refund_id, settlement(1050), form,
                                            {refund(c.status, "10.50", form_id)});
    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_EQ(outcome->state, c.state);
    EXPECT_EQ(outcome->code, c.code);
  }
  // An empty list of refunds is not an error: the outcome comes back with a code saying that the
  // refund was not found.
  auto none = reconcile_allegro_refund("return-refund:7:1", refund_id, settlement(1050), form, {});
  EXPECT_EQ(none->code, std::string(err::return_refund_not_found));
  // Another total than the one asked for: the refund's own status all the
  // same, with the code that asks the seller to check it (a failed or partial
  // refund keeps its own), naming Allegro's total where it reads as one.
  const std::string other_total = R"(err_allegro_refund_amount_differs:{"amount":"10.50 PLN"})";
  const Case other_totals[] = {
      {"paid", "SUCCESS", State::Done, other_total},
      {"paying", "IN_PROGRESS", State::Pending, other_total},
      {"partial", "PARTIAL", State::Pending, std::string(err::allegro_refund_partial)},
      {"cancelled", "CANCELLED", State::Failed, std::string(err::allegro_refund_failed)},
  };
  for (const auto& c : other_totals) {
    SCOPED_TRACE(std::string("another total, ") + c.name);
    // The same refund of 10.50 against a settlement of 1000 minor units, or 10.00. The states must
    // equal those of the first table; just the code for SUCCESS and IN_PROGRESS changes.
    auto outcome = reconcile_allegro_refund("x", refund_id, settlement(1000), form, {refund(c.status, "10.50", form_id)});
    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_EQ(outcome->state, c.state);
    EXPECT_EQ(outcome->code, c.code);
  }
  // A total that isn't a number can't be compared or named. The outcome still comes back, with the
  // plain code and no amount after it.
  auto unreadable = reconcile_allegro_refund("x", refund_id, settlement(1050), form, {refund("SUCCESS", "dużo", form_id)});
  ASSERT_TRUE(unreadable) << unreadable.error().full_text();
  EXPECT_EQ(unreadable->code, std::string(err::allegro_refund_amount_differs));
  // The order id differs from the form's in its last character alone. Allegro's refund of another
  // order is an error here, whereas the InPost Merchant table above treats one as no refund at
  // all.
  EXPECT_EQ(reconcile_allegro_refund("x", refund_id, settlement(1050), form,
                                     {refund("SUCCESS", "10.50", "7c1d2e3f-4a5b-4c6d-8e7f-0a1b2c3d4e50")})
                .error()
                .text(),
            "Allegro: refund innego zamówienia lub płatności");
}

// An Allegro return names its goods by offer alone; its lines are the
// order's line items, each by its own id, so that a receipt, a refund or a
// rejection of one line acts on that line. Two lines of the same product
// through two offers stay two lines of their own. Where the order holds two
// line items of the returned offer, the offer cannot tell which of them came
// back: the return is refused, not given to one of them.
TEST(AllegroReturnItems, EachItemIsItsOwnOrderLineAndAnOfferOfTwoLinesIsRefused) {
  const std::string form_id = "7c1d2e3f-4a5b-4c6d-8e7f-0a1b2c3d4e5f";
  const std::string white = "0d6e2f7c-3333-4a4a-8b8b-000000000001";
  const std::string in_set = "0d6e2f7c-3333-4a4a-8b8b-000000000002";
  // The lines share their name and the external id KUB-1 and differ in line id, offer and price.
  // Matching by product would therefore confuse them, and only the offer can tell them apart.
  const auto line = [](const std::string& id, const std::string& offer, const std::string& price) {
    return Json{{"id", id},
                {"offer", {{"id", offer}, {"name", "Kubek"}, {"external", {{"id", "KUB-1"}}}}},
                {"quantity", 2},
                {"originalPrice", {{"amount", price}, {"currency", "PLN"}}},
                {"price", {{"amount", price}, {"currency", "PLN"}}}};
  };
  // Wraps the given lines in the same order, so the two mappings below differ in nothing but their
  // lines.
  const auto form_of = [&](Json lines) {
    return read<platforms::AllegroCheckoutForm>(
        Json{{"id", form_id},
             {"buyer", {{"id", "b"}, {"email", "e"}, {"login", "kupujacy"}, {"guest", false}}},
             {"status", "READY_FOR_PROCESSING"},
             {"lineItems", std::move(lines)},
             {"surcharges", Json::array()},
             {"summary", {{"totalToPay", {{"amount", "30.00"}, {"currency", "PLN"}}}}}});
  };
  // One piece of offer 222. The return has no line id, so the mapping has to find the line through
  // the order.
  const auto returned = read<platforms::AllegroCustomerReturn>(
      Json{{"id", "r-1"},
           {"orderId", form_id},
           {"createdAt", "2026-12-02T10:00:00Z"},
           {"status", "DELIVERED"},
           {"items", {{{"offerId", "222"}, {"quantity", 1}, {"name", "Kubek"}}}}});

  // The returned offer is on the second line, so a mapping that simply took the first would give
  // the wrong id and a price of 1000.
  auto mapped = map_allegro_customer_return(returned, form_of({line(white, "111", "10.00"), line(in_set, "222", "5.00")}));
  ASSERT_TRUE(mapped) << mapped.error().full_text();
  ASSERT_EQ(mapped->details.items.size(), 1u);
  EXPECT_EQ(mapped->details.items[0].id, in_set) << "the line of the returned offer, not the other line of the cup";
  // The line's unit price, 5.00, in minor units. One piece came back out of the two ordered.
  EXPECT_EQ(mapped->details.items[0].price.amountMinor, 500);
  // Pairs the item's line id with the offer it was found by, the same link that the seeded
  // database keeps in return_item_sources.
  EXPECT_EQ(mapped->item_sources, (std::vector<std::pair<std::string, std::string>>{{in_set, "222"}}));

  // Now both lines sell offer 222, at 10.00 and at 5.00. Picking one would refund a price that may
  // not be the right one, so the mapping returns an error.
  auto ambiguous = map_allegro_customer_return(returned, form_of({line(white, "222", "10.00"), line(in_set, "222", "5.00")}));
  ASSERT_FALSE(ambiguous);
  EXPECT_EQ(ambiguous.error().text(), "Allegro: niejednoznaczne powiązanie zwrotu z pozycją zamówienia");
}

// The cursor is the moment from which the next sync reads returns. An old return that is still
// open pulls it back so that its changes are seen, and the ninety-day limit stops it from going
// further.
TEST(AllegroCursor, StartsTwoDaysBackOrAtTheOldestOpenReturnButNeverBeyondNinetyDays) {
  const UtcTime now = *parse_rfc3339("2026-12-17T12:00:00Z");
  // With no open return known, the cursor is two days before now, to the hour.
  EXPECT_EQ(returns_time_text(next_allegro_returns_cursor(now, std::nullopt)), "2026-12-15T12:00:00.000Z");
  // The oldest open return is sixteen days old, within the limit, so its own creation time is used
  // unchanged.
  EXPECT_EQ(returns_time_text(next_allegro_returns_cursor(now, *parse_rfc3339("2026-12-01T08:00:00Z"))),
            "2026-12-01T08:00:00.000Z");
  // This one is almost a year old, so the limit applies. Ninety days back takes 17 days of
  // December, 30 of November, 31 of October and 12 of September, which ends on the 18th.
  EXPECT_EQ(returns_time_text(next_allegro_returns_cursor(now, *parse_rfc3339("2026-01-01T00:00:00Z"))),
            "2026-09-18T12:00:00.000Z");
  std::optional<UtcTime> oldest;
  // A FINISHED return must not hold the cursor back, so the value stays empty although this return
  // is older than the next one.
  track_oldest_open_allegro_return(oldest, read<platforms::AllegroCustomerReturn>(
                                               Json{{"createdAt", "2026-11-01T00:00:00Z"}, {"status", "FINISHED"}}));
  EXPECT_FALSE(oldest);
  // CREATED is an open status, so this return's creation time becomes the oldest one.
  track_oldest_open_allegro_return(oldest, read<platforms::AllegroCustomerReturn>(
                                               Json{{"createdAt", "2026-11-02T00:00:00Z"}, {"status", "CREATED"}}));
  EXPECT_EQ(returns_time_text(*oldest), "2026-11-02T00:00:00.000Z");
}

// How far the account's next orders sync reads, by its cursor and last sync:
// Allegro's first run reads 30 days back and a later one the orders after
// the last; InPost Merchant reads the orders changed since the cursor, less
// two minutes.
TEST(ReturnSkips, TheOrdersSyncReachFollowsTheAccountsCursorAndLastSync) {
  const UtcTime now = *parse_rfc3339("2026-12-31T12:00:00Z");
  // Each row gives the two stored texts and the reach expected from either platform. Both
  // functions get the same record, so a row shows how differently they read it.
  struct Case {
    const char* name;
    std::optional<std::string> cursor;
    std::optional<std::string> synced_at;
    std::optional<std::string> allegro;  // none: cannot be told
    std::optional<std::string> merchant;
  };
  // Allegro goes by the sync time, but only beside a cursor. With no cursor it reads thirty days
  // back as on a first run, and a cursor without a sync time can't be told. InPost Merchant goes
  // by the cursor alone: 08:59 less two minutes is 08:57, and no cursor means thirty days. Texts
  // that aren't times give no answer, not an assumed one.
  const Case cases[] = {
      {"never synced", std::nullopt, std::nullopt, "2026-12-01T12:00:00.000Z", "2026-12-01T12:00:00.000Z"},
      {"synced, Allegro without a latest event", std::nullopt, "2026-12-30T09:00:00.000Z", "2026-12-01T12:00:00.000Z",
       "2026-12-01T12:00:00.000Z"},
      {"synced", "2026-12-30T08:59:00.000Z", "2026-12-30T09:00:00.000Z", "2026-12-30T09:00:00.000Z",
       "2026-12-30T08:57:00.000Z"},
      {"a cursor without its sync time", "2026-12-30T08:59:00.000Z", std::nullopt, std::nullopt,
       "2026-12-30T08:57:00.000Z"},
      {"stored texts that do not read", "evt-7", "wczoraj", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db::returns::KnownAccountReturns known;
    known.orders_cursor = c.cursor;
    known.orders_synced_at = c.synced_at;
    // Keeps an empty time empty, so "cannot be told" is compared as such and isn't mistaken for a
    // time.
    const auto text = [](std::optional<UtcTime> t) { return t ? std::optional(returns_time_text(*t)) : std::nullopt; };
    EXPECT_EQ(text(allegro_orders_sync_reach(known, now)), c.allegro);
    EXPECT_EQ(text(inpost_merchant_orders_sync_reach(known, now)), c.merchant);
  }
}

// A skipped return is told by what can bring its order; a closed one whose
// order no sync brings is over, one whose order still comes is stored then.
TEST(ReturnSkips, ASkipIsClassedByTheOrderAndEndsWhenClosedBeyondAnySync) {
  using R = db::returns::ReturnSkipReason;
  const UtcTime reach = *parse_rfc3339("2026-12-01T12:00:00Z");
  // One second is enough to cross the limit. An order exactly at the reach still counts as within
  // it, as the first two rows show.
  const UtcTime before = reach - std::chrono::seconds(1);
  struct Case {
    const char* name;
    bool given_out;
    std::optional<UtcTime> at;
    std::optional<UtcTime> reach;
    bool closed;
    R reason;
    bool ended;
  };
  // An order is out of reach only when both its moment and the reach are known and the first is
  // earlier. If either is missing it is classed as not yet local, which keeps the return waiting.
  // A skip has ended when the return is closed and its order is out of reach or withdrawn; a
  // closed return whose order can still arrive stays.
  const Case cases[] = {
      {"within the reach", true, reach, reach, false, R::OrderNotLocal, false},
      {"within the reach, closed", true, reach, reach, true, R::OrderNotLocal, false},
      {"a second before the reach", true, before, reach, false, R::OrderOutOfReach, false},
      {"before the reach, closed", true, before, reach, true, R::OrderOutOfReach, true},
      {"no moment known", true, std::nullopt, reach, false, R::OrderNotLocal, false},
      {"no reach known", true, before, std::nullopt, false, R::OrderNotLocal, false},
      {"withdrawn", false, std::nullopt, reach, false, R::OrderUnavailable, false},
      {"withdrawn, closed", false, std::nullopt, reach, true, R::OrderUnavailable, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The order's moment and the reach are both optional, and a withdrawn order is told by
    // given_out being false, even where the reach is known.
    const auto skip = skip_return("R-1", "O-1", c.given_out, c.at, c.reach, c.closed);
    EXPECT_EQ(skip.external_id, "R-1");
    EXPECT_EQ(skip.order_external_id, "O-1");
    EXPECT_EQ(skip.reason, c.reason);
    EXPECT_EQ(skip.ended, c.ended);
  }
}

// The summary names each still-told return that no sync brings, by what the
// seller finds it by in the platform's panel, ordered by account; at most the
// cap of them, the rest counted.
TEST(ReturnSkips, TheReturnsToHandleAreNamedUpToTheCapAndTheRestCounted) {
  using R = db::returns::ReturnSkipReason;
  // Builds a skip whose order number comes from the return's number: "3" gives order O-3 and buyer
  // kupujacy-3. The order number is made before the number is moved from, and the buyer is made
  // from the moved copy. An empty number leaves the buyer unset.
  const auto entry = [](std::string id, R reason, bool ended, std::string number) {
    ReturnSkipEntry skip{std::move(id), "O-" + number, reason, ended, {}};
    skip.finding.return_number = std::move(number);
    if (!skip.finding.return_number.empty()) skip.finding.buyer = "kupujacy-" + skip.finding.return_number;
    return skip;
  };
  // Only the ones no sync brings and that are still told.
  EXPECT_FALSE(skipped_return_to_handle("allegro / a", entry("R-1", R::OrderNotLocal, false, "1")));
  // The reason alone would qualify, but the skip has ended, so there is nothing left for the
  // seller to do.
  EXPECT_FALSE(skipped_return_to_handle("allegro / a", entry("R-2", R::OrderUnavailable, true, "2")));
  const auto withdrawn = skipped_return_to_handle("allegro / a", entry("R-3", R::OrderUnavailable, false, "3"));
  ASSERT_TRUE(withdrawn);
  // Compares the written JSON, which fixes the key names, their order and the reason's wording.
  // The order date was not set, and it is left out of the text instead of being written as null.
  EXPECT_EQ(json::write_text(*withdrawn),
            R"({"account":"allegro / a","reason":"unavailable","returnNumber":"3","orderNumber":"O-3","buyer":"kupujacy-3"})");
  // Without a number of its own, the return is named by its id.
  auto unnumbered = entry("R-4", R::OrderOutOfReach, false, "");
  unnumbered.finding.order_date = "2026-10-01T08:00:00.000Z";
  // The date is present this time and the buyer is not. The return number falls back to R-4, while
  // the order number is written as it stands, "O-".
  EXPECT_EQ(json::write_text(*skipped_return_to_handle("inpost_merchant / b", unnumbered)),
            R"({"account":"inpost_merchant / b","reason":"outOfReach","returnNumber":"R-4","orderNumber":"O-","orderDate":"2026-10-01T08:00:00.000Z"})");

  // Alternates two accounts, so the entries arrive interleaved: 0 and 2 belong to "Allegro / B", 1
  // and 3 to "allegro / a". The sorting has to regroup them. The return numbers follow the order
  // of arrival, which lets the loop below check the order within an account.
  const auto named = [&](std::size_t count) {
    std::vector<records::ReturnsSyncSkippedReturn> out;
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(*skipped_return_to_handle(i % 2 ? "allegro / a" : "Allegro / B",
                                              entry("R", R::OrderUnavailable, false, std::to_string(i))));
    return out;
  };
  const std::size_t cap = 4;
  // Covers an empty list, both sides of the cap, the cap itself and a count far above it: 0, 3, 4,
  // 5 and 12.
  for (const std::size_t count : {std::size_t{0}, cap - 1, cap, cap + 1, 3 * cap}) {
    SCOPED_TRACE(count);
    records::ReturnsSyncSummary summary;
    tell_returns_to_handle(summary, named(count), cap);
    // Both fields are set even for an empty list. With 5 returns 4 are named and 1 is counted;
    // with 12 it is 4 and 8.
    ASSERT_EQ(summary.toHandle->size(), std::min(count, cap));
    EXPECT_EQ(*summary.toHandleMore, count - std::min(count, cap));
    // Upper-case labels first, each account's returns in the order they came.
    for (std::size_t i = 1; i < summary.toHandle->size(); ++i) {
      const auto& a = (*summary.toHandle)[i - 1];
      const auto& b = (*summary.toHandle)[i];
      // The numbers are compared as integers, because as text "10" would come before "2".
      EXPECT_TRUE(a.account < b.account || (a.account == b.account && std::stoul(a.returnNumber) < std::stoul(b.returnNumber)));
    }
    const std::string written = json::write_text(summary);
    // The quotes belong to the search: without them the text would also be found inside
    // toHandleMore. An empty list is not written at all.
    EXPECT_EQ(written.find("\"toHandle\"") != std::string::npos, count > 0) << written;
    // Exactly at the cap nothing is left over, and the zero is not written.
    EXPECT_EQ(written.find("toHandleMore") != std::string::npos, count > cap) << written;
  }
}

}  // namespace
}  // namespace vestrano::orchestrators::returns
