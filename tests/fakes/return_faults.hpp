#pragma once
// Switches of the Allegro and InPost Merchant fakes that make changes of a
// customer return (a rejection, an acceptance, a refund, a payment retry) go wrong in the ways
// a seller's program has to survive, and a hold that keeps the reply to the
// next read of one return back until the test lets it go.
#include <memory>
#include <optional>
#include <string>

#include "fakes/loopback_server.hpp"

namespace vestrano::fakes {

struct ReturnFaults {
  // The next this many changes are applied, but their replies are lost: the
  // connection closes before an answer.
  int drop_reply_after_apply = 0;
  // The next this many changes are answered with success and change nothing.
  int reply_without_apply = 0;
  // Refund amounts in replies and refund records carry this currency
  // instead of the one asked for.
  std::optional<std::string> refund_currency;
  // Refunds made from now on carry this total amount ("50.00") in their
  // replies and records instead of the sum of what was asked for (InPost
  // Merchant: the amount its accept was given).
  std::optional<std::string> refund_total;
  // InPost Merchant: the refund id of an accepted return is given only in the
  // accept reply; the return itself never shows it.
  bool refund_id_only_on_accept = false;
  // InPost Merchant: the payment of the refund that the next accept creates is
  // declined for this reason ("MERCHANT_INSUFFICIENT_BALANCE", or empty for
  // none given); a payment retry afterwards pays it (the balance was topped up).
  std::optional<std::string> decline_next_payment;
  // The next read of one return waits for this hold's release.
  std::shared_ptr<ReplyHold> hold_next_read;

  enum class Change { Apply, ApplyAndDrop, Ignore };
  // What to do with the change being answered now (takes one from a count).
  Change next_change() {
    if (drop_reply_after_apply > 0) {
      --drop_reply_after_apply;
      return Change::ApplyAndDrop;
    }
    if (reply_without_apply > 0) {
      --reply_without_apply;
      return Change::Ignore;
    }
    return Change::Apply;
  }
  // The hold for the read being answered now, if one is set (used once).
  std::shared_ptr<ReplyHold> take_read_hold() { return std::exchange(hold_next_read, nullptr); }
};

}  // namespace vestrano::fakes
