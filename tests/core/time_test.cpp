/*
 * Checks the formatting, parsing and zone functions against fixed UTC instants built by `at`.
 * Tests that depend on the local zone put a name in TZ through a scoped override. TZ belongs to
 * the whole process and the C library remembers the zone it last read, hence the tzset calls
 * around the changes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/local_offset.hpp"
#include "core/time.hpp"
#include "env_override.hpp"

using namespace vestrano;
using namespace std::chrono;

namespace {
// The fields are UTC and the last argument is in microseconds, so 5000 means 5 ms.
UtcTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, long long us = 0) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}
}  // namespace

TEST(Time, Formats) {
  // The database form has three fraction digits, cut and not rounded: 123456 µs gives .123. The
  // RFC 3339 form below takes none, three or six digits, as the fraction needs.
  EXPECT_EQ(format_db_time(at(2026, 12, 16, 19, 6, 51, 123456)), "2026-12-16T19:06:51.123Z");
  EXPECT_EQ(format_db_time(at(2026, 1, 2, 3, 4, 5)), "2026-01-02T03:04:05.000Z");
  EXPECT_EQ(format_rfc3339(at(2026, 1, 2, 3, 4, 5)), "2026-01-02T03:04:05+00:00");
  EXPECT_EQ(format_rfc3339(at(2026, 1, 2, 3, 4, 5, 120000)), "2026-01-02T03:04:05.120+00:00");
  EXPECT_EQ(format_rfc3339(at(2026, 1, 2, 3, 4, 5, 123456)), "2026-01-02T03:04:05.123456+00:00");
}

TEST(Time, UtcSecondsIgnoreTheSystemZone) {
  // Whole seconds (the fraction dropped) and "Z", in winter and summer time alike.
  for (const char* zone : {"UTC", "Europe/Warsaw", "America/New_York"}) {
    SCOPED_TRACE(zone);
    vestrano::testing::EnvOverride tz("TZ", zone);
    tzset();
    // Rounding would give 12:30:01 here; the 999999 µs are dropped.
    EXPECT_EQ(format_utc_seconds(at(2026, 1, 15, 12, 30, 0, 999999)), "2026-01-15T12:30:00Z");
    EXPECT_EQ(format_utc_seconds(at(2026, 7, 14, 22, 15, 59)), "2026-07-14T22:15:59Z");
  }
  // The last override has gone out of scope, so the C library has to read TZ again before other
  // tests run.
  tzset();
}

TEST(Time, WarsawDateCrossesMidnight) {
  EXPECT_EQ(warsaw_date(at(2026, 12, 31, 23, 30, 0)), "2027-01-01");  // UTC+1 in winter
  // Two hours ahead of UTC, 21:59 is 23:59 of the same day, and one minute later the date changes.
  EXPECT_EQ(warsaw_date(at(2026, 7, 1, 21, 59, 0)), "2026-07-01");    // UTC+2 in summer
  EXPECT_EQ(warsaw_date(at(2026, 7, 1, 22, 0, 0)), "2026-07-02");
}

TEST(Time, LocalTimeAndDateFollowTheZoneInTz) {
  // The C library (SQLite's 'localtime', the program clock) takes the zone from TZ;
  // the local texts and dates must come from the same zone.
  struct Case {
    const char* zone;
    const char* text;
    const char* date;
  };
  // Late enough that the date depends on the zone: Warsaw, an hour ahead, is already at 00:06 on
  // the 17th, while New York is still at 18:06 on the 16th.
  const UtcTime late = at(2026, 12, 16, 23, 6, 51, 5000);
  for (const Case& c : {Case{"Europe/Warsaw", "2026-12-17T00:06:51.005+01:00", "2026-12-17"},
                        Case{":Europe/Warsaw", "2026-12-17T00:06:51.005+01:00", "2026-12-17"},
                        Case{"UTC", "2026-12-16T23:06:51.005+00:00", "2026-12-16"},
                        Case{"America/New_York", "2026-12-16T18:06:51.005-05:00", "2026-12-16"}}) {
    SCOPED_TRACE(c.zone);
    vestrano::testing::EnvOverride zone("TZ", c.zone);
    EXPECT_EQ(format_local_rfc3339(late), c.text);
    EXPECT_EQ(local_date(late), c.date);
  }
}

TEST(Time, LocalOffsetFollowsTheProgramsZone) {
  struct Case {
    const char* zone;
    UtcTime at;
    int minutes;
  };
  // Minutes are positive east of UTC. The instant matters as well as the zone (Warsaw has 60 in
  // December and 120 in July), and Kolkata's 330 shows that an offset need not be whole hours.
  const Case cases[] = {
      {"UTC", at(2026, 12, 16, 19, 0, 0), 0},
      {"Europe/Warsaw", at(2026, 12, 16, 19, 0, 0), 60},
      {"Europe/Warsaw", at(2026, 7, 1, 12, 0, 0), 120},
      {"America/New_York", at(2026, 12, 16, 19, 0, 0), -300},
      {"Asia/Kolkata", at(2026, 12, 16, 19, 0, 0), 330},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    vestrano::testing::EnvOverride zone("TZ", c.zone);
    EXPECT_EQ(local_utc_offset_minutes(c.at), c.minutes);
  }
  tzset();
}

// The page reads the offset of each instant from the zone's name; a TZ that
// names no zone of the database gives none, and the page keeps the offset.
TEST(Time, LocalZoneNameIsTheZoneTzNames) {
  struct Case {
    const char* tz;
    std::optional<std::string> name;
  };
  // A leading colon is dropped from the name. A POSIX rule such as CET-1CEST describes a zone
  // without naming one, so it gives none, as do a file path and an unknown name.
  const Case cases[] = {
      {"Europe/Warsaw", "Europe/Warsaw"},
      {":Europe/Warsaw", "Europe/Warsaw"},
      {"Asia/Kolkata", "Asia/Kolkata"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", std::nullopt},
      {"XYZ-3", std::nullopt},
      {"", std::nullopt},
      {":/etc/localtime", std::nullopt},
      {"Europe/Nowhere", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    vestrano::testing::EnvOverride zone("TZ", c.tz);
    EXPECT_EQ(local_zone_name(), c.name);
  }
  tzset();
}

TEST(Time, ParsesRfc3339) {
  struct Case {
    std::string_view text;
    std::optional<UtcTime> expected;
  };
  // The offset is subtracted to reach UTC: 18:36:51-00:30 is 19:06:51. Lower-case letters and a
  // space between date and time are accepted, and digits past the sixth are cut. A missing or
  // colonless offset, a point without digits, an impossible date, hour 24 and a trailing space are
  // refused.
  const Case cases[] = {
      {"2026-12-16T19:06:51.123Z", at(2026, 12, 16, 19, 6, 51, 123000)},
      {"2026-12-16t19:06:51z", at(2026, 12, 16, 19, 6, 51)},
      {"2026-12-16 19:06:51+00:00", at(2026, 12, 16, 19, 6, 51)},
      {"2026-12-16T20:06:51+01:00", at(2026, 12, 16, 19, 6, 51)},
      {"2026-12-16T18:36:51-00:30", at(2026, 12, 16, 19, 6, 51)},
      {"2026-12-16T19:06:51.123456789Z", at(2026, 12, 16, 19, 6, 51, 123456)},
      {"2026-12-16T19:06:51", std::nullopt},
      {"2026-12-16T19:06:51.Z", std::nullopt},
      {"2026-02-30T00:00:00Z", std::nullopt},
      {"2026-12-16T24:00:00Z", std::nullopt},
      {"2026-12-16T19:06:51+0100", std::nullopt},
      {"2026-12-16T19:06:51Z ", std::nullopt},
      {"2026-12-16", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.expected) << c.text;
  auto now = now_utc();
  // Up to six fraction digits are written, so the round trip loses no microsecond.
  EXPECT_EQ(parse_rfc3339(format_rfc3339(now)), now);
}

TEST(Time, TheProgramTakesWarsawTimeUnlessTzIsSet) {
  {
    vestrano::testing::EnvOverride tz("TZ", std::nullopt);
    use_warsaw_zone_unless_set();
    ASSERT_NE(std::getenv("TZ"), nullptr);
    EXPECT_STREQ(std::getenv("TZ"), "Europe/Warsaw");
    EXPECT_EQ(local_utc_offset_minutes(at(2026, 12, 18, 12, 0, 0)), 60);  // winter
    EXPECT_EQ(local_utc_offset_minutes(at(2026, 7, 1, 12, 0, 0)), 120);   // summer
    EXPECT_EQ(local_date(at(2026, 12, 31, 23, 30, 0)), "2027-01-01");
  }
  {
    // A zone the seller chose is kept.
    vestrano::testing::EnvOverride tz("TZ", "America/New_York");
    use_warsaw_zone_unless_set();
    EXPECT_STREQ(std::getenv("TZ"), "America/New_York");
    tzset();
    EXPECT_EQ(local_utc_offset_minutes(at(2026, 12, 18, 12, 0, 0)), -300);
  }
  tzset();
}
