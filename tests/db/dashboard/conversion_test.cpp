/*
 * Pins the arithmetic and calendar rules of the dashboard: reading exchange rates, converting and
 * summing amounts in minor units, date ranges, Warsaw local time, work shifts and postal regions.
 * Rate texts go through rate_table_from into a table of złoty prices scaled by 10^8, which the
 * conversions and sums then read. The tests that turn local hours into UTC hold a ScopedZone for
 * Warsaw, since their expected instants depend on it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "db/repository/dashboard/conversion.hpp"
#include "db/repository/dashboard/dashboard_time.hpp"
#include "db/repository/dashboard/queries.hpp"
#include "zone.hpp"

namespace vestrano::db::dashboard {
namespace {

using namespace std::chrono;
using records::DashboardShiftState;
using records::Voivodeship;

// The tests differ in the list alone; the other three fields are the same throughout.
StoredRates rates_of(std::vector<StoredRate> list) { return StoredRates{"001/A/NBP/2024", "2024-01-02", "x", list}; }

// Dereferences without a check, so the text must be a valid date.
Days d(std::string_view text) { return *parse_date(text); }

TEST(DashboardRates, MidTextsReadAsEightDecimalIntegers) {
  struct Case {
    std::string_view mid;
    std::optional<std::int64_t> scaled;
  };
  // The scale is 10^8: 4.2687 becomes 426870000. Digits past the eighth are cut, so 4.123456789
  // ends in 678 and not 679, and 0.000000001 falls to zero, which is refused like a written zero.
  // Outer spaces, the no-break one included, are trimmed, but an inner space, a sign, a comma or
  // an exponent refuses the text. A number too large to hold gives none.
  const Case cases[] = {
      {"4.2687", 426870000},     {"4", 400000000},        {".5", 50000000},     {"4.", 400000000},
      {" 4.2687\u00a0", 426870000}, {"4.123456789", 412345678}, {"0.02675", 2675000}, {"", std::nullopt},
      {".", std::nullopt},       {"4,2687", std::nullopt}, {"-4.1", std::nullopt}, {"+4.1", std::nullopt},
      {"0", std::nullopt},       {"0.00", std::nullopt},   {"0.000000001", std::nullopt}, {"4 .1", std::nullopt},
      {"1e3", std::nullopt},     {"99999999999999999999999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mid);
    auto v = parse_mid(c.mid);
    ASSERT_EQ(v.has_value(), c.scaled.has_value());
    if (v) {
      EXPECT_EQ(static_cast<std::int64_t>(*v), *c.scaled);
    }
  }
}

TEST(DashboardRates, TableKeepsPlnFixedAndSkipsBadRows) {
  // The złoty is the unit of the table, so the row that prices it at 2 is ignored. An unreadable
  // rate drops its own row and leaves the others.
  auto table = rate_table_from(rates_of({{"EUR", "4.2687"}, {"PLN", "2"}, {"USD", "x"}, {"GBP", "5"}, {"GBP", "5.1"}}));
  EXPECT_EQ(table.at("PLN"), kRateScale);
  EXPECT_EQ(table.at("EUR"), 426870000);
  EXPECT_EQ(table.at("GBP"), 510000000);  // a later row of the same code wins
  EXPECT_FALSE(table.contains("USD"));
  // Without stored rates the table still holds the złoty at par.
  EXPECT_EQ(rate_table_from(std::nullopt), (RateTable{{"PLN", kRateScale}}));
}

TEST(DashboardRates, ConversionRoundsHalfAwayFromZeroThroughTheZloty) {
  auto table = rate_table_from(rates_of({{"EUR", "4.2687"}, {"USD", "3.9512"}, {"JPY", "0.02675"}, {"KWD", "12.8731"},
                                         {"CHF", "4.5"}}));
  struct Case {
    std::int64_t amount;
    std::string_view from, to;
    std::optional<std::int64_t> expected;
  };
  // Amounts are in minor units, whose size differs by currency. 1000 JPY has no minor unit: 1000 ×
  // 0.02675 = 26.75 zł, or 2675. 1000 KWD is one dinar of a thousand parts: 12.8731 zł, or 1287.
  // Halves go away from zero: 1 CHF × 4.5 gives 5, and -1 gives -5. A missing rate or a result too
  // large for 64 bits gives none.
  const Case cases[] = {
      {100, "EUR", "PLN", 427},      {10000, "PLN", "EUR", 2343},    {1, "CHF", "PLN", 5},
      {-1, "CHF", "PLN", -5},        {1000, "JPY", "PLN", 2675},     {100, "PLN", "JPY", 37},
      {1000, "KWD", "PLN", 1287},    {12345, "EUR", "USD", 13337},   {777, "XYZ", "XYZ", 777},
      {5, "XYZ", "PLN", std::nullopt}, {5, "PLN", "XYZ", std::nullopt},
      {std::numeric_limits<std::int64_t>::max(), "EUR", "PLN", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.amount) + " " + std::string(c.from) + "->" + std::string(c.to));
    EXPECT_EQ(convert_minor_amount(c.amount, c.from, c.to, table), c.expected);
  }
  // An amount already in the wanted currency is returned before any rate is looked up, so even an
  // empty table will do.
  EXPECT_EQ(convert_minor_amount(9, "EUR", "EUR", RateTable{}), 9);
  EXPECT_EQ(convert_minor_amount(9, "PLN", "EUR", RateTable{}), std::nullopt);
  EXPECT_EQ(minor_unit_exponent("JPY"), 0);
  EXPECT_EQ(minor_unit_exponent("BHD"), 3);
  // A code without a special entry has two decimal places.
  EXPECT_EQ(minor_unit_exponent("EURO"), 2);
}

TEST(DashboardRates, SumsConvertEachCurrencyOnceAndNameWhatWasLeftOut) {
  auto table = rate_table_from(rates_of({{"EUR", "4.2687"}}));
  // XYZ has no rate, so its 500 stays out of the sum and its code is reported; 100 EUR × 4.2687
  // rounds to 427.
  auto sum = sum_in_currency({{"EUR", 100}, {"XYZ", 500}}, "PLN", table);
  EXPECT_EQ(sum.amount, 427);
  EXPECT_EQ(sum.missing, std::vector<std::string>{"XYZ"});

  // The target itself has no rate here. Its own 100 still counts, but the złoty amount cannot be
  // converted and is named as missing.
  auto none = sum_in_currency({{"PLN", 1000}, {"EUR", 100}}, "EUR", rate_table_from(std::nullopt));
  EXPECT_EQ(none.amount, 100);
  EXPECT_EQ(none.missing, std::vector<std::string>{"PLN"});

  auto big = rate_table_from(rates_of({{"EUR", "4"}}));
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // At rate 4, kMax / 8 converts to about half of kMax, which fits; adding kMax would overflow, so
  // the sum stops at the largest value.
  EXPECT_EQ(sum_in_currency({{"EUR", kMax / 8}, {"PLN", kMax}}, "PLN", big).amount, kMax);
  CurrencyTotals totals;
  // Totals stop at either end of the 64-bit range and do not wrap.
  add_currency_amount(totals, "PLN", kMax);
  add_currency_amount(totals, "PLN", 1);
  EXPECT_EQ(totals.at("PLN"), kMax);
  add_currency_amount(totals, "EUR", std::numeric_limits<std::int64_t>::min());
  add_currency_amount(totals, "EUR", -1);
  EXPECT_EQ(totals.at("EUR"), std::numeric_limits<std::int64_t>::min());
}

TEST(DashboardRange, DaysFromOneTo732AndThePreviousPeriod) {
  struct Case {
    std::string_view from, to;
    bool valid;
  };
  // Both ends count: 2024-01-01 to 2026-01-01 is 366 + 365 + 1 = 732 days, and one day more is
  // refused. Future dates are accepted, while a date without its leading zero or with a space
  // before it is not.
  const Case cases[] = {
      {"2024-01-01", "2026-01-01", true},  {"2024-01-01", "2026-01-02", false}, {"2024-05-02", "2024-05-01", false},
      {"2024-05-01", "2024-05-01", true},  {"2024-02-30", "2024-03-01", false}, {"2024-2-01", "2024-03-01", false},
      {"2024-02-01", " 2024-03-01", false}, {"2099-01-01", "2099-12-31", true}, {"abcd-ef-gh", "2024-01-01", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + std::string(c.to));
    EXPECT_EQ(parse_dashboard_range(c.from, c.to).has_value(), c.valid);
  }
  // The previous period has the same length and ends the day before: 31 days back from 29 February
  // start on 30 January. `end` is the day after the last one, so it is exclusive.
  auto march = *parse_dashboard_range("2024-03-01", "2024-03-31");
  EXPECT_EQ(format_date(march.previous_from), "2024-01-30");
  EXPECT_EQ(format_date(march.previous_to), "2024-02-29");
  EXPECT_EQ(format_date(march.end), "2024-04-01");
  auto one = *parse_dashboard_range("2024-03-01", "2024-03-01");
  EXPECT_EQ(format_date(one.previous_from), "2024-02-29");
  EXPECT_EQ(format_date(one.previous_to), "2024-02-29");
}

TEST(DashboardLocalTime, WarsawBoundsAcrossClockChanges) {
  testing::ScopedZone zone("Europe/Warsaw");
  struct Case {
    std::string_view date;
    int hour, minute;
    std::string_view utc;
  };
  // In the gap the winter offset still applies: 02:30 less one hour is 01:30Z, later than the
  // 01:00Z of 03:00 on the same day. So UTC order need not follow the order of local times there.
  // In autumn the earlier 02:30 is in summer time, two hours ahead, which gives 00:30Z.
  const Case cases[] = {
      {"2024-06-01", 0, 0, "2024-05-31T22:00:00.000Z"},
      {"2024-01-01", 0, 0, "2023-12-31T23:00:00.000Z"},
      // 31 March 2024: 02:00-03:00 does not exist; the hour after is taken.
      {"2024-03-31", 2, 30, "2024-03-31T01:30:00.000Z"},
      {"2024-03-31", 3, 0, "2024-03-31T01:00:00.000Z"},
      // 27 October 2024: 02:00-03:00 happens twice; the earlier is taken.
      {"2024-10-27", 2, 30, "2024-10-27T00:30:00.000Z"},
      {"2024-10-27", 3, 0, "2024-10-27T02:00:00.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date));
    EXPECT_EQ(format_db_time(local_to_utc({d(c.date), hours(c.hour) + minutes(c.minute)})), c.utc);
  }
  // The way back gives 02:30 for the first pass of the repeated hour and keeps the milliseconds.
  auto local = to_local(*parse_rfc3339("2024-10-27T00:30:00.250Z"));
  EXPECT_EQ(format_date(local.date), "2024-10-27");
  EXPECT_EQ(local.time, hours(2) + minutes(30) + milliseconds(250));
}

// Weekday 1 is Monday and stands at index 0. The weekend has well-formed hours but is disabled, so
// a day off there comes from the flag and not from missing times.
std::vector<records::WorkDay> default_hours() {
  std::vector<records::WorkDay> hours;
  for (std::uint8_t w = 1; w <= 7; ++w)
    hours.push_back({w, w <= 5, w <= 5 ? "08:00" : "09:00", w <= 5 ? "16:00" : "13:00"});
  return hours;
}

struct ShiftCase {
  std::string_view name;
  std::string_view date;  // 2024-06-03 is a Monday
  seconds time;
  DashboardShiftState state;
  // Both are empty on a day without a shift.
  std::optional<std::string_view> today_start, today_end;
  // The end of the last shift on an earlier day, even when today's has already ended. If the week
  // has no working day, it is today's local midnight.
  std::string_view since;
  // The first start still to come: today's before the shift, otherwise that of the next working
  // day. Empty when no day is enabled.
  std::optional<std::string_view> next_start;
};

void check_shift(const std::vector<records::WorkDay>& hours, const ShiftCase& c) {
  SCOPED_TRACE(c.name);
  auto text = format_shift_window(shift_window(hours, {d(c.date), c.time}));
  EXPECT_EQ(text.state, c.state);
  // Turns the view into an owned string so that it compares with the optional texts of the window,
  // an empty one staying empty.
  auto opt = [](std::optional<std::string_view> v) { return v ? std::optional<std::string>(*v) : std::nullopt; };
  EXPECT_EQ(text.todayStart, opt(c.today_start));
  EXPECT_EQ(text.todayEnd, opt(c.today_end));
  EXPECT_EQ(text.since, c.since);
  EXPECT_EQ(text.nextStart, opt(c.next_start));
}

TEST(DashboardShift, DefaultWeekInWarsawSummerTime) {
  testing::ScopedZone zone("Europe/Warsaw");
  // The start belongs to the shift and the end does not: 07:59:59 is still before it, and 16:00
  // exactly is after it. On Friday evening the next start skips the weekend to Monday.
  const ShiftCase cases[] = {
      {"monday working", "2024-06-03", hours(10), DashboardShiftState::Working, "2024-06-03T06:00:00.000Z",
       "2024-06-03T14:00:00.000Z", "2024-05-31T14:00:00.000Z", "2024-06-04T06:00:00.000Z"},
      {"monday before", "2024-06-03", hours(7) + minutes(59) + seconds(59), DashboardShiftState::BeforeShift,
       "2024-06-03T06:00:00.000Z", "2024-06-03T14:00:00.000Z", "2024-05-31T14:00:00.000Z",
       "2024-06-03T06:00:00.000Z"},
      {"monday after", "2024-06-03", hours(16), DashboardShiftState::AfterShift, "2024-06-03T06:00:00.000Z",
       "2024-06-03T14:00:00.000Z", "2024-05-31T14:00:00.000Z", "2024-06-04T06:00:00.000Z"},
      {"saturday", "2024-06-08", hours(11), DashboardShiftState::DayOff, std::nullopt, std::nullopt,
       "2024-06-07T14:00:00.000Z", "2024-06-10T06:00:00.000Z"},
      {"friday evening", "2024-06-07", hours(17), DashboardShiftState::AfterShift, "2024-06-07T06:00:00.000Z",
       "2024-06-07T14:00:00.000Z", "2024-06-06T14:00:00.000Z", "2024-06-10T06:00:00.000Z"},
  };
  for (const auto& c : cases) check_shift(default_hours(), c);
}

TEST(DashboardShift, OtherWeeksAndClockChanges) {
  testing::ScopedZone zone("Europe/Warsaw");
  auto none = default_hours();
  for (auto& day : none) day.enabled = false;
  check_shift(none, {"all days off", "2024-06-05", hours(12), DashboardShiftState::DayOff, std::nullopt,
                     std::nullopt, "2024-06-04T22:00:00.000Z", std::nullopt});

  auto wednesday = none;
  // Index 2 is weekday 3. With a single working day the search must reach a full week each way, to
  // 29 May and to 12 June.
  wednesday[2].enabled = true;
  check_shift(wednesday, {"only wednesday", "2024-06-05", hours(12), DashboardShiftState::Working,
                          "2024-06-05T06:00:00.000Z", "2024-06-05T14:00:00.000Z", "2024-05-29T14:00:00.000Z",
                          "2024-06-12T06:00:00.000Z"});

  auto short_start = default_hours();
  short_start[0].start = "8:00";  // a malformed Monday is a day without hours
  check_shift(short_start, {"malformed monday", "2024-06-03", hours(10), DashboardShiftState::DayOff, std::nullopt,
                            std::nullopt, "2024-05-31T14:00:00.000Z", "2024-06-04T06:00:00.000Z"});

  // Monday 1 April 2024 after the clocks went forward on Sunday: Friday's end
  // is in winter time, Monday's hours in summer time.
  check_shift(default_hours(), {"after spring change", "2024-04-01", hours(9), DashboardShiftState::Working,
                                "2024-04-01T06:00:00.000Z", "2024-04-01T14:00:00.000Z", "2024-03-29T15:00:00.000Z",
                                "2024-04-02T06:00:00.000Z"});
  // Saturday 26 October 2024: next start on Monday in winter time.
  check_shift(default_hours(), {"before autumn change", "2024-10-26", hours(12), DashboardShiftState::DayOff,
                                std::nullopt, std::nullopt, "2024-10-25T14:00:00.000Z", "2024-10-28T07:00:00.000Z"});
  // A shift that runs into the skipped hour ends at the hour after it.
  auto sunday = none;
  // Each Sunday takes its own offset: the end on 24 March is 02:30 in winter time, 01:30Z, and the
  // start on 7 April is 01:00 in summer time, 23:00Z of the day before.
  sunday[6] = {7, true, "01:00", "02:30"};
  check_shift(sunday, {"shift end in the skipped hour", "2024-03-31", hours(1) + minutes(30),
                       DashboardShiftState::Working, "2024-03-31T00:00:00.000Z", "2024-03-31T01:30:00.000Z",
                       "2024-03-24T01:30:00.000Z", "2024-04-06T23:00:00.000Z"});
}

TEST(DashboardRegions, PostalPrefixes) {
  struct Case {
    std::string_view prefix;
    std::optional<Voivodeship> v;
  };
  // The third digit can change the region: 270 is Świętokrzyskie but 271 Mazowieckie, and 760 is
  // Zachodniopomorskie but 762 Pomorskie. Two digits are enough for some regions, such as 65. An
  // unassigned prefix, a letter, or a length other than two or three gives none.
  const Case cases[] = {
      {"009", Voivodeship::Mazowieckie},   {"085", Voivodeship::Lubelskie},      {"081", Voivodeship::Mazowieckie},
      {"263", Voivodeship::Lodzkie},       {"965", Voivodeship::Mazowieckie},    {"762", Voivodeship::Pomorskie},
      {"896", Voivodeship::Pomorskie},     {"893", Voivodeship::Wielkopolskie},  {"774", Voivodeship::Wielkopolskie},
      {"672", Voivodeship::Dolnoslaskie},  {"474", Voivodeship::Slaskie},        {"193", Voivodeship::WarminskoMazurskie},
      {"823", Voivodeship::WarminskoMazurskie}, {"260", Voivodeship::Swietokrzyskie}, {"270", Voivodeship::Swietokrzyskie},
      {"271", Voivodeship::Mazowieckie},   {"343", Voivodeship::Slaskie},        {"383", Voivodeship::Malopolskie},
      {"760", Voivodeship::Zachodniopomorskie}, {"770", Voivodeship::Pomorskie}, {"780", Voivodeship::Zachodniopomorskie},
      {"850", Voivodeship::KujawskoPomorskie}, {"900", Voivodeship::Lodzkie},    {"65", Voivodeship::Lubuskie},
      {"35", Voivodeship::Podkarpackie},   {"15", Voivodeship::Podlaskie},       {"45", Voivodeship::Opolskie},
      {"790", std::nullopt},               {"79", std::nullopt},                 {"7", std::nullopt},
      {"", std::nullopt},                  {"0a", std::nullopt},                 {"1234", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(voivodeship_of_postal_prefix(c.prefix), c.v);
  }
}

}  // namespace
}  // namespace vestrano::db::dashboard
