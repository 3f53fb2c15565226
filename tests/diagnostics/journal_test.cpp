/*
 * Pins down the journal's file format and limits using real files in temporary directories and a
 * clock moved by hand. Most tests build their own Journal, call init with a directory, write
 * records and then read the day file back as raw lines. Before init a write is dropped, and the
 * clock decides both the timestamp and the day file a record lands in. The last tests cover the
 * cutting of long bodies and the operation events that go to the process-wide journal.
 */
#include "diagnostics/journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <date/tz.h>
#include <gtest/gtest.h>

#include "diagnostics/process_journal.hpp"

namespace vestrano::diagnostics {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Declared first in each test, so it is destroyed last: the journal using the directory is gone
// before the directory is removed.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and it returns a
    // pointer into that same buffer. The assignment to path_ copies the name before the buffer
    // goes away.
    std::string pattern = (fs::temp_directory_path() / "vestrano-journal-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A clock the test moves by hand.
struct ManualClock {
  // Whole seconds, so the timestamps carry no fraction unless a test adds one. The local date
  // depends on the machine's zone, so tests ask day_file for the name or derive the instant from
  // local midnight.
  UtcTime now = floor<microseconds>(sys_days{2026y / 3 / 14} + 9h + 26min + 53s);
  Journal::Clock fn() {
    // Captures the clock by address: a change to now is seen at the journal's next reading, and
    // the clock must outlive the journal.
    return [this] { return now; };
  }
};

// Binary mode keeps a carriage return visible. getline drops the line feed and also returns an
// unfinished last line, so a torn record would still be counted.
std::vector<std::string> lines_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The UTC instant of local midnight at the start of the given local day.
UtcTime local_midnight(std::chrono::year_month_day day) {
  // The day count is relabelled as a local day, and make_zoned finds the matching UTC instant. In
  // a zone one hour ahead of UTC, 2026-03-15 gives 2026-03-14 23:00 UTC.
  auto zoned = date::make_zoned(system_zone(), date::local_days{sys_days{day}.time_since_epoch()});
  return floor<microseconds>(zoned.get_sys_time());
}

// Sets access and modification time alike. The time must not lie before 1970 with a fraction,
// since the remainder would be negative and utimensat accepts no negative nanoseconds.
void set_mtime(const fs::path& file, UtcTime when) {
  auto since = when.time_since_epoch();
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = duration_cast<seconds>(since).count();
  times[0].tv_nsec = times[1].tv_nsec = duration_cast<nanoseconds>(since % seconds(1)).count();
  // A failed assertion here leaves only this helper; the calling test is marked failed but runs
  // on.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

void touch(const fs::path& file) { std::ofstream(file) << "x\n"; }

TEST(Journal, RecordsBeforeInitAreDropped) {
  TempDir dir;
  ManualClock clock;
  Journal journal(clock.fn());
  journal.write("error", {{"context", "a"}});
  EXPECT_FALSE(journal.enabled());
  // init neither replays the earlier record nor creates a day file of its own, so the directory
  // stays empty until a write follows.
  journal.init(dir.path());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Journal, WritesOneSortedCompactLinePerRecord) {
  TempDir dir;
  ManualClock clock;
  Journal journal(clock.fn());
  // The subdirectory does not exist yet; init has to create it.
  journal.init(dir.path() / "logs");
  // The caller's own "kind" loses to the kind passed as first argument: the expected line holds
  // "retry", not "mine". Polish letters stay as raw UTF-8, while the quote, line feed and control
  // byte are escaped.
  journal.write("retry", {{"url", "u"}, {"method", "GET"}, {"area", "allegro"}, {"failure", "HTTP 429"},
                          {"attempt", 2}, {"kind", "mine"}, {"text", "za\u017C\u00F3\u0142\u0107 \"q\"\n\x01"}});
  auto lines = lines_of(journal.day_file(clock.now));
  ASSERT_EQ(lines.size(), 1u);
  std::string expected_ts = format_local_rfc3339(clock.now);
  EXPECT_EQ(lines[0],
            R"({"area":"allegro","attempt":2,"failure":"HTTP 429","kind":"retry","method":"GET",)"
            R"("text":"zażółć \"q\"\n\u0001","ts":")" + expected_ts + R"(","url":"u","version":")" +
                std::string(program_version()) + R"("})");
  // The file ends in a single line feed, no carriage return.
  std::ifstream in(journal.day_file(clock.now), std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all.back(), '\n');
  EXPECT_EQ(all.find('\r'), std::string::npos);
}

// A failed sync's records carry texts up to the bound: each line is still the
// text nlohmann writes for the record, and reads back as the record.
TEST(Journal, RecordsWithLongTextsAreWrittenAsNlohmannWritesThem) {
  TempDir dir;
  ManualClock clock;
  Journal journal(clock.fn());
  journal.init(dir.path());
  // Each piece is 20 bytes, so the loop stops at the last multiple of 20 within the limit: 65,520
  // of 65,536. Every piece ends in a line feed, which gives the writer thousands of escapes spread
  // over the text.
  std::string lines;
  while (lines.size() + 20 <= kJournalBodyLimit) lines += "WWW-Authenticate: x\n";
  // The first detail runs past kJournalBodyLimit on purpose: write stores it whole, since cutting
  // is the work of cut_body_for_journal.
  const nlohmann::json records[] = {
      {{"area", "erli"},
       {"status", 400},
       {"elapsed_ms", 12},
       {"response_headers", nlohmann::json::array({{"Content-Type", "text/html"}, {"WWW-Authenticate", "x"}})},
       {"response_body", lines},
       {"request_body", nullptr},
       {"detail", std::string(kJournalBodyLimit, 'a') + " zażółć \"gęślą\" \\ jaźń\t\x01"},
       {"ratio", 0.1},
       {"empty", nlohmann::json::object()}},
      // A text that is not UTF-8 becomes U+FFFD where nlohmann puts it.
      {{"context", "a\xE2\x82z \xF0\x9F\x98"}, {"detail", std::string(40'000, 'b') + "\xC3" + lines}},
  };
  for (const auto& record : records) journal.write("http", record);

  auto written = lines_of(journal.day_file(clock.now));
  ASSERT_EQ(written.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // The expected text is built from a copy of the record plus the three keys the journal adds,
    // dumped without indentation, with non-ASCII left as it is and bad UTF-8 replaced.
    nlohmann::json expected = records[i];
    expected["ts"] = format_local_rfc3339(clock.now);
    expected["kind"] = "http";
    expected["version"] = program_version();
    EXPECT_TRUE(written[i] == expected.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) << "record " << i;
    const nlohmann::json read = nlohmann::json::parse(written[i], nullptr, false);
    ASSERT_FALSE(read.is_discarded()) << "record " << i;
    // Only the first record can equal its source. The second comes back with replacement
    // characters where the source still holds the broken bytes.
    if (i == 0) {
      EXPECT_EQ(read, expected);
    }
  }
  const nlohmann::json repaired = nlohmann::json::parse(written[1]);
  // A truncated sequence becomes one U+FFFD however many bytes it had: two before the "z", three
  // at the end. The "z" itself survives.
  EXPECT_EQ(repaired["context"], "a\xEF\xBF\xBDz \xEF\xBF\xBD");
  EXPECT_EQ(repaired["detail"], std::string(40'000, 'b') + "\xEF\xBF\xBD" + lines);
}

// The journal writes each record into the room the one before left, and
// gives back the room of one past a mebibyte: every record reads back whole
// and alone, whatever the size of the one before it.
TEST(Journal, EachRecordIsWrittenWholeWhateverTheOneBeforeIt) {
  TempDir dir;
  ManualClock clock;
  Journal journal(clock.fn());
  journal.init(dir.path());
  // Large and small sizes alternate and fall on both sides of 1,048,576 bytes, with an empty text
  // among them. Each record has its own letter, so bytes left over from a longer predecessor would
  // show up in the comparison.
  const std::vector<std::size_t> sizes = {70'000, 10, (1u << 20) + 4'096, 3, (1u << 20) - 4'096, 0, 200'000};
  for (std::size_t k = 0; k < sizes.size(); ++k)
    journal.write("error", {{"detail", std::string(sizes[k], static_cast<char>('a' + k))}, {"n", k}});
  const auto written = lines_of(journal.day_file(clock.now));
  ASSERT_EQ(written.size(), sizes.size());
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    const nlohmann::json read = nlohmann::json::parse(written[k], nullptr, false);
    ASSERT_FALSE(read.is_discarded()) << "record " << k;
    EXPECT_EQ(read["n"], k);
    EXPECT_EQ(read["detail"], std::string(sizes[k], static_cast<char>('a' + k))) << "record " << k;
  }
}

TEST(Journal, TimestampFractionIsTheShortestExactOne) {
  struct Case {
    microseconds sub;
    std::string_view fraction;
  };
  // Fractions come in groups of three digits: 500 ms gives ".500", not ".5", and 1000 µs gives
  // ".001", not ".001000".
  const Case cases[] = {{0us, ""}, {500ms, ".500"}, {123456us, ".123456"}, {1000us, ".001"}};
  for (const auto& c : cases) {
    UtcTime t = floor<microseconds>(sys_days{2026y / 3 / 14} + 9h) + c.sub;
    std::string ts = format_local_rfc3339(t);
    // The date and time take 19 characters and the offset 6, so what lies between is the fraction.
    // A 29-character stamp leaves 4, as in ".500"; a 25-character one leaves none.
    EXPECT_EQ(ts.substr(19, ts.size() - 19 - 6), c.fraction) << ts;
    std::string offset = ts.substr(ts.size() - 6);
    // The offset is written in figures even on a machine running in UTC, where a "Z" would also be
    // valid RFC 3339.
    EXPECT_TRUE((offset[0] == '+' || offset[0] == '-') && offset[3] == ':') << ts;
    EXPECT_EQ(ts.find('Z'), std::string::npos);
  }
}

TEST(Journal, NewFileWhenTheLocalDateChanges) {
  TempDir dir;
  ManualClock clock;
  Journal journal(clock.fn());
  journal.init(dir.path());
  // Deriving the boundary from the system zone lets the fixed file names below hold wherever the
  // test runs. The last millisecond belongs to the old day, midnight itself to the new one.
  UtcTime midnight = local_midnight(2026y / 3 / 15);
  clock.now = midnight - 1ms;
  journal.write("error", {{"n", 1}});
  clock.now = midnight;
  journal.write("error", {{"n", 2}});
  EXPECT_EQ(journal.day_file(midnight - 1ms).filename(), "2026-03-14.jsonl");
  EXPECT_EQ(journal.day_file(midnight).filename(), "2026-03-15.jsonl");
  EXPECT_EQ(lines_of(dir.path() / "2026-03-14.jsonl").size(), 1u);
  EXPECT_EQ(lines_of(dir.path() / "2026-03-15.jsonl").size(), 1u);
}

TEST(Journal, StopsGrowingAtOneHundredMebibytes) {
  TempDir dir;
  ManualClock clock;
  Journal journal(clock.fn());
  journal.init(dir.path());
  fs::path file = journal.day_file(clock.now);
  { std::ofstream(file).close(); }
  // Fills the file with zero bytes up to one below the cap. The journal did not write them, so the
  // test also shows that the size already on disk counts.
  fs::resize_file(file, kDayFileCap - 1);
  journal.write("error", {{"context", "last"}});
  auto size_after_first = fs::file_size(file);
  EXPECT_GT(size_after_first, kDayFileCap - 1);  // written in full, past the cap
  // The cap is compared with the size before the write. The previous record started one byte below
  // it and went in whole; this one starts past it and is dropped.
  journal.write("error", {{"context", "dropped"}});
  EXPECT_EQ(fs::file_size(file), size_after_first);
  // The next day starts a new file.
  clock.now += 24h;
  journal.write("error", {{"context", "next day"}});
  EXPECT_EQ(lines_of(journal.day_file(clock.now)).size(), 1u);
}

TEST(Journal, RetentionDeletesDayFilesNinetyDaysOldOrOlder) {
  TempDir dir;
  ManualClock clock;
  // The limit is inclusive: exactly 90 days old is deleted, an hour younger is kept. Only the
  // lower-case .jsonl extension is swept, so the text file and old.JSONL stay at 200 days. The
  // negative age puts a file a day ahead of the clock.
  const struct {
    const char* name;
    microseconds age;
    bool kept;
  } files[] = {
      {"2025-12-14.jsonl", 90 * 24h, false},
      {"2025-12-10.jsonl", 95 * 24h, false},
      {"2025-12-15.jsonl", 90 * 24h - 1h, true},
      {"future.jsonl", -(24h), true},
      {"notes.txt", 200 * 24h, true},
      {"old.JSONL", 200 * 24h, true},
  };
  for (const auto& f : files) {
    touch(dir.path() / f.name);
    // Must follow touch, since writing the file stamps it with the real time. Ages are measured
    // from the manual clock that the journal is given.
    set_mtime(dir.path() / f.name, clock.now - f.age);
  }
  Journal journal(clock.fn());
  // The sweep happens within init, without any write, so the files must be in place by now.
  journal.init(dir.path());
  for (const auto& f : files) EXPECT_EQ(fs::exists(dir.path() / f.name), f.kept) << f.name;
}

TEST(Journal, FirstDirectoryStays) {
  TempDir a, b;
  ManualClock clock;
  Journal journal(clock.fn());
  journal.init(a.path());
  journal.init(b.path());
  // A record without fields of its own still creates the day file.
  journal.write("error", {});
  EXPECT_TRUE(fs::exists(a.path() / journal.day_file(clock.now).filename()));
  EXPECT_TRUE(fs::is_empty(b.path()));
}

TEST(Journal, DirectoryThatCannotBeCreatedLeavesTheJournalOff) {
  TempDir dir;
  // A regular file stands where a parent directory is needed, so creation fails even for root,
  // whom missing permissions would not stop.
  touch(dir.path() / "file");
  ManualClock clock;
  Journal journal(clock.fn());
  ::testing::internal::CaptureStderr();
  journal.init(dir.path() / "file" / "logs");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("[diagnostics] katalog ")) << err;
  EXPECT_FALSE(journal.enabled());
  journal.write("error", {});  // dropped silently
}

// Eight threads write 200 records each, so 1,600 lines are due. A torn or merged line would break
// the count or fail to parse. The threads only read the clock, which must not be moved while they
// run.
TEST(Journal, ConcurrentWritersNeverInterleave) {
  TempDir dir;
  ManualClock clock;
  Journal journal(clock.fn());
  journal.init(dir.path());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&journal, t] {
      for (int i = 0; i < 200; ++i) journal.write("operation", {{"data", std::string(300, char('a' + t))}, {"i", i}});
    });
  for (auto& th : threads) th.join();
  auto lines = lines_of(journal.day_file(clock.now));
  ASSERT_EQ(lines.size(), 1600u);
  for (const auto& line : lines) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

TEST(CutBodyForJournal, LimitsAndMarkers) {
  std::string exact(kJournalBodyLimit, 'a');
  EXPECT_EQ(cut_body_for_journal(exact), exact);

  std::string longer(kJournalBodyLimit + 1, 'a');
  // The marker gives the size of the whole body, not of the part kept: 65,537 bytes, of which
  // 65,536 remain.
  EXPECT_EQ(cut_body_for_journal(longer), exact + "…<ucięto, całość 65537 B>");

  // The literal is split because a hex escape would otherwise swallow the "ef" that follows. 4 + 1
  // + 5 bytes give the 10 in the marker.
  std::string binary = "abcd\xFF" "efghi";
  EXPECT_EQ(cut_body_for_journal(binary), "<10 B binarnie>");

  // The cut falls inside a two-byte character whose first byte is byte 65,536.
  std::string split(kJournalBodyLimit - 1, 'b');
  split += "\xC5\xBC";
  split.resize(70'000, 'c');
  // The cut steps back to the start of the character and keeps 65,535 bytes. The half character
  // must not make the body count as binary.
  EXPECT_EQ(cut_body_for_journal(split), std::string(kJournalBodyLimit - 1, 'b') + "…<ucięto, całość 70000 B>");

  // An invalid byte within a long body: binary, nothing carried over.
  std::string long_binary(70'000, 'd');
  // 0xC0 occurs nowhere in valid UTF-8, so this is no side effect of the cut, and even the ten
  // good bytes before it are left out.
  long_binary[10] = '\xC0';
  EXPECT_EQ(cut_body_for_journal(long_binary), "<70000 B binarnie>");

  // Secrets are masked in short bodies too, where nothing is cut; the key stays readable.
  EXPECT_EQ(cut_body_for_journal(R"({"refresh_token":"r"})"), R"({"refresh_token":"[sekret]"})");
}

TEST(RecordOperationEvent, WritesAreaMessageAndData) {
  // record_operation_event takes no journal and writes to the process-wide one, so that has to be
  // set up first. Other tests may have written there, hence the look at the last record only.
  testing_support::process_journal_dir();
  record_operation_event("inpost_shipx/send_parcel", "przesyłka bez numeru po odpytywaniu", {{"id", 7}});
  auto record = testing_support::journal_records().back();
  EXPECT_EQ(record["kind"], "operation");
  EXPECT_EQ(record["area"], "inpost_shipx/send_parcel");
  EXPECT_EQ(record["message"], "przesyłka bez numeru po odpytywaniu");
  EXPECT_EQ(record["data"]["id"], 7);
}

}  // namespace
}  // namespace vestrano::diagnostics
