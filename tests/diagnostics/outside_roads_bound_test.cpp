// Roads bounded before they mask, and held credentials on the roads of a
// record that are no free text: the response headers are bounded as a list
// (a peer's thousands of header lines give a record of a few fields, each
// repeated name read once, for its last value), and a URL masks a held key
// wherever it stands.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/held_secrets.hpp"
#include "core/secret_mask.hpp"
#include "diagnostics/secrets.hpp"

namespace vestrano::diagnostics {
namespace {

TEST(HeaderListBound, ARepeatedNameIsReadOnceForItsLastValue) {
  HeaderFields headers;
  for (int i = 0; i < 50'000; ++i) headers.emplace_back("www-authenticate", "x");
  headers.emplace_back("www-authenticate", R"(Bearer realm="api", access_token="Zq1a")");
  headers.emplace_back("x-request-id", "r-1");
  EXPECT_EQ(journal_response_headers(headers),
            nlohmann::json({{"www-authenticate", R"(Bearer realm="api", access_token="[sekret]")"},
                            {"x-request-id", "r-1"}}));
}

TEST(HeaderListBound, FieldsPastTheBoundsAreNamedByTheCutMarker) {
  struct Case {
    const char* name;
    std::size_t fields;
    std::size_t value_size;
    std::size_t kept;  // the members besides "…"
    bool cut;
  };
  const std::size_t big = kJournalTextLimit / 4;
  const Case cases[] = {
      {"at the count", kJournalHeaderFields, 1, kJournalHeaderFields, false},
      {"one past the count", kJournalHeaderFields + 1, 1, kJournalHeaderFields, true},
      {"thousands of names", 50'000, 1, kJournalHeaderFields, true},
      // Values are counted as the record carries them: four of a quarter of
      // the bound reach it, and a fifth is left out.
      {"at the bytes", 4, big, 4, false},
      {"past the bytes", 5, big, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderFields headers;
    std::size_t total = 0;
    for (std::size_t i = 0; i < c.fields; ++i) {
      headers.emplace_back("x-h" + std::to_string(1'000'000 + i), std::string(c.value_size, 'v'));
      total += headers.back().first.size() + headers.back().second.size();
    }
    const nlohmann::json out = journal_response_headers(headers);
    EXPECT_EQ(out.size(), c.kept + (c.cut ? 1 : 0));
    EXPECT_EQ(out.contains("…"), c.cut);
    if (c.cut) {
      EXPECT_EQ(out["…"], cut_marker(total));
    }
  }
}

TEST(HeldValuesOnRecordRoads, AHeldKeyIsMaskedInEveryPartOfAUrl) {
  const HeldSecret key("Zq7/Key+Path=1");
  struct Case {
    const char* name;
    std::string url;
    std::string masked;
  };
  const Case cases[] = {
      {"a path segment", "https://api.example/v1/keys/Zq7%2FKey%2BPath%3D1/orders",
       "https://api.example/v1/keys/%5Bsekret%5D/orders"},
      {"an ordinary query value", "https://api.example/v1?q=Zq7%2FKey%2BPath%3D1&page=2",
       "https://api.example/v1?q=%5Bsekret%5D&page=2"},
      {"a fragment", "https://api.example/v1#k=Zq7%2FKey%2BPath%3D1", "https://api.example/v1#k=%5Bsekret%5D"},
      {"nothing held", "https://api.example/v1/orders?page=2", "https://api.example/v1/orders?page=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize_journal_url(c.url), c.masked);
  }
}

}  // namespace
}  // namespace vestrano::diagnostics
