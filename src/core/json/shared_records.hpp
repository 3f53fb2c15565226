#pragma once
// Small value records shared by every area: money, the connected-account
// channel, the sort state of a table column and the {from, to} ranges.
#include <cstdint>
#include <string>

#include "core/json/form_text.hpp"
#include "core/json/json.hpp"

namespace vestrano {

// An amount in minor units of a three-letter ISO 4217 currency.
struct Money {
  std::int64_t amountMinor = 0;
  std::string currency;
  friend bool operator==(const Money&, const Money&) = default;
};
JSON_RECORD(Money, amountMinor, currency)

// One connected marketplace or carrier account; read from an object or from
// the array [platform, account], never from a plain string. Two connected
// accounts may bear one name (the vendor tells them apart by identity): a
// list the seller picks one account from gives each its integration's id,
// and a command that acts on the account picked finds it by that id.
struct ShipmentChannel {
  std::string platform;
  std::string account;
  json::Opt<std::int64_t, json::OmitNone> integrationId{};  // object form only
  friend bool operator==(const ShipmentChannel&, const ShipmentChannel&) = default;
};
JSON_RECORD_ARRAY_PREFIX(ShipmentChannel, 2, platform, account, integrationId)

// The sort state of one table column.
enum class SortFilterStatus { None, Down, Up };
JSON_ENUM(SortFilterStatus, (None, "None"), (Down, "Down"), (Up, "Up"))

// The range argument of the dashboard's order hours ("YYYY-MM-DD" texts).
struct DashboardOrderHoursParams {
  std::string from;
  std::string to;
  friend bool operator==(const DashboardOrderHoursParams&, const DashboardOrderHoursParams&) = default;
};
JSON_RECORD(DashboardOrderHoursParams, from, to)

// The delivery window of a parcel service option.
struct DeliveryWindow {
  std::string from;
  std::string to;
  friend bool operator==(const DeliveryWindow&, const DeliveryWindow&) = default;
};
JSON_RECORD(DeliveryWindow, from, to)

// The kind of a KSeF invoice; it selects the document form: the first seven
// FA(3), VatRr and KorVatRr FA_RR (1), the last three UBL (PEF).
enum class InvoiceType { Vat, Zal, Kor, Roz, Upr, KorZal, KorRoz, VatRr, KorVatRr, VatPef, VatPefSp, KorPef };
JSON_ENUM(InvoiceType, (Vat, "Vat"), (Zal, "Zal"), (Kor, "Kor"), (Roz, "Roz"), (Upr, "Upr"), (KorZal, "KorZal"),
          (KorRoz, "KorRoz"), (VatRr, "VatRr"), (KorVatRr, "KorVatRr"), (VatPef, "VatPef"),
          (VatPefSp, "VatPefSp"), (KorPef, "KorPef"))

}  // namespace vestrano
