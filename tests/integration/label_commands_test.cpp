// The label commands and the label printer commands over the real transport,
// printing to the private print server.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "db/jobs.hpp"
#include "db/sqlite.hpp"
#include "integration/harness.hpp"
#include "labels/label_files.hpp"
#include "labels/private_cups.hpp"

namespace vestrano::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Checks how a stored label file is found, opened and printed for the signed-in owner. The fixture
// writes two owners' rows to the database and PDF files carrying unique markers to the label
// folder, and the tests then send commands through a client. Opening is judged by the program
// launches that `app_` records, printing by searching the private server's output for a marker. A
// print test therefore chooses a printer first, then prints, then waits for the marker. One test
// outside the fixture points the program at a missing print server.
std::string unique_marker(const std::string& what) {
  std::random_device random;
  return what + "-" + std::to_string(random()) + "-" + std::to_string(random());
}

class LabelCommands : public ::testing::Test {
 protected:
  // Owner 1 signs in last and so is the one the commands run as; owner 2's rows exist to be
  // refused. A failed ASSERT in here also keeps the test body from running.
  void SetUp() override {
    app_.sign_in_owner("2");
    app_.sign_in_owner("1");
    auto db = app_.shell().state().try_get<db::PoolState>();
    auto conn = db::get_pooled_connection(db);
    ASSERT_TRUE(conn.has_value());
    // Owner 1: shipment 10 with parcels 101, 102, 103 (positions 0-2, stored
    // in another order) and an order's shipment 11 with parcel 111; owner 2:
    // shipment 20 with parcel 201.
    for (const char* sql : {
             "INSERT INTO accounts (id, owner_id, integration_id, platform, account) VALUES "
             "(1, 1, 1, 'allegro', 'sklep'), (2, 2, 2, 'allegro', 'inny')",
             "INSERT INTO shipments (id, owner_id, mode, account_id, carrier, service_name, recipient_name, "
             "recipient_city) VALUES (10, 1, 'carrier', 1, 'inpost', 'Paczkomat', 'Jan', 'Kraków'), "
             "(20, 2, 'carrier', 2, 'inpost', 'Paczkomat', 'Ola', 'Gdańsk')",
             "INSERT INTO shipment_parcels (id, shipment_id, position, tracking_number) VALUES "
             "(103, 10, 2, 'T3'), (101, 10, 0, 'T1'), (102, 10, 1, 'T2'), (201, 20, 0, 'T9')",
         }) {
      // One statement per call, accounts before shipments before parcels, so that each row's
      // parent exists when it is inserted.
      auto done = (*conn)->execute(sql);
      ASSERT_TRUE(done.has_value()) << done.error().full_text();
    }
    folder_ = app_.data_dir() / "local" / "shipment_labels";
    // Parcel 102 gets no file on purpose: the tests use it as the gap that a single lookup reports
    // and a whole-shipment command skips. Parcel 201 has a file, so its refusal can come only from
    // its owner.
    for (std::int64_t parcel : {101, 103, 201}) {
      markers_[parcel] = unique_marker("parcel" + std::to_string(parcel));
      ASSERT_TRUE(labels::store_label_file(folder_, parcel, marked_pdf(markers_[parcel])));
    }
    client_ = app_.client();
  }

  // Saves the choice through the real command. The parameter is Json so that a test can pass null
  // for no choice. A failed ASSERT returns from this helper alone, and the test goes on.
  void choose_printer(Json printer) {
    auto saved = client_->invoke("set_label_printer", Json{{"printer", printer}});
    ASSERT_TRUE(saved.ok) << saved.value.dump();
  }

  // Declared before `app_`, so the print server is up before the program is built and is torn down
  // after it.
  PrivateCups cups_;
  TestApp app_;
  fs::path folder_;
  // Use only ids given a file in SetUp: `operator[]` adds an empty string for any other id, and an
  // empty marker is found in every printed file.
  std::map<std::int64_t, std::string> markers_;
  std::unique_ptr<Client> client_;
};

// The id travels as text and is read as a number: "+101" is accepted and leads to 101.pdf, so the
// sign does not reach the file name.
TEST_F(LabelCommands, OpenOneParcelsLabel) {
  auto opened = client_->invoke("open_parcel_label", Json{{"parcelId", "+101"}});
  ASSERT_TRUE(opened.ok) << opened.value.dump();
  EXPECT_TRUE(opened.value.is_null());
  ASSERT_EQ(app_.launched().size(), 1u);
  EXPECT_EQ(app_.launched().back(), (std::vector<std::string>{"xdg-open", (folder_ / "101.pdf").string()}));
}

// All cases give one code, so an answer does not reveal whether a parcel is missing, has no file
// or belongs to someone else. Indexes follow `position` from 0: index 1 is parcel 102, which has
// no file, and index 3 is one past the last of three parcels. "10a" must not be read as 10.
TEST_F(LabelCommands, EveryWayOfNotFindingALabel) {
  struct Case {
    const char* why;
    const char* command;
    Json args;
  };
  for (const auto& [why, command, args] : {
           Case{"never stored", "open_parcel_label", Json{{"parcelId", "102"}}},
           Case{"another owner's parcel with a file", "print_parcel_label", Json{{"parcelId", "201"}}},
           Case{"not an id", "open_parcel_label", Json{{"parcelId", "10a"}}},
           Case{"unknown parcel", "print_parcel_label", Json{{"parcelId", "999"}}},
           Case{"index of a parcel without a file", "load_separate_shipment_label",
                Json{{"shipmentId", "10"}, {"parcelIndex", 1}}},
           Case{"index equal to the number of parcels", "print_separate_shipment_label",
                Json{{"shipmentId", "10"}, {"parcelIndex", 3}}},
           Case{"another owner's shipment", "load_separate_shipment_label", Json{{"shipmentId", "20"}}},
           Case{"shipment id not an id", "print_separate_shipment_label", Json{{"shipmentId", ""}}},
       }) {
    SCOPED_TRACE(why);
    auto answer = client_->invoke(command, args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "err_parcel_no_label");
  }
  // The refused open commands must not have started a program either.
  EXPECT_TRUE(app_.launched().empty());
}

// A wrong type is refused while the arguments are decoded, before any label is looked for: the
// number 101 fails here, while the text "10a" gets as far as err_parcel_no_label. An index must be
// a number and not negative.
TEST_F(LabelCommands, ArgumentsOfTheWrongType) {
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"open_parcel_label", Json{{"parcelId", 101}}},
           {"print_separate_shipment_label", Json{{"shipmentId", "10"}, {"parcelIndex", -1}}},
           {"load_separate_shipment_label", Json{{"shipmentId", "10"}, {"parcelIndex", "0"}}}}) {
    SCOPED_TRACE(command);
    auto answer = client_->invoke(command, args);
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args `")) << answer.value.dump();
  }
}

TEST_F(LabelCommands, ShipmentLabelsOpenOneOrShowTheFolder) {
  // Index 2 means position 2, which is parcel 103, although that parcel was inserted first. A null
  // index stands for the whole shipment.
  auto one = client_->invoke("load_separate_shipment_label", Json{{"shipmentId", "10"}, {"parcelIndex", 2}});
  ASSERT_TRUE(one.ok) << one.value.dump();
  auto all = client_->invoke("load_separate_shipment_label", Json{{"shipmentId", "10"}, {"parcelIndex", nullptr}});
  ASSERT_TRUE(all.ok) << all.value.dump();
  // Several: the file manager is asked to show them selected.
  const auto launched = app_.launched();
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", (folder_ / "103.pdf").string()}));
  // The size is asserted first because elements 8 and 9 are read next. Element 9 is the list of
  // file URIs: 101 before 103 by position, with 102 left out for want of a file.
  ASSERT_EQ(launched[1].size(), 11u);
  EXPECT_EQ(launched[1][0], "gdbus");
  EXPECT_EQ(launched[1][8], "org.freedesktop.FileManager1.ShowItems");
  EXPECT_EQ(launched[1][9],
            "['file://" + (folder_ / "101.pdf").string() + "', 'file://" + (folder_ / "103.pdf").string() + "']");
}

TEST_F(LabelCommands, PrintsOnTheChosenPrinter) {
  choose_printer("Etykiety");
  auto printed = client_->invoke("print_parcel_label", Json{{"parcelId", "101"}});
  ASSERT_TRUE(printed.ok) << printed.value.dump();
  // The answer to the command may come before the printed file appears, so the test waits for the
  // marker.
  EXPECT_TRUE(cups_.wait_printed(markers_[101]));
}

TEST_F(LabelCommands, ShipmentPrintSkipsMissingLabelsAndKeepsTheOrder) {
  choose_printer("Etykiety");
  auto printed = client_->invoke("print_separate_shipment_label", Json{{"shipmentId", "10"}});
  ASSERT_TRUE(printed.ok) << printed.value.dump();
  // Both waits must come before the comparison below: `job_of` gives -1 for a marker it cannot
  // find, and -1 would pass as the lower job number.
  EXPECT_TRUE(cups_.wait_printed(markers_[101]));
  EXPECT_TRUE(cups_.wait_printed(markers_[103]));
  // The virtual printer names each file by its job number.
  auto job_of = [&](const std::string& marker) {
    for (const auto& entry : fs::directory_iterator(cups_.printed_dir()))
      if (read_whole_file(entry.path()).find(marker) != std::string::npos)
        return std::stoi(entry.path().filename().string());
    return -1;
  };
  // Parcel 103 was inserted before 101, so printing in insertion order would fail here.
  EXPECT_LT(job_of(markers_[101]), job_of(markers_[103]));
}

// Allegro gives one document for a whole shipment, stored for each of its
// parcels: printing the shipment's labels prints it once, opening them shows
// it once, and a parcel's own label is still that document.
TEST_F(LabelCommands, AShipmentsOneDocumentStoredForTwoParcelsPrintsOnce) {
  // Parcel 102 now holds a file with 101's marker, so the shipment has three files but two
  // different documents.
  ASSERT_TRUE(labels::store_label_file(folder_, 102, marked_pdf(markers_[101])));
  choose_printer("Etykiety");
  auto printed = client_->invoke("print_separate_shipment_label", Json{{"shipmentId", "10"}});
  ASSERT_TRUE(printed.ok) << printed.value.dump();
  // Parcel 103 is last by position, so a second copy of the shared document would have been queued
  // ahead of it. That makes the counts below meaningful once 103 is out.
  ASSERT_TRUE(cups_.wait_printed(markers_[103]));
  auto copies_of = [&](const std::string& marker) {
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(cups_.printed_dir()))
      copies += read_whole_file(entry.path()).find(marker) != std::string::npos;
    return copies;
  };
  EXPECT_EQ(copies_of(markers_[101]), 1);
  EXPECT_EQ(copies_of(markers_[103]), 1);

  auto one = client_->invoke("print_separate_shipment_label", Json{{"shipmentId", "10"}, {"parcelIndex", 1}});
  ASSERT_TRUE(one.ok) << one.value.dump();
  // `wait_printed` would return at once here, since the first print already left a file with this
  // marker. The count has to reach 2: asking for parcel 102 alone prints the document again.
  ASSERT_TRUE(wait_until_true([&] { return copies_of(markers_[101]) == 2; }));

  auto opened = client_->invoke("load_separate_shipment_label", Json{{"shipmentId", "10"}, {"parcelIndex", nullptr}});
  ASSERT_TRUE(opened.ok) << opened.value.dump();
  const auto launched = app_.launched();
  // The two prints add no launches, so the opening is the only one. It lists 101.pdf for the
  // shared document and leaves out 102.pdf.
  ASSERT_EQ(launched.size(), 1u);
  ASSERT_EQ(launched[0].size(), 11u);
  EXPECT_EQ(launched[0][9],
            "['file://" + (folder_ / "101.pdf").string() + "', 'file://" + (folder_ / "103.pdf").string() + "']");
}

TEST_F(LabelCommands, PrintFailuresGiveTheirCodes) {
  struct Case {
    Json printer;
    const char* code;
  };
  // A blank name counts as no choice, just as null does. "Usunieta" is not installed, yet saving
  // it succeeds and the failure appears at printing. "Odrzucona" is installed but its jobs are
  // refused. Labels and the test page must agree on the code.
  for (const auto& [printer, code] : {Case{nullptr, "err_label_printer_no_default"},
                                      Case{"   ", "err_label_printer_no_default"},
                                      Case{"Usunieta", "err_label_printer_unavailable"},
                                      Case{"Odrzucona", "err_label_print_rejected"}}) {
    SCOPED_TRACE(printer.dump());
    choose_printer(printer);
    auto label = client_->invoke("print_parcel_label", Json{{"parcelId", "101"}});
    EXPECT_FALSE(label.ok);
    EXPECT_EQ(label.value, code);
    auto test_page = client_->invoke("print_label_test_page");
    EXPECT_FALSE(test_page.ok);
    EXPECT_EQ(test_page.value, code);
  }
}

TEST_F(LabelCommands, WithoutAChoiceTheDefaultPrinterPrints) {
  // CUPS takes the default destination from PRINTER, so with no stored choice the job goes to
  // "Etykiety".
  EnvOverride chosen("PRINTER", "Etykiety");
  choose_printer(nullptr);
  auto printed = client_->invoke("print_parcel_label", Json{{"parcelId", "103"}});
  ASSERT_TRUE(printed.ok) << printed.value.dump();
  EXPECT_TRUE(cups_.wait_printed(markers_[103]));
  auto test_page = client_->invoke("print_label_test_page");
  ASSERT_TRUE(test_page.ok) << test_page.value.dump();
  // `Tj` is the PDF operator that shows the string in parentheses, so this looks for text drawn on
  // the page. Without a choice the page carries this wording in place of a printer name.
  EXPECT_TRUE(cups_.wait_printed("(drukarka domyslna CUPS) Tj"));
}

TEST_F(LabelCommands, TestPageOnTheChosenPrinterCarriesItsName) {
  choose_printer("Etykiety");
  auto printed = client_->invoke("print_label_test_page");
  ASSERT_TRUE(printed.ok) << printed.value.dump();
  EXPECT_TRUE(cups_.wait_printed("(Etykiety) Tj"));
}

TEST_F(LabelCommands, PrinterSettings) {
  auto fresh = client_->invoke("get_label_printer_settings");
  ASSERT_TRUE(fresh.ok) << fresh.value.dump();
  // The comparison is of exact text: `dump` writes keys in sorted order, so a new field changes
  // this string.
  EXPECT_EQ(fresh.value.dump(), R"({"printServer":"available","printers":["Etykiety","Odrzucona"],"selected":null,"systemDefault":null})");

  // Set while the program is already running, so the default must be looked up on each request and
  // not remembered from the start.
  EnvOverride chosen("PRINTER", "Odrzucona");
  choose_printer("Usunieta");
  auto kept = client_->invoke("get_label_printer_settings");
  ASSERT_TRUE(kept.ok);
  EXPECT_EQ(kept.value["selected"], "Usunieta") << "kept although not installed";
  EXPECT_EQ(kept.value["systemDefault"], "Odrzucona");
}

// No print server at all (none running): the panel gets a state to show,
// with the stored choice, and a print says why it cannot print.
TEST(LabelPrinterWithoutPrintServer, SettingsAnswerUnavailableAndPrintingNamesTheCause) {
  // Set before the program is built, and as the first local it also outlives it.
  EnvOverride server("CUPS_SERVER", "/nonexistent/vestrano-no-cups.sock");
  TestApp app;
  app.sign_in_owner("1");
  auto client = app.client();
  // Saving a choice needs no print server.
  ASSERT_TRUE(client->invoke("set_label_printer", Json{{"printer", "Etykiety"}}).ok);
  ::testing::internal::CaptureStderr();
  auto settings = client->invoke("get_label_printer_settings");
  // The capture ends before the next ASSERT, because an early return in between would leave stderr
  // captured.
  const auto printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(settings.ok) << settings.value.dump();
  EXPECT_EQ(settings.value.dump(),
            R"({"printServer":"unavailable","printers":[],"selected":"Etykiety","systemDefault":null})");
  EXPECT_NE(printed.find("[labels] "), std::string::npos) << printed;
}

TEST_F(LabelCommands, WithoutASignedInOwnerEveryCommandIsUnauthorized) {
  // The arguments below are valid for owner 1, so the refusals come from the missing sign-in and
  // not from a missing label.
  app_.sign_in_owner("");
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"open_parcel_label", Json{{"parcelId", "101"}}},
           {"print_parcel_label", Json{{"parcelId", "101"}}},
           {"print_separate_shipment_label", Json{{"shipmentId", "10"}}},
           {"load_separate_shipment_label", Json{{"shipmentId", "10"}}},
           {"get_label_printer_settings", Json::object()},
           {"print_label_test_page", Json::object()}}) {
    SCOPED_TRACE(command);
    auto answer = client_->invoke(command, args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "err_server_unauthorized");
  }
}

}  // namespace
}  // namespace vestrano::testing
