// Label printing against the private print server: jobs reach the virtual
// printer, and each way of failing gives its code.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/error_codes.hpp"
#include "labels/label_files.hpp"
#include "labels/printing.hpp"
#include "labels/private_cups.hpp"

namespace vestrano::labels {
namespace {

namespace fs = std::filesystem;
using testing::marked_pdf;
using testing::PrivateCups;
using testing::EnvOverride;

// The virtual printer keeps the documents it received and wait_printed searches them all, so a
// fixed marker could match a job of an earlier run. Two random numbers make each marker new.
std::string unique_marker(const std::string& what) {
  std::random_device random;
  return what + "-" + std::to_string(random()) + std::to_string(random());
}

// Unlike a bare path, the folder returned here exists and is empty, so a test can write files into
// it directly.
fs::path fresh_dir(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("vestrano-printing-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(LabelPrinting, ListsTheQueuesAndHasNoDefault) {
  // Has to come before the first printing call, because its constructor sets the environment
  // variables that lead CUPS to the private server and clear any default printer of the user.
  PrivateCups cups;
  auto printers = list_printers();
  ASSERT_TRUE(printers) << printers.error().full_text();
  // Compares the order as well as the names, and expects the queue that rejects jobs to be listed
  // too.
  EXPECT_EQ(*printers, (std::vector<std::string>{"Etykiety", "Odrzucona"}));
  auto fallback = read_default_printer_name();
  ASSERT_TRUE(fallback) << fallback.error().full_text();
  // Having no default is a successful answer with an empty value, not an error.
  EXPECT_EQ(*fallback, std::nullopt);
}

TEST(LabelPrinting, TheUsersDefaultDestinationIsTheDefault) {
  PrivateCups cups;
  // Must follow the private server's object, whose constructor clears PRINTER; declared the other
  // way round, this choice would be wiped out.
  EnvOverride chosen("PRINTER", "Etykiety");
  auto fallback = read_default_printer_name();
  ASSERT_TRUE(fallback) << fallback.error().full_text();
  EXPECT_EQ(*fallback, "Etykiety");
}

TEST(LabelPrinting, EveryLabelReachesThePrinterInOrder) {
  PrivateCups cups;
  const auto dir = fresh_dir("labels");
  const auto first = unique_marker("first"), second = unique_marker("second");
  auto a = store_label_file(dir, 1, marked_pdf(first));
  auto b = store_label_file(dir, 2, marked_pdf(second));
  ASSERT_TRUE(a && b);
  auto printed = print_label_pdfs(std::string("Etykiety"), {*a, *b});
  ASSERT_TRUE(printed) << printed.error().full_text();
  // The whole document is compared, so the bytes must arrive unchanged. If nothing arrives in
  // time, wait_printed gives an empty optional, which equals no string and fails the check.
  EXPECT_EQ(cups.wait_printed(first), marked_pdf(first));
  EXPECT_EQ(cups.wait_printed(second), marked_pdf(second));
  fs::remove_all(dir);
}

TEST(LabelPrinting, LabelStepPrintsOnTheDefaultPrinter) {
  PrivateCups cups;
  EnvOverride chosen("PRINTER", "Etykiety");
  const LabelPaths paths{fresh_dir("step")};
  const auto marker = unique_marker("step");
  // No printer is named, so the job has to go to the default set through PRINTER. Item 8 has no
  // bytes, yet one stored label is enough for the step to print and succeed.
  auto step = run_label_step(paths, {{7, marked_pdf(marker)}, {8, std::nullopt}}, true, std::nullopt, cups_label_printer());
  ASSERT_TRUE(step) << step.error().full_text();
  EXPECT_TRUE(cups.wait_printed(marker));
  fs::remove_all(paths.label_folder);
}

TEST(LabelPrinting, TestPageReachesThePrinterWithItsName) {
  PrivateCups cups;
  ASSERT_TRUE(print_test_page(std::string("Etykiety")));
  // The marker is the page's own line with the printer's name, written as a PDF string and its
  // show operator, so no random marker is needed.
  auto page = cups.wait_printed("(Etykiety) Tj");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("(Test drukarki etykiet) Tj"), std::string::npos);
}

TEST(LabelPrinting, Failures) {
  PrivateCups cups;
  const auto dir = fresh_dir("failures");
  // A good label, so the failures in the table below come from the choice of printer and not from
  // the file.
  auto label = store_label_file(dir, 1, marked_pdf("never"));
  ASSERT_TRUE(label);
  // Written directly, so that a file with a label's name but no PDF content lies in the folder.
  std::ofstream(dir / "2.pdf") << "not a pdf";
  struct Case {
    const char* why;
    std::optional<std::string> printer;
    std::vector<fs::path> files;
    std::string code;
  };
  // An empty name counts as no name and falls back to the default, which this server lacks. A name
  // that matches no queue and a queue that refuses the job give two different codes.
  for (const auto& [why, printer, files, code] :
       {Case{"no printer and no default", std::nullopt, {*label}, std::string(err::label_printer_no_default)},
        Case{"empty name and no default", std::string(), {*label}, std::string(err::label_printer_no_default)},
        Case{"unknown printer", std::string("Usunieta"), {*label}, std::string(err::label_printer_unavailable)},
        Case{"queue rejecting jobs", std::string("Odrzucona"), {*label}, std::string(err::label_print_rejected)}}) {
    SCOPED_TRACE(why);
    auto printed = print_label_pdfs(printer, files);
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error().text(), code) << printed.error().full_text();
  }
  auto test_page = print_test_page(std::nullopt);
  ASSERT_FALSE(test_page);
  EXPECT_EQ(test_page.error().text(), err::label_printer_no_default);

  // The queue accepts jobs here, which leaves the file as the cause. A file that is no PDF and one
  // that does not exist (3.pdf is never created) fail at the same step, opening the label.
  auto not_pdf = print_label_pdfs(std::string("Etykiety"), {dir / "2.pdf"});
  ASSERT_FALSE(not_pdf);
  EXPECT_TRUE(not_pdf.error().full_text().starts_with("otwarcie etykiety " + (dir / "2.pdf").string()));
  auto missing = print_label_pdfs(std::string("Etykiety"), {dir / "3.pdf"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().full_text().starts_with("otwarcie etykiety "));
  fs::remove_all(dir);
}

TEST(LabelPrinting, AnUnreachableServerFailsTheListAndThePrint) {
  PrivateCups cups;
  // Declared after the private server's object so that this address replaces the one its
  // constructor put in CUPS_SERVER.
  EnvOverride server("CUPS_SERVER", "127.0.0.1:9");
  auto printers = list_printers();
  ASSERT_FALSE(printers);
  EXPECT_TRUE(printers.error().full_text().starts_with("lista drukarek")) << printers.error().full_text();
  // A named printer on a server out of reach is unavailable.
  auto printed = print_test_page(std::string("Etykiety"));
  ASSERT_FALSE(printed);
  // The same code as for an unknown printer, while the list above fails with a text that names its
  // step.
  EXPECT_EQ(printed.error().text(), err::label_printer_unavailable);
}

}  // namespace
}  // namespace vestrano::labels
