#pragma once
// The dashboard's command records: the settings, the argument records of the
// figure commands and their results, and the exchange-rate answer. Member
// names are the JSON keys; member order is the written order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/shared_records.hpp"
#include "records/dashboard_shift.hpp"

namespace vestrano::records {

using platforms::DashboardShiftState;

// One day of the working week; weekday 1 is Monday, 7 Sunday.
struct WorkDay {
  std::uint8_t weekday = 0;
  bool enabled = false;
  std::string start;  // "HH:MM"
  std::string end;    // "HH:MM"
  friend bool operator==(const WorkDay&, const WorkDay&) = default;
};
JSON_RECORD(WorkDay, weekday, enabled, start, end)

// The owner's dashboard preferences; stored as this record's JSON text.
struct DashboardSettings {
  std::vector<WorkDay> workHours;
  std::uint32_t lowStockThreshold = 0;
  std::string displayCurrency;
  std::optional<Money> monthlyRevenueGoal;  // missing or null: no goal
  friend bool operator==(const DashboardSettings&, const DashboardSettings&) = default;
};
JSON_RECORD(DashboardSettings, workHours, lowStockThreshold, displayCurrency, monthlyRevenueGoal)

// Argument records -----------------------------------------------------------

struct DashboardRangeParams {
  std::string from;
  std::string to;
  std::string currency;
  friend bool operator==(const DashboardRangeParams&, const DashboardRangeParams&) = default;
};
JSON_RECORD(DashboardRangeParams, from, to, currency)

// "limit" beside the range keys at the same level; read from objects only.
struct DashboardTopOffersParams {
  std::uint32_t limit = 0;
  json::Flatten<DashboardRangeParams> range;
  friend bool operator==(const DashboardTopOffersParams&, const DashboardTopOffersParams&) = default;
};
JSON_RECORD(DashboardTopOffersParams, limit, range)

struct DashboardMonthlyParams {
  std::uint32_t months = 0;
  std::string currency;
  friend bool operator==(const DashboardMonthlyParams&, const DashboardMonthlyParams&) = default;
};
JSON_RECORD(DashboardMonthlyParams, months, currency)

using vestrano::DashboardOrderHoursParams;

// Today ----------------------------------------------------------------------

// Instants are UTC texts with milliseconds and "Z".
struct ShiftWindowText {
  DashboardShiftState state = DashboardShiftState::DayOff;
  std::optional<std::string> todayStart;
  std::optional<std::string> todayEnd;
  std::string since;
  std::optional<std::string> nextStart;
  friend bool operator==(const ShiftWindowText&, const ShiftWindowText&) = default;
};
JSON_RECORD(ShiftWindowText, state, todayStart, todayEnd, since, nextStart)

struct EndingOffer {
  std::int64_t offerId = 0;
  std::string title;
  std::optional<std::string> thumbnailUrl;
  std::string platform;
  std::string account;
  std::int64_t quantity = 0;
  std::int64_t sold30d = 0;
  std::optional<std::int64_t> daysLeft;
  friend bool operator==(const EndingOffer&, const EndingOffer&) = default;
};
JSON_RECORD(EndingOffer, offerId, title, thumbnailUrl, platform, account, quantity, sold30d, daysLeft)

struct NextPickup {
  std::string date;
  std::optional<std::string> timeFrom;
  std::optional<std::string> timeTo;
  std::string carrier;
  std::int64_t shipmentCount = 0;
  friend bool operator==(const NextPickup&, const NextPickup&) = default;
};
JSON_RECORD(NextPickup, date, timeFrom, timeTo, carrier, shipmentCount)

struct DashboardToday {
  std::string now;
  std::string currency;
  ShiftWindowText shift;
  std::int64_t newOrders = 0;
  Money newRevenue;
  std::int64_t toShip = 0;
  std::int64_t toShipOverdue = 0;
  std::int64_t unpaid = 0;
  std::int64_t shippedSince = 0;
  std::optional<std::int64_t> returnsToHandle;
  std::int64_t endingOffersCount = 0;
  std::vector<EndingOffer> endingOffers;
  std::int64_t soldOutOffers = 0;
  std::optional<NextPickup> nextPickup;
  std::vector<std::string> missingRates;
};
JSON_RECORD(DashboardToday, now, currency, shift, newOrders, newRevenue, toShip, toShipOverdue, unpaid, shippedSince,
            returnsToHandle, endingOffersCount, endingOffers, soldOutOffers, nextPickup, missingRates)

// Sales ----------------------------------------------------------------------

struct SalesPeriod {
  std::string from;
  std::string to;
  std::int64_t orders = 0;
  std::int64_t items = 0;
  Money revenue;
  // Over the orders whose revenue was counted, as the range's own average.
  std::optional<Money> averageOrder;
};
JSON_RECORD(SalesPeriod, from, to, orders, items, revenue, averageOrder)

struct DailySales {
  std::string date;
  std::int64_t orders = 0;
  Money revenue;
  // The orders whose revenue `revenue` counts: those in a currency with a rate.
  std::int64_t countedOrders = 0;
};
JSON_RECORD(DailySales, date, orders, revenue, countedOrders)

struct AccountSales {
  std::int64_t accountId = 0;
  std::string platform;
  std::string account;
  std::int64_t orders = 0;
  Money revenue;
};
JSON_RECORD(AccountSales, accountId, platform, account, orders, revenue)

struct StatusCounts {
  std::int64_t unpaid = 0;
  std::int64_t toShip = 0;
  std::int64_t shipped = 0;
  std::int64_t cancelled = 0;
};
JSON_RECORD(StatusCounts, unpaid, toShip, shipped, cancelled)

struct DashboardSales {
  std::string currency;
  std::string from;
  std::string to;
  std::int64_t orders = 0;
  std::int64_t cancelled = 0;
  std::int64_t items = 0;
  Money revenue;
  std::optional<Money> averageOrder;
  std::vector<Money> byCurrency;
  SalesPeriod previous;
  std::vector<DailySales> daily;
  std::vector<AccountSales> accounts;
  StatusCounts statuses;
  std::vector<std::string> missingRates;
};
JSON_RECORD(DashboardSales, currency, from, to, orders, cancelled, items, revenue, averageOrder, byCurrency, previous,
            daily, accounts, statuses, missingRates)

// Monthly series and order hours ---------------------------------------------

struct MonthlySales {
  std::string month;  // "YYYY-MM"
  std::int64_t orders = 0;
  std::int64_t items = 0;
  Money revenue;
};
JSON_RECORD(MonthlySales, month, orders, items, revenue)

struct DashboardMonthly {
  std::string currency;
  std::vector<MonthlySales> months;
  std::optional<Money> goal;
  std::vector<std::string> missingRates;
};
JSON_RECORD(DashboardMonthly, currency, months, goal, missingRates)

// cells: 7 rows (Monday first) of 24 local hours.
struct DashboardOrderHours {
  std::string from;
  std::string to;
  std::vector<std::vector<std::uint64_t>> cells;
  std::uint64_t max = 0;
};
JSON_RECORD(DashboardOrderHours, from, to, cells, max)

// Top offers and regions -----------------------------------------------------

struct TopOffer {
  std::optional<std::int64_t> offerId;
  std::string externalId;
  std::string title;
  std::optional<std::string> imageUrl;
  std::string platform;
  std::string account;
  std::int64_t quantity = 0;
  std::int64_t orders = 0;
  Money revenue;
};
JSON_RECORD(TopOffer, offerId, externalId, title, imageUrl, platform, account, quantity, orders, revenue)

struct DashboardTopOffers {
  std::string currency;
  std::string from;
  std::string to;
  std::vector<TopOffer> offers;
  std::vector<std::string> missingRates;
};
JSON_RECORD(DashboardTopOffers, currency, from, to, offers, missingRates)

enum class Voivodeship {
  Dolnoslaskie,
  KujawskoPomorskie,
  Lubelskie,
  Lubuskie,
  Lodzkie,
  Malopolskie,
  Mazowieckie,
  Opolskie,
  Podkarpackie,
  Podlaskie,
  Pomorskie,
  Slaskie,
  Swietokrzyskie,
  WarminskoMazurskie,
  Wielkopolskie,
  Zachodniopomorskie,
};
JSON_ENUM(Voivodeship, (Dolnoslaskie, "dolnoslaskie"), (KujawskoPomorskie, "kujawsko-pomorskie"),
          (Lubelskie, "lubelskie"), (Lubuskie, "lubuskie"), (Lodzkie, "lodzkie"), (Malopolskie, "malopolskie"),
          (Mazowieckie, "mazowieckie"), (Opolskie, "opolskie"), (Podkarpackie, "podkarpackie"),
          (Podlaskie, "podlaskie"), (Pomorskie, "pomorskie"), (Slaskie, "slaskie"),
          (Swietokrzyskie, "swietokrzyskie"), (WarminskoMazurskie, "warminsko-mazurskie"),
          (Wielkopolskie, "wielkopolskie"), (Zachodniopomorskie, "zachodniopomorskie"))
inline constexpr std::size_t kVoivodeshipCount = 16;

struct CountrySales {
  std::string country;
  std::int64_t orders = 0;
  Money revenue;
};
JSON_RECORD(CountrySales, country, orders, revenue)

struct VoivodeshipSales {
  Voivodeship voivodeship = Voivodeship::Dolnoslaskie;
  std::int64_t orders = 0;
  Money revenue;
};
JSON_RECORD(VoivodeshipSales, voivodeship, orders, revenue)

struct DashboardRegions {
  std::string currency;
  std::string from;
  std::string to;
  std::vector<CountrySales> countries;
  std::vector<VoivodeshipSales> voivodeships;
  std::int64_t unknownPostalCode = 0;
  std::int64_t withoutAddress = 0;
  std::vector<std::string> missingRates;
};
JSON_RECORD(DashboardRegions, currency, from, to, countries, voivodeships, unknownPostalCode, withoutAddress,
            missingRates)

// Exchange rates -------------------------------------------------------------

struct ExchangeRate {
  std::string currency;
  std::string mid;  // PLN per unit, decimal text
  friend bool operator==(const ExchangeRate&, const ExchangeRate&) = default;
};
JSON_RECORD(ExchangeRate, currency, mid)

struct DashboardExchangeRates {
  std::optional<std::string> table;
  std::optional<std::string> effectiveDate;
  std::optional<std::string> fetchedAt;
  bool updated = false;
  bool refreshFailed = false;
  std::vector<ExchangeRate> rates;
};
JSON_RECORD(DashboardExchangeRates, table, effectiveDate, fetchedAt, updated, refreshFailed, rates)

}  // namespace vestrano::records
