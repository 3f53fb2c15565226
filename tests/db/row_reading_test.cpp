#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/job_deadline.hpp"
#include "db/repository/returns/returns_page.hpp"
#include "core/search_text.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

struct RowReading : ::testing::Test {
  testing::TempDir dir;
  std::unique_ptr<Connection> conn;
  void SetUp() override {
    auto c = Connection::open(dir.file("rows.sqlite3"), 0x46);
    ASSERT_TRUE(c.has_value());
    conn = std::move(*c);
    testing::exec(*conn, R"(CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n INTEGER);
      INSERT INTO t VALUES (-5, 2.5, 'tekst', x'0102', NULL);
      CREATE TABLE e (x INTEGER);)");
  }
  template <class F>
  std::string failure(std::string_view sql, F&& mapper) {
    auto r = query_one_row(*conn, sql, {}, std::forward<F>(mapper));
    EXPECT_FALSE(r.has_value());
    return r ? std::string() : r.error().full_text();
  }
};

TEST_F(RowReading, FailureTexts) {
  EXPECT_EQ(failure("SELECT i FROM t WHERE i = 0", [](const Row& r) { return r.column_i64(0); }),
            "Query returned no rows");
  EXPECT_EQ(failure("SELECT i FROM t", [](const Row& r) { return r.column_i64(1); }),
            "Invalid column index: 1");
  EXPECT_EQ(failure("SELECT n FROM t", [](const Row& r) { return r.column_i64(0); }),
            "Invalid column type Null at index: 0, name: n");
  EXPECT_EQ(failure("SELECT s AS label FROM t", [](const Row& r) { return r.column_bool(0); }),
            "Invalid column type Text at index: 0, name: label");
  EXPECT_EQ(failure("SELECT b FROM t", [](const Row& r) { return r.column_optional_text(0); }),
            "Invalid column type Blob at index: 0, name: b");
  EXPECT_EQ(failure("SELECT s FROM t", [](const Row& r) { return r.column_optional_bytes(0); }),
            "Invalid column type Text at index: 0, name: s");
  EXPECT_EQ(failure("SELECT i FROM t", [](const Row& r) { return r.column_u64(0); }),
            "Integer -5 out of range at index 0");
  EXPECT_EQ(failure("SELECT 4294967296", [](const Row& r) { return r.column_u32(0); }),
            "Integer 4294967296 out of range at index 0");
  EXPECT_EQ(failure("SELECT CAST(x'41ff42' AS TEXT)", [](const Row& r) { return r.column_text(0); }),
            "Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes from index 1");
  // Past runs of plain ASCII, read eight bytes at a time, the place is still exact.
  EXPECT_EQ(failure("SELECT CAST(x'4142434445464748494aff' AS TEXT)", [](const Row& r) { return r.column_text(0); }),
            "Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes from index 10");
  EXPECT_EQ(failure("SELECT CAST(x'41424344454647c5824142434445464748e282' AS TEXT)",
                    [](const Row& r) { return r.column_text(0); }),
            "Conversion error from type Text at index: 0, incomplete utf-8 byte sequence from index 17");
  EXPECT_EQ(failure("SELECT * FROM missing", [](const Row& r) { return r.column_i64(0); }),
            "no such table: missing");
}

TEST_F(RowReading, ParameterCountIsCheckedBeforeStepping) {
  auto one = [](const Row& r) { return r.column_i64(0); };
  auto r1 = query_one_row(*conn, "SELECT 1", {Param(1)}, one);
  EXPECT_EQ(r1.error().text(), "Wrong number of parameters passed to query. Got 1, needed 0");
  auto r2 = query_one_row(*conn, "SELECT ?1 + ?2", {Param(1), Param(2), Param(3)}, one);
  EXPECT_EQ(r2.error().text(), "Wrong number of parameters passed to query. Got 3, needed 2");
  auto r3 = query_one_row(*conn, "SELECT ?1 + ?2", {Param(1)}, one);
  EXPECT_EQ(r3.error().text(), "Wrong number of parameters passed to query. Got 1, needed 2");
  // Nothing was stepped: an insert with too many values leaves no row.
  auto r4 = query_one_row(*conn, "INSERT INTO e (x) VALUES (?1) RETURNING x", {Param(1), Param(2)}, one);
  ASSERT_FALSE(r4.has_value());
  EXPECT_EQ(testing::scalar(*conn, "SELECT count(*) FROM e"), 0);
  EXPECT_EQ(*query_one_row(*conn, "SELECT 7", {}, one), 7);
}

TEST_F(RowReading, GettersAcceptTheirClasses) {
  auto row = query_one_row(*conn, "SELECT i, r, s, b, n, 3, 0, 9 FROM t", {}, [](const Row& r) -> Result<bool> {
    EXPECT_EQ(*r.column_i64(0), -5);
    EXPECT_EQ(*r.column_f64(1), 2.5);
    EXPECT_EQ(*r.column_f64(5), 3.0);  // an Integer read as a double
    EXPECT_EQ(*r.column_text(2), "tekst");
    EXPECT_EQ(**r.column_optional_bytes(3), (Bytes{1, 2}));
    EXPECT_FALSE(r.column_optional_text(4)->has_value());
    EXPECT_FALSE(r.column_optional_i64(4)->has_value());
    EXPECT_FALSE(*r.column_bool(6));
    EXPECT_TRUE(*r.column_bool(7));
    EXPECT_EQ(*r.column_u32(7), 9u);
    return true;
  });
  ASSERT_TRUE(row.has_value()) << row.error().full_text();
}

TEST_F(RowReading, OptionalAndListReads) {
  auto one = [](const Row& r) { return r.column_i64(0); };
  auto none = query_optional_row(*conn, "SELECT x FROM e", {}, one);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  auto bad = query_optional_row(*conn, "SELECT n FROM t", {}, one);
  EXPECT_FALSE(bad.has_value());  // only "no row" becomes none
  EXPECT_EQ(*query_one_row(*conn, "SELECT count(*) FROM e", {}, one), 0);
  EXPECT_FALSE(*query_one_row(*conn, "SELECT EXISTS (SELECT 1 FROM e)", {},
                              [](const Row& r) { return r.column_bool(0); }));
  testing::exec(*conn, "INSERT INTO e VALUES (3), (1), (2)");
  auto list = query_row_list(*conn, "SELECT x FROM e ORDER BY x", {}, one);
  EXPECT_EQ(*list, (std::vector<std::int64_t>{1, 2, 3}));
  // An empty blob is bound as a zero-length blob, not as null.
  Bytes empty;
  auto type = query_one_row(*conn, "SELECT typeof(?1)", {Param(empty)},
                            [](const Row& r) { return r.column_text(0); });
  EXPECT_EQ(*type, "blob");
  std::optional<std::string> absent;
  type = query_one_row(*conn, "SELECT typeof(?1)", {Param(absent)},
                       [](const Row& r) { return r.column_text(0); });
  EXPECT_EQ(*type, "null");
}

TEST_F(RowReading, CachedStatementsAreReused) {
  auto one = [](const Row& r) { return r.column_i64(0); };
  for (int i = 0; i < 3; ++i) {
    auto v = query_one_row(*conn, "  SELECT ?1 * 2 ", {Param(i)}, one, Caching::Cached);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, i * 2);
  }
}

TEST_F(RowReading, CachedWriteIsReusedAfterItsFailure) {
  testing::exec(*conn, "CREATE TABLE k (key TEXT PRIMARY KEY)");
  auto insert = [&](const char* key) {
    return conn->execute("INSERT INTO k (key) VALUES (?1)", {Param(key)}, Caching::Cached);
  };
  ASSERT_TRUE(insert("a").has_value());
  auto refused = insert("a");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "UNIQUE constraint failed: k.key");
  // The statement went back reset and unbound: the next use binds anew.
  ASSERT_TRUE(insert("b").has_value());
  EXPECT_EQ(testing::scalar(*conn, "SELECT count(*) FROM k"), 2);
  EXPECT_FALSE(conn->in_transaction());
}

TEST(FtsQuery, PhraseQuotesEveryPieceAsAPrefixTerm) {
  EXPECT_EQ(build_fts_phrase("Łódź  kubek"), "\"Łódź\"* AND \"kubek\"*");
  EXPECT_EQ(build_fts_phrase("a\"b OR"), "\"a\"\"b\"* AND \"OR\"*");
  EXPECT_EQ(build_fts_phrase("x\xC2\xA0y\xE3\x80\x80z"), "\"x\"* AND \"y\"* AND \"z\"*");
  EXPECT_FALSE(build_fts_phrase(" \t ").has_value());
}

// The folding tokenizer hands its tokens on with the offsets of the text as
// stored: a highlight marks whole stored words, also where the fold made a
// word longer ("ß" to "ss") or a letter of two bytes one of one, and in runs
// of ASCII beside such letters; text that is not UTF-8 and an empty text are
// taken too.
TEST_F(RowReading, TheFoldingTokenizerKeepsTheStoredTextsOffsets) {
  testing::exec(*conn, "CREATE VIRTUAL TABLE h USING fts5(x, tokenize = 'vestrano_fold unicode61 remove_diacritics 2');"
                       "INSERT INTO h (rowid, x) VALUES (1, 'Maßband ŁÓDŹ Straße'), (2, ''), (3, 'ab' || char(0xfffd) || 'cd');"
                       "INSERT INTO h (rowid, x) VALUES (4, CAST(x'61ff62' AS TEXT));"
                       "INSERT INTO h (rowid, x) VALUES (5, 'KUBEK zielony Ąbc DUŻY');");
  auto marked = [&](std::string query) {
    return query_one_row(*conn, "SELECT highlight(h, 0, '[', ']') FROM h WHERE h MATCH ?1 ORDER BY rowid", {Param(query)},
                         [](const Row& r) { return r.column_text(0); })
        .value_or("(none)");
  };
  EXPECT_EQ(marked("\"MASSBAND\""), "[Maßband] ŁÓDŹ Straße");
  EXPECT_EQ(marked("\"strasse\""), "Maßband ŁÓDŹ [Straße]");
  EXPECT_EQ(marked("\"łódź\""), "Maßband [ŁÓDŹ] Straße");
  // Runs of ASCII between and beside letters of more bytes.
  EXPECT_EQ(marked("\"kubek\""), "[KUBEK] zielony Ąbc DUŻY");
  EXPECT_EQ(marked("\"zielony\""), "KUBEK [zielony] Ąbc DUŻY");
  EXPECT_EQ(marked("\"abc\""), "KUBEK zielony [Ąbc] DUŻY");
  EXPECT_EQ(marked("\"duzy\""), "KUBEK zielony Ąbc [DUŻY]");
  EXPECT_EQ(testing::scalar(*conn, "SELECT count(*) FROM h WHERE h MATCH '\"STRAß\"*'"), 1);
  // A tokenizer that names itself as the next one is refused, not looped.
  EXPECT_FALSE(conn->execute_batch("CREATE VIRTUAL TABLE l USING fts5(x, tokenize = 'vestrano_fold vestrano_fold')")
                   .has_value());
}

// The full-text engine reads a query up to a NUL only: the quoting function
// never leaves one inside a term, so its closing quote is always seen.
TEST_F(RowReading, ATermWithANulIsAnsweredByTheFullTextIndex) {
  testing::exec(*conn, "CREATE VIRTUAL TABLE f USING fts5(x); INSERT INTO f (x) VALUES ('Anna Nowak');"
                       "CREATE VIRTUAL TABLE g USING fts5(x, tokenize = 'trigram'); INSERT INTO g (x) VALUES ('Anna Nowak');");
  EXPECT_EQ(fts_prefix_term(std::string("An\0na", 5)), "\"An na\"*");
  auto count = [&](std::string_view sql, std::string query) {
    auto n = query_one_row(*conn, sql, {Param(std::move(query))}, [](const Row& r) { return r.column_i64(0); });
    EXPECT_TRUE(n.has_value()) << (n ? "" : n.error().full_text());
    return n.value_or(-1);
  };
  EXPECT_EQ(count("SELECT count(*) FROM f WHERE f MATCH ?", *build_fts_phrase(std::string("Nowak\0", 6))), 1);
  EXPECT_EQ(count("SELECT count(*) FROM f WHERE f MATCH ?", fts_prefix_term(std::string("\0", 1))), 0);
  // Its pieces "a n" and " no", the NUL made a space, are in the text.
  EXPECT_EQ(count("SELECT count(*) FROM g WHERE g MATCH ?", *returns::trigram_query(std::string("nna\0now", 7))), 1);
}

// A term's three-character pieces, each once, in the order they first come;
// pieces of one letter thrice only when nothing else is left.
TEST(TrigramQuery, EachPieceOnceInTheOrderItComes) {
  struct Case {
    std::string term;
    std::optional<std::string> query;
  };
  const Case cases[] = {
      {"ab", std::nullopt},
      {"żółć", R"("żół" AND "ółć")"},
      {"abcabcabc", R"("abc" AND "bca" AND "cab")"},
      {"000000123", R"("001" AND "012" AND "123")"},
      {"0000", R"("000")"},
      {"żżżżż", R"("żżż")"},
      {"a\"b\"c", R"("a""b" AND """b""" AND "b""c")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(returns::trigram_query(c.term), c.query);
  }
  // A long term of few letters gives few pieces: the repeats are found in a
  // set, not by searching the pieces already taken.
  std::string repeated;
  for (int i = 0; i < 50'000; ++i) repeated += "kraków ";
  const auto query = returns::trigram_query(repeated);
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(*query, R"("kra" AND "rak" AND "akó" AND "ków" AND "ów " AND "w k" AND " kr")");
  // A term of more pieces gives the bound's number, spread from its first
  // piece to its last; one of a repeated character, that one piece.
  std::string letters;
  for (int i = 0; i < 256; ++i) letters += static_cast<char>('a' + (i * 7) % 26);
  const auto spread = trigram_query(letters);
  ASSERT_TRUE(spread.has_value());
  std::size_t pieces = 1;
  for (auto at = spread->find(" AND "); at != std::string::npos; at = spread->find(" AND ", at + 1)) ++pieces;
  EXPECT_EQ(pieces, kMostTrigramPieces);
  EXPECT_TRUE(spread->starts_with("\"" + letters.substr(0, 3) + "\""));
  // Its 26 pieces first come at its first 26 places.
  EXPECT_TRUE(spread->ends_with("\"" + letters.substr(25, 3) + "\""));
  const std::string nine = "abcdefghijk";  // nine pieces: one left out
  EXPECT_EQ(*trigram_query(nine),
            R"("abc" AND "bcd" AND "cde" AND "def" AND "efg" AND "fgh" AND "ghi" AND "ijk")");
  EXPECT_EQ(*trigram_query(std::string(256, '0')), R"("000")");
  EXPECT_EQ(returns::trigram_query(letters), spread);
}

// No code point grows by the searches' fold more than kMostFoldGrowth times
// its bytes, the bound vestrano_like's shortcut rests on; and a text shorter
// than that bound allows answers as the fold would.
TEST_F(RowReading, NoTextGrowsByTheFoldPastItsBound) {
  std::size_t most = 0;
  std::string grows_most;  // the first code point that grows that much
  for (char32_t c = 0x80; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    if (c < 0x800) text = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
      text = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    else
      text = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    const auto growth = (fold_search(text).size() + text.size() - 1) / text.size();
    if (growth > most) grows_most = text;
    most = std::max(most, growth);
  }
  EXPECT_EQ(most, kMostFoldGrowth);
  auto like = [&](const std::string& pattern, const std::string& text) {
    auto n = query_one_row(*conn, "SELECT vestrano_like(?1, ?2)", {Param(pattern), Param(text)},
                           [](const Row& r) { return r.column_i64(0); });
    EXPECT_TRUE(n.has_value());
    return n.value_or(-1);
  };
  // A text of the code point that grows most holds its whole fold.
  const std::string folded = fold_search(grows_most);
  EXPECT_GT(folded.size(), (kMostFoldGrowth - 1) * grows_most.size());
  EXPECT_EQ(like("%" + folded + "%", grows_most), 1);
  EXPECT_EQ(like("%" + folded + "x%", grows_most), 0);
  EXPECT_EQ(like("%" + std::string(256, '0') + "%", std::string(85, '0')), 0);
  EXPECT_EQ(like("%" + std::string(256, '0') + "%", std::string(256, '0')), 1);
}

// A reading of many rows stops between rows once its job was given up, and
// not before; outside a watched job it always reads to the end.
TEST_F(RowReading, ALongReadingStopsOnceItsJobWasGivenUp) {
  testing::exec(*conn, "CREATE TABLE many (x INTEGER); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 2000) INSERT INTO many SELECT i FROM n;");
  auto read = [&](const std::function<void(std::int64_t)>& seen) {
    return query_row_list(*conn, "SELECT x FROM many ORDER BY x", {}, [&](const Row& r) -> Result<std::int64_t> {
      auto x = r.column_i64(0);
      if (x) seen(*x);
      return x;
    });
  };
  auto all = read([](std::int64_t) {});
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 2000u);

  JobDeadline deadline;
  JobDeadlineScope scope(deadline);
  EXPECT_EQ(read([](std::int64_t) {})->size(), 2000u);  // watched, not given up
  std::int64_t last = 0;
  auto stopped = read([&](std::int64_t x) {
    last = x;
    if (x == 300) {
      EXPECT_TRUE(deadline.expire());
    }
  });
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().full_text(), rows_given_up().full_text());
  // The statement itself stops within its next steps, before the reading
  // of rows would have checked.
  EXPECT_GE(last, 300);
  EXPECT_LE(last, static_cast<std::int64_t>(2 * kRowsBetweenGivenUpChecks));
  EXPECT_FALSE(conn->in_transaction());
  // A statement that answers one row after reading many (a count of a walk
  // of every row) stops too, and its connection is free again.
  auto walked = query_one_row(*conn, "SELECT count(*) FROM many a, many b, many c", {},
                              [](const Row& r) { return r.column_i64(0); });
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error().full_text(), rows_given_up().full_text());
  EXPECT_FALSE(conn->in_transaction());
}

// vestrano_holds answers as instr(text, part) > 0 for every pair of texts:
// Polish letters, a part at either end or across fields, a part longer than
// the text, an empty one, the separator and a NUL inside, a number, NULL.
TEST_F(RowReading, HoldsAnswersAsInstr) {
  const std::vector<std::optional<std::string>> texts = {
      "łódź\x1fkraków", "zażółć gęślą jaźń", "", "r-000123\x1f" "600001", std::string("a\0b", 3), "ŁÓDŹ", std::nullopt};
  const std::vector<std::optional<std::string>> parts = {
      "łódź", "jaźń", "ź", "ó", "\x1fk", "ć\x1fk", "600001", "6000010", "", "a", std::string("\0b", 2), "łódź kraków",
      "ŁÓDŹ", std::nullopt};
  for (const auto& text : texts)
    for (const auto& part : parts) {
      SCOPED_TRACE(::testing::Message() << "[" << text.value_or("NULL") << "] [" << part.value_or("NULL") << "]");
      auto same = query_one_row(
          *conn, "SELECT vestrano_holds(?1, ?2) IS (instr(?1, ?2) > 0), vestrano_holds(?1, ?2) IS NULL", {text, part},
          [](const Row& r) -> Result<std::pair<bool, bool>> {
            auto same = r.column_bool(0);
            if (!same) return fail(same.error());
            auto null = r.column_bool(1);
            if (!null) return fail(null.error());
            return std::pair{*same, *null};
          });
      ASSERT_TRUE(same.has_value()) << same.error().full_text();
      EXPECT_TRUE(same->first);
      EXPECT_EQ(same->second, !text || !part);
    }
  EXPECT_EQ(testing::scalar(*conn, "SELECT vestrano_holds(12345, '234')"), 1);
}

}  // namespace
}  // namespace vestrano::db
