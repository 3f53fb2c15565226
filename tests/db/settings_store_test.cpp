/*
 * Runs the settings, number-parsing and parcel-preset code against a SQLite file, with a new
 * database for each fixture test, and checks both the returned values and the rows left behind.
 * The base fixture opens a pool, keeps one connection for the whole test and signs in owners 7 and
 * 8, so a test can write for one and look for effects on the other. The preset fixture adds a
 * helper that saves and one that turns the stored list into short strings. Number parsing needs no
 * database and runs as a plain test.
 */
#include <gtest/gtest.h>

#include "db/repository/settings/settings_store.hpp"
#include "db/repository/shipping/parcel_presets.hpp"
#include "db/sqlite.hpp"
#include "support.hpp"

namespace vestrano::db {
namespace {

using testing::exec;
using testing::scalar;
using testing::text_scalar;

// Members are destroyed in reverse order: c first, then db, and dir last. Keep them declared in
// this order, so that the connection and the pool are gone before the directory that holds their
// file.
struct SettingsStore : ::testing::Test {
  testing::TempDir dir;
  testing::CapturedLines captured;
  Db db;
  std::optional<PooledConnection> c;
  void SetUp() override {
    auto opened = open_database_pool(dir.file("vestrano.sqlite3"));
    ASSERT_TRUE(opened.has_value());
    db = *opened;
    // c starts empty because a connection can be had only once the pool is open. When the ASSERT
    // above fails, gtest skips the test body, so conn() is not reached through an empty optional.
    c.emplace(std::move(*get_pooled_connection(db)));
    testing::sign_in(conn(), 7);
    testing::sign_in(conn(), 8);
  }
  // The first star opens the optional, the second reaches the Connection behind the pooled handle.
  Connection& conn() { return **c; }
};

TEST_F(SettingsStore, ConsentIsWithdrawnOnlyByTheExactTextZero) {
  struct Case {
    const char* stored;  // nullptr: no row
    bool allowed;
  };
  for (auto [stored, allowed] : {Case{nullptr, true}, Case{"1", true}, Case{"", true}, Case{"false", true},
                                 Case{"00", true}, Case{"0", false}}) {
    SCOPED_TRACE(stored ? stored : "<no row>");
    // Clears the rows of all owners, so the nullptr case really runs without a row and no case
    // sees the text of the one before.
    exec(conn(), "DELETE FROM owner_settings");
    if (stored) {
      ASSERT_TRUE(settings::write_owner_setting(conn(), 7, "error_reports_enabled", stored).has_value());
    }
    EXPECT_EQ(settings::load_error_reports_enabled(conn(), 7).value(), allowed);
    // Another owner's row never leaks across.
    EXPECT_TRUE(settings::load_error_reports_enabled(conn(), 8).value());
  }
  // Both choices are written as a row: turning reports back on stores "1" and does not delete the
  // "0".
  ASSERT_TRUE(settings::save_error_reports_enabled(conn(), 7, false).has_value());
  EXPECT_EQ(text_scalar(conn(), "SELECT value FROM owner_settings WHERE owner_id = 7"), "0");
  ASSERT_TRUE(settings::save_error_reports_enabled(conn(), 7, true).has_value());
  EXPECT_EQ(text_scalar(conn(), "SELECT value FROM owner_settings WHERE owner_id = 7"), "1");
}

TEST_F(SettingsStore, LabelPrinterIsStoredAndClearedByRemovingItsRow) {
  EXPECT_FALSE(settings::load_label_printer(conn()).value().has_value());
  ASSERT_TRUE(settings::save_label_printer(conn(), "Zebra GK420d").has_value());
  EXPECT_EQ(settings::load_label_printer(conn()).value(), "Zebra GK420d");
  // No value and an empty string both mean "no printer". "Zebra" is saved again in each round, so
  // the count of 0 comes from this round's removal and not from the one before.
  for (std::optional<std::string_view> cleared : {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
    ASSERT_TRUE(settings::save_label_printer(conn(), "Zebra").has_value());
    ASSERT_TRUE(settings::save_label_printer(conn(), cleared).has_value());
    EXPECT_EQ(scalar(conn(), "SELECT count(*) FROM app_settings WHERE key = 'label_printer'"), 0);
  }
  // An empty stored value (written by an older program) reads as no printer.
  exec(conn(), "INSERT INTO app_settings (key, value) VALUES ('label_printer', '')");
  EXPECT_FALSE(settings::load_label_printer(conn()).value().has_value());
}

TEST_F(SettingsStore, AFailedReadCarriesItsStepAndBecomesTheLocalDatabaseCode) {
  // Without the table the read itself fails, which must come back as an error and not as "no
  // printer".
  exec(conn(), "DROP TABLE app_settings");
  auto printer = settings::load_label_printer(conn());
  ASSERT_FALSE(printer.has_value());
  EXPECT_EQ(map_db_task_error("settings/label-printer/load", printer.error()), "err_local_database");
  // A failed preset save maps to this same code, so the step named in the full text is what tells
  // such failures apart.
  EXPECT_NE(printer.error().full_text().find("odczyt drukarki etykiet"), std::string::npos);
}

// One leading plus is allowed, then decimal digits only, with no white space. Leading zeros are
// dropped, so "05" is 5. The largest value is 4294967295, the top of 32 bits; 4294967296 is
// refused and does not wrap to 0.
TEST(SettingNumber, FollowsTheUnsignedDecimalRule) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> value;
  };
  for (auto [text, value] : {Case{"0", 0u}, Case{"05", 5u}, Case{"+5", 5u}, Case{"4294967295", 4294967295u},
                             Case{"", std::nullopt}, Case{"+", std::nullopt}, Case{" 5", std::nullopt},
                             Case{"5 ", std::nullopt}, Case{"-1", std::nullopt}, Case{"++5", std::nullopt},
                             Case{"4294967296", std::nullopt}, Case{"1.0", std::nullopt}}) {
    SCOPED_TRACE(std::string(text));
    auto parsed = settings::parse_setting_number(text);
    if (value) {
      EXPECT_EQ(parsed.value(), *value);
    } else {
      EXPECT_FALSE(parsed.has_value());
    }
  }
}

// Parcel presets ---------------------------------------------------------

using shipping::ParcelPresetRow;

// Without an id the row is saved as a new preset; with one, the owner's preset of that id is
// changed. The measures are the same throughout, since the tests compare names, ids and the
// default flag.
ParcelPresetRow preset(std::string name, bool is_default = false, std::optional<std::int64_t> id = {}) {
  return ParcelPresetRow{id, std::move(name), is_default, 2.5, 30, 20, 10};
}

struct Presets : SettingsStore {
  // The result has two layers: the outer one fails on a database error, the inner one is empty
  // when the id is not the owner's. This helper expects neither, so a test of a refused save calls
  // the repository directly.
  ParcelPresetRow save(std::int64_t owner, const ParcelPresetRow& p) {
    auto stored = shipping::upsert_parcel_preset_row(conn(), owner, p);
    EXPECT_TRUE(stored.has_value() && stored->has_value());
    EXPECT_FALSE(conn().in_transaction());
    return stored && *stored ? **stored : ParcelPresetRow{};
  }
  // A star marks the default. The default comes first and the others follow by name, so {"Mała*",
  // "Duża"} turns into {"Duża", "Mała"} once no preset is the default.
  std::vector<std::string> listed(std::int64_t owner) {
    std::vector<std::string> names;
    auto presets = shipping::list_parcel_presets(conn(), owner);
    EXPECT_TRUE(presets.has_value());
    for (const auto& p : presets.value_or(std::vector<ParcelPresetRow>{}))
      names.push_back(p.name + (p.is_default ? "*" : ""));
    return names;
  }
};

TEST_F(Presets, TheFirstNewPresetBecomesTheDefaultAndLaterOnesOnlyWhenAsked) {
  auto first = save(7, preset("Mała"));
  EXPECT_TRUE(first.is_default);
  auto second = save(7, preset("Duża"));
  EXPECT_FALSE(second.is_default);
  EXPECT_EQ(listed(7), (std::vector<std::string>{"Mała*", "Duża"}));

  // The id makes this a change of the second preset. Its flag goes on and the first one's goes off
  // in the same save, so the owner has one default.
  auto moved = save(7, preset("Duża", true, second.id));
  EXPECT_TRUE(moved.is_default);
  EXPECT_EQ(listed(7), (std::vector<std::string>{"Duża*", "Mała"}));

  // Saving the default with isDefault false leaves the owner without one.
  save(7, preset("Duża", false, second.id));
  EXPECT_EQ(listed(7), (std::vector<std::string>{"Duża", "Mała"}));
  // ... until a new preset comes, which then becomes the default.
  EXPECT_TRUE(save(7, preset("Średnia")).is_default);
  // Another owner's first preset is that owner's default.
  EXPECT_TRUE(save(8, preset("Mała")).is_default);
}

TEST_F(Presets, AnotherOwnersIdIsNotFoundAndChangesNothing) {
  auto mine = save(7, preset("A"));
  auto theirs = save(8, preset("B"));
  auto stored = shipping::upsert_parcel_preset_row(conn(), 7, preset("B2", true, theirs.id));
  ASSERT_TRUE(stored.has_value());
  // An id of another owner is no database error: the call succeeds with an empty inner value, and
  // the transaction it ran in is closed.
  EXPECT_FALSE(stored->has_value());
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(listed(7), (std::vector<std::string>{"A*"}));
  EXPECT_EQ(listed(8), (std::vector<std::string>{"B*"}));

  // Deleting another owner's preset answers success and deletes nothing.
  ASSERT_TRUE(shipping::delete_parcel_preset_row(conn(), 7, *theirs.id).has_value());
  EXPECT_EQ(listed(8), (std::vector<std::string>{"B*"}));
  ASSERT_TRUE(shipping::delete_parcel_preset_row(conn(), 7, *mine.id).has_value());
  EXPECT_TRUE(listed(7).empty());
}

// Case is folded for A to Z only: "PACZKA ł" collides with "Paczka ł", while "Paczka Ł" is a
// different name. A preset does not collide with itself, so passing the kept id frees its own
// name.
TEST_F(Presets, NamesCollideIgnoringAsciiCaseOnly) {
  auto kept = save(7, preset("Paczka ł"));
  struct Case {
    std::string name;
    std::optional<std::int64_t> id;
    bool taken;
  };
  for (const auto& [name, id, taken] : {Case{"PACZKA ł", std::nullopt, true}, Case{"Paczka Ł", std::nullopt, false},
                                        Case{"paczka ł", kept.id, false}, Case{"Paczka ł", std::nullopt, true}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(shipping::check_parcel_preset_name_taken(conn(), 7, name, id).value(), taken);
    EXPECT_FALSE(shipping::check_parcel_preset_name_taken(conn(), 8, name, id).value());
  }
}

TEST_F(Presets, AFailedInsertRollsTheDefaultMoveBack) {
  save(7, preset("A"));
  // A name the table refuses (over 60 characters) after the default was cleared.
  auto stored = shipping::upsert_parcel_preset_row(conn(), 7, preset(std::string(61, 'x'), true));
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(map_db_task_error("settings/parcel-presets/save", stored.error()), "err_local_database");
  EXPECT_FALSE(conn().in_transaction());
  // "A" still has its star, so clearing the old default and inserting the new row stand or fall
  // together.
  EXPECT_EQ(listed(7), (std::vector<std::string>{"A*"}));
}

}  // namespace
}  // namespace vestrano::db
