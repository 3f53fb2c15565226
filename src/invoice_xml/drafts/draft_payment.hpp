#pragma once
// The payment terms of an invoice draft. The records relate no field to
// another: the FA(3) builder refuses the pairs that exclude each other.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "invoice_xml/drafts/draft_values.hpp"

namespace vestrano::invoice_xml::drafts {

// FA(3) FormaPlatnosci 1..7 in this order.
enum class DraftPaymentMethod : std::uint8_t { Cash, Card, Voucher, Cheque, Credit, Transfer, Mobile };
JSON_ENUM(DraftPaymentMethod, (Cash, "cash"), (Card, "card"), (Voucher, "voucher"), (Cheque, "cheque"),
          (Credit, "credit"), (Transfer, "transfer"), (Mobile, "mobile"))

struct DraftPartialPayment {
  DraftDecimal amount;
  DraftDate date;
  std::optional<DraftPaymentMethod> method;
  std::optional<std::string> methodText;  // used only without a method
  friend bool operator==(const DraftPartialPayment&, const DraftPartialPayment&) = default;
};
JSON_RECORD(DraftPartialPayment, amount, date, method, methodText)

// A due term counted from an event: quantity, unit, event.
struct DraftDuePeriod {
  std::int64_t quantity = 0;
  std::string unit;
  std::string event;
  friend bool operator==(const DraftDuePeriod&, const DraftDuePeriod&) = default;
};
JSON_RECORD(DraftDuePeriod, quantity, unit, event)

// Two independent optional fields: either, both or neither.
struct DraftDue {
  std::optional<DraftDate> date;
  std::optional<DraftDuePeriod> period;
  friend bool operator==(const DraftDue&, const DraftDue&) = default;
};
JSON_RECORD(DraftDue, date, period)

struct DraftBankAccount {
  std::string number;
  std::optional<std::string> swift;
  std::optional<std::string> bank;
  std::optional<std::string> description;
  friend bool operator==(const DraftBankAccount&, const DraftBankAccount&) = default;
};
JSON_RECORD(DraftBankAccount, number, swift, bank, description)

// A discount for early payment; `amount` is free text, not a decimal.
struct DraftDiscount {
  std::string terms;
  std::string amount;
  friend bool operator==(const DraftDiscount&, const DraftDiscount&) = default;
};
JSON_RECORD(DraftDiscount, terms, amount)

struct DraftPayment {
  std::optional<DraftPaymentMethod> method;
  std::optional<std::string> methodText;
  std::optional<DraftDate> paidDate;
  std::vector<DraftPartialPayment> partial;
  bool partialSettled = false;
  std::vector<DraftDue> due;
  std::vector<DraftBankAccount> accounts;
  std::vector<DraftBankAccount> factorAccounts;
  std::optional<DraftDiscount> discount;
  std::optional<std::string> link;
  std::optional<std::string> ipKsef;
  friend bool operator==(const DraftPayment&, const DraftPayment&) = default;
};
JSON_RECORD(DraftPayment, method, methodText, paidDate, partial, partialSettled, due, accounts, factorAccounts,
            discount, link, ipKsef)

}  // namespace vestrano::invoice_xml::drafts
