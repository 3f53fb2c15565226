// The catalogue, the argument readers and the dispatcher without a transport.
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "bare_app.hpp"
#include "commands/args.hpp"
#include "commands/catalogue.hpp"
#include "commands/dispatcher.hpp"
#include "core/runtime.hpp"

namespace vestrano::commands {
namespace {

using Json = nlohmann::json;

// Checks the catalogue as a whole first, then exact lookup by name. Moving a command to another
// area, renaming one to an existing name or changing how it runs fails here even when the total
// stays the same.
TEST(Catalogue, HoldsTwoHundredAndTenUniqueNamesEightOfThemInline) {
  auto all = command_catalogue();
  ASSERT_EQ(all.size(), 210u);
  // Counting by name exposes duplicates: two equal names would leave 209 keys here while the list
  // still holds 210 entries.
  std::map<std::string_view, int> seen;
  std::map<int, int> per_area;
  int inline_count = 0;
  for (const auto& c : all) {
    ++seen[c.name];
    ++per_area[c.area];
    if (c.runs == Runs::Inline) ++inline_count;
    // The lower bound is met exactly by "orders_sync", which has 11 characters.
    EXPECT_GE(c.name.size(), 11u) << c.name;
    EXPECT_LE(c.name.size(), 46u) << c.name;
  }
  EXPECT_EQ(seen.size(), 210u);
  EXPECT_EQ(inline_count, 8);
  // The counts add up to 210, and the maps are compared whole, so a command in an area not listed
  // here fails as well.
  const std::map<int, int> expected{{1, 7},  {4, 7},  {5, 26}, {8, 10}, {11, 30}, {15, 7},
                                    {19, 23}, {24, 38}, {25, 33}, {35, 9}, {36, 20}};
  EXPECT_EQ(per_area, expected);
  EXPECT_TRUE(find_command("orders_sync"));
  // Lookup neither folds case nor trims: a capital letter or a trailing space makes the name
  // unknown.
  EXPECT_FALSE(find_command("Orders_sync"));
  EXPECT_FALSE(find_command("orders_sync "));
  EXPECT_EQ(find_command("open_app_storage_folder")->params, "app: application handle; \"category\": optional StorageCategory");
}

// Builds by hand what a handler would receive. The command name matters because the readers quote
// it in their error texts.
CommandContext context(Json args, bool bytes = false) {
  CommandContext ctx;
  ctx.command = "mark_notification_read";
  ctx.invocation.command = ctx.command;
  ctx.invocation.args = std::move(args);
  ctx.invocation.bytes_payload = bytes;
  return ctx;
}

TEST(Args, ReadPlainKindsAndWrapFailuresInTheInvalidArgumentsText) {
  const std::string head = "invalid args `id` for command `mark_notification_read`: ";
  struct Case {
    Json args;
    std::string error;  // empty: read
  };
  // The range ends at 4294967295; one more is refused, not wrapped to 0. Nothing is converted
  // either: 1.5 is not cut to 1, nor "5" parsed. A null is a wrong type, while an absent key is
  // reported as missing.
  const std::vector<Case> u32_cases{
      {Json{{"id", 5}}, ""},
      {Json{{"id", 4294967295u}}, ""},
      {Json{{"id", 4294967296u}}, head + "invalid value: integer `4294967296`, expected u32"},
      {Json{{"id", -1}}, head + "invalid value: integer `-1`, expected u32"},
      {Json{{"id", 1.5}}, head + "invalid type: floating point `1.5`, expected u32"},
      {Json{{"id", "5"}}, head + "invalid type: string \"5\", expected u32"},
      {Json{{"id", nullptr}}, head + "invalid type: null, expected u32"},
      {Json::object(), head + "command mark_notification_read missing required key id"},
      {Json{{"other", 1}}, head + "command mark_notification_read missing required key id"},
  };
  for (const auto& c : u32_cases) {
    auto got = read_arg<std::uint32_t>(context(c.args), "id");
    // A value read where an error was expected is compared as an empty string, so the test fails
    // with a message and error() is not called on a success.
    if (c.error.empty()) EXPECT_TRUE(got) << c.args.dump();
    else EXPECT_EQ(got ? std::string() : got.error(), c.error) << c.args.dump();
  }
  // The number refused as u32 above fits here: the range follows the requested type.
  EXPECT_EQ(read_arg<std::int64_t>(context(Json{{"id", 4294967296}}), "id").value(), 4294967296);
  // The key is present and its value valid, yet the bytes flag alone makes the read fail.
  EXPECT_EQ(read_arg<std::uint32_t>(context(Json{{"id", 1}}, true), "id").error(),
            head + "command mark_notification_read expected a value for key id but the IPC call used a bytes payload");
}

TEST(Args, OptionalListsDatesAndDecimals) {
  // For an optional, an absent key and an explicit null both read as no value, where a plain type
  // reports an error.
  EXPECT_EQ(read_arg<std::optional<std::string>>(context(Json::object()), "printer").value(), std::nullopt);
  EXPECT_EQ(read_arg<std::optional<std::string>>(context(Json{{"printer", nullptr}}), "printer").value(), std::nullopt);
  EXPECT_EQ(read_arg<std::optional<std::string>>(context(Json{{"printer", "Zebra"}}), "printer").value(), "Zebra");

  // One bad element fails the whole list; it is not skipped to give 1, 2, 4.
  auto list = read_arg<std::vector<std::int64_t>>(context(Json{{"ids", {1, 2, "x", 4}}}), "ids");
  ASSERT_FALSE(list);
  EXPECT_NE(list.error().find("invalid type: string \"x\", expected i64"), std::string::npos);
  EXPECT_TRUE(read_arg<std::vector<std::int64_t>>(context(Json{{"ids", Json::array()}}), "ids").value().empty());
  EXPECT_FALSE(read_arg<std::vector<std::int64_t>>(context(Json{{"ids", 1}}), "ids"));

  // The calendar is checked, not just the shape: 29 February exists in 2024 but not in 2025.
  EXPECT_TRUE(read_arg<DateText>(context(Json{{"d", "2024-02-29"}}), "d"));
  for (auto bad : {"2025-02-29", "2025-1-31", "2025-01-31T00:00", "31.01.2025"}) {
    EXPECT_FALSE(read_arg<DateText>(context(Json{{"d", bad}}), "d")) << bad;
  }
  // Decimals must arrive as text with a point; even the JSON number 4.25 is refused.
  EXPECT_TRUE(read_arg<DecimalText>(context(Json{{"r", "4.2512"}}), "r"));
  EXPECT_FALSE(read_arg<DecimalText>(context(Json{{"r", 4.25}}), "r"));
  EXPECT_FALSE(read_arg<DecimalText>(context(Json{{"r", "4,25"}}), "r"));
}

// A bare application handle for the dispatcher.
using vestrano::testing::BareApp;

struct Db {};

TEST(Dispatcher, RecordsABreadcrumbForEveryCallAndNamesAMissingState) {
  Runtime runtime(1, 1);
  runtime.start();
  auto app = std::make_shared<BareApp>(runtime.executor());
  auto registry = std::make_shared<CommandRegistry>();
  registry->add_task("get_profile", [](CommandContext ctx) -> Task<CommandOutcome> {
    auto db = ctx.state<Db>("database");
    if (!db) co_return failure(db.error());
    co_return ok_null();
  });
  std::vector<std::string> crumbs;
  std::mutex crumbs_mutex;
  Dispatcher dispatcher(registry, app, runtime.executor(), runtime.blocking().get_executor(),
                        [&](std::string_view c) {
                          std::lock_guard lock(crumbs_mutex);
                          crumbs.emplace_back(c);
                        });
  // Turns the callback reply into a blocking call. The promise lives on this stack frame and is
  // captured by reference, so the wait must stay inside the lambda. It has no timeout: a reply
  // that never comes hangs the test.
  auto call = [&](std::string name) {
    std::promise<std::pair<bool, std::string>> done;
    dispatcher.invoke(shell::Invocation{name, Json::object(), false},
                      shell::Reply([&](bool ok, std::string text) { done.set_value({ok, text}); }));
    return done.get_future().get();
  };
  auto missing_state = call("get_profile");
  EXPECT_FALSE(missing_state.first);
  // Replies are JSON text, hence the quotes inside the expected string and the bare null on
  // success.
  EXPECT_EQ(missing_state.second,
            "\"state not managed for field `database` on command `get_profile`; it must be registered before the "
            "command is used\"");
  // State is looked up on each call, so the handler registered earlier succeeds once the object is
  // managed.
  app->state().manage(std::make_shared<Db>());
  EXPECT_EQ(call("get_profile"), std::make_pair(true, std::string("null")));
  EXPECT_EQ(call("get_profilE"), std::make_pair(false, std::string("\"Command get_profilE not found\"")));
  std::lock_guard lock(crumbs_mutex);
  // Failed and unknown commands leave a crumb too, in call order.
  EXPECT_EQ(crumbs, (std::vector<std::string>{"get_profile", "get_profile", "get_profilE"}));
  runtime.stop();
}

TEST(Registry, RefusesNamesOutsideTheCatalogueAndTheWrongKind) {
  CommandRegistry registry;
  // A death test runs its statement in a child process, so these refused calls leave the parent's
  // registry unchanged and the name can still be added below.
  EXPECT_DEATH(registry.add_task("no_such_command", {}), "not in the command catalogue");
  EXPECT_DEATH(registry.add_task("get_current_user", {}), "wrong kind");
  registry.add_inline("get_current_user", [](CommandContext&) { return ok_null(); });
  EXPECT_DEATH(registry.add_inline("get_current_user", [](CommandContext&) { return ok_null(); }), "twice");
}

}  // namespace
}  // namespace vestrano::commands
