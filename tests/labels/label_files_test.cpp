// Label files on disk, the label step without a printer, and the test page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/error_codes.hpp"
#include "labels/label_files.hpp"
#include "labels/test_page.hpp"
#include "labels/private_cups.hpp"  // read_whole_file

namespace vestrano::labels {
namespace {

namespace fs = std::filesystem;
using testing::read_whole_file;

// The process id in the name keeps test processes that run at the same time apart, and the removal
// clears what an earlier process with the same id left behind. The folder itself is not created:
// callers get a path that does not exist yet.
fs::path fresh_dir(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("vestrano-labels-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  return dir;
}

TEST(LabelFiles, StoreCreatesTheFolderAndReplacesTheFile) {
  // Neither the root nor the two levels below it exist, so the first store has to create the whole
  // chain. The two parent_path calls at the end climb back to that root, so the clean-up takes all
  // of it.
  const auto folder = fresh_dir("store") / "deep" / "shipment_labels";
  auto first = store_label_file(folder, 57, "%PDF-first");
  ASSERT_TRUE(first) << first.error().full_text();
  EXPECT_EQ(*first, folder / "57.pdf");
  auto second = store_label_file(folder, 57, "%PDF-second");
  ASSERT_TRUE(second);
  EXPECT_EQ(read_whole_file(folder / "57.pdf"), "%PDF-second");
  // Counts the folder's entries after two stores of the same id: 57.pdf alone gives 1, and any
  // leftover beside it would give 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary file left";
  EXPECT_EQ(existing_label_file(folder, 57), folder / "57.pdf");
  EXPECT_EQ(existing_label_file(folder, 58), std::nullopt);
  fs::remove_all(folder.parent_path().parent_path());
}

TEST(LabelFiles, AFolderNamedLikeALabelIsNoLabel) {
  const auto folder = fresh_dir("folder");
  // Makes 12.pdf a directory, so the name matches and only a check of the entry's type can tell it
  // from a label.
  fs::create_directories(folder / "12.pdf");
  EXPECT_EQ(existing_label_file(folder, 12), std::nullopt);
  fs::remove_all(folder);
}

// Which parcels have a label, read from the folder's entries once, answers
// as the look-up of each parcel's file does after every kind of change of the
// folder: a file added or removed, a folder or a link of a label's name, a
// name that is no parcel's, the folder's rights taken and given back; both
// when the reading is kept (a stamp far older than the reading) and when it
// is made again at every call (a stamp of this very second).
TEST(LabelFiles, PresenceOfManyAnswersAsTheLookUpOfEach) {
  const auto folder = fresh_dir("presence");
  fs::create_directories(folder);
  auto touch = [&](const std::string& name) { std::ofstream(folder / name) << "%PDF"; };
  // The changes run in this order and add up, each starting from the folder the one before left.
  // The link 4.pdf points at 1.pdf, so it leads to a file until "a file removed" leaves it
  // dangling. "rights taken" drops the search right, under which an ordinary user can still list
  // names but not examine the entries. The rights must come back before "the folder gone", as
  // deleting the entries needs them.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"nothing", [] {}},
      {"a file", [&] { touch("1.pdf"); }},
      {"another", [&] { touch("2.pdf"); }},
      {"a folder", [&] { fs::create_directories(folder / "3.pdf"); }},
      {"a link", [&] { fs::create_symlink(folder / "1.pdf", folder / "4.pdf"); }},
      {"other names", [&] { touch("05.pdf"); touch("6.pdf.part"); touch("-0.pdf"); touch("x.pdf"); }},
      {"a file removed", [&] { fs::remove(folder / "1.pdf"); }},
      {"a file replaced", [&] { touch("2.pdf"); }},
      {"rights taken", [&] { fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_write); }},
      {"rights given", [&] { fs::permissions(folder, fs::perms::owner_all); }},
      {"the folder gone", [&] { fs::remove_all(folder); }},
  };
  for (const auto& [name, change] : changes) {
    change();
    for (const auto now : {std::chrono::system_clock::now() + std::chrono::hours(1), std::chrono::system_clock::now()}) {
      const LabelPresence presence(folder, now);
      // The range reaches past the real labels on both sides: 0 meets "-0.pdf", 5 meets "05.pdf",
      // 6 meets "6.pdf.part", and -1 has no file at all. The expected value comes from the single
      // look-up, so the test pins agreement between the two and not a fixed answer.
      for (std::int64_t id = -1; id <= 6; ++id) {
        SCOPED_TRACE(name + " " + std::to_string(id));
        EXPECT_EQ(presence.has(id), existing_label_file(folder, id).has_value());
      }
    }
  }
  fs::remove_all(folder);
}

TEST(LabelFiles, StoreFailureNamesTheStep) {
  const auto root = fresh_dir("blocked");
  fs::create_directories(root);
  // A regular file stands where a parent folder is needed, so creating the folder below it fails
  // whatever rights the test runs with. The temporary stream closes at the end of the statement,
  // which puts the file on disk before the store.
  std::ofstream(root / "file") << "x";
  auto stored = store_label_file(root / "file" / "labels", 1, "%PDF");
  ASSERT_FALSE(stored);
  // Only the start of the text is compared, the step and its path; what follows is left open.
  EXPECT_TRUE(stored.error().full_text().starts_with("utworzenie katalogu " + (root / "file" / "labels").string()))
      << stored.error().full_text();
  fs::remove_all(root);
}

TEST(LabelStep, StoresItemsWithBytesAndSkipsTheOthers) {
  const LabelPaths paths{fresh_dir("step")};
  std::vector<LabelItem> items = {{1, "%PDF-a"}, {2, std::nullopt}, {3, "%PDF-c"}};
  // With printing off, an item without bytes is no error: the step succeeds, and the checks below
  // find files for 1 and 3 but none for 2.
  ASSERT_TRUE(run_label_step(paths, items, false, std::nullopt, cups_label_printer()));
  EXPECT_TRUE(existing_label_file(paths.label_folder, 1));
  EXPECT_FALSE(existing_label_file(paths.label_folder, 2));
  EXPECT_TRUE(existing_label_file(paths.label_folder, 3));
  fs::remove_all(paths.label_folder);
}

TEST(LabelStep, PrintingWithNoLabelStoredIsNotReturned) {
  const LabelPaths paths{fresh_dir("none")};
  // An item without bytes, passed over when printing is off, makes the step fail here because
  // printing is asked for and nothing was stored. The code is about the label, although a printer
  // is named.
  auto step = run_label_step(paths, {{1, std::nullopt}}, true, std::string("Etykiety"), cups_label_printer());
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error().text(), err::label_not_returned);
}

TEST(LabelStep, APrintServerFailureKeepsTheLabelAndAnswersAPrintingCode) {
  const LabelPaths paths{fresh_dir("no-server")};
  struct Case {
    AppError failure;
    std::string code;
  };
  const Case cases[] = {
      // No print server: a failure of the library, not a code.
      {AppError::failure(ErrorKind::Other, "Connection refused", 1030), std::string(err::label_printer_unavailable)},
      // A printing code passes unchanged.
      {err::code_error(err::label_printer_no_default), std::string(err::label_printer_no_default)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Takes the place of the CUPS printer and fails with the case's error, so no server is needed.
    // It holds the case by reference, which is enough because it is used only within this pass of
    // the loop.
    LabelPrinter failing = [&](const LabelPaths&, const std::optional<std::string>&, const std::vector<fs::path>&) -> Status {
      return fail(c.failure);
    };
    ::testing::internal::CaptureStderr();
    // Standard error is captured around this call alone. The capture ends before the assertions,
    // since a failed ASSERT returns at once and would leave it open.
    auto step = run_label_step(paths, {{5, "%PDF-e"}}, true, std::nullopt, failing);
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(step);
    EXPECT_EQ(step.error().text(), c.code);
    EXPECT_TRUE(existing_label_file(paths.label_folder, 5)) << "the label is saved";
  }
  fs::remove_all(paths.label_folder);
}

TEST(TestPage, OnePageOfTheLabelSizeWithThreeLines) {
  const auto pdf = build_test_page_pdf(std::nullopt);
  EXPECT_TRUE(pdf.starts_with("%PDF-1.4\n"));
  EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
  // PDF lengths are in points, 72 to the inch: 100 mm / 25.4 * 72 = 283.46 and 150 mm gives
  // 425.20. The text below starts 28.35 points, or 10 mm, from the left edge, and its heights
  // count from the bottom, so 368.50 is the topmost line.
  EXPECT_NE(pdf.find("/MediaBox [0 0 283.46 425.20]"), std::string::npos);
  EXPECT_NE(pdf.find("/BaseFont /Helvetica-Bold"), std::string::npos);
  EXPECT_NE(pdf.find("/F1 28 Tf 28.35 368.50 Td (Vestrano) Tj"), std::string::npos) << pdf;
  EXPECT_NE(pdf.find("/F2 14 Tf 28.35 334.49 Td (Test drukarki etykiet) Tj"), std::string::npos);
  EXPECT_NE(pdf.find("/F2 10 Tf 28.35 306.14 Td (drukarka domyslna CUPS) Tj"), std::string::npos);
  // The cross-reference table points at each object.
  for (int object = 1; object <= 6; ++object) {
    // The position found is the object's byte offset in the file, the number a cross-reference
    // entry must hold. Searching for the bare number works while objects have one digit; "11 0
    // obj" would also contain "1 0 obj".
    const auto at = pdf.find(std::to_string(object) + " 0 obj\n");
    ASSERT_NE(at, std::string::npos);
    char entry[32];
    // An entry is a ten-digit offset, a five-digit generation and "n" for an object in use: offset
    // 9 gives "0000000009 00000 n ".
    std::snprintf(entry, sizeof entry, "%010zu 00000 n ", at);
    EXPECT_NE(pdf.find(entry), std::string::npos) << object;
  }
}

TEST(TestPage, PrinterNameIsEscapedAndLimitedToAscii) {
  // Parentheses delimit a PDF string and a backslash starts an escape, so each gets a backslash
  // before it; a bare \1 would be read as an octal character code. The letter ó takes two bytes in
  // UTF-8 but becomes a single question mark, so the replacement goes by character, not by byte.
  const auto pdf = build_test_page_pdf(std::string("Biuro (góra)\\1"));
  EXPECT_NE(pdf.find("(Biuro \\(g?ra\\)\\\\1) Tj"), std::string::npos) << pdf;
}

}  // namespace
}  // namespace vestrano::labels
