/*
 * Checks how a chain of errors is rendered and classified. Each context wraps the error before it:
 * text() gives the outermost layer, full_text() joins the layers from the outside in, and
 * message_text() gives a text to hand on or nothing. The later tests cover time-out detection
 * through such chains and error codes with their JSON detail.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "core/error_codes.hpp"

using namespace vestrano;

TEST(AppError, ViewsOfAChain) {
  struct Case {
    const char* name;
    AppError error;
    std::string text;
    std::string full;
    std::optional<std::string> message;
  };
  // message_text() looks past a Fixed context to the message beneath, takes a Built context
  // itself, and is nullopt where the chain holds just fixed, plain or typed texts.
  const Case cases[] = {
      {"message alone", AppError::message("err_order_not_found"), "err_order_not_found",
       "err_order_not_found", "err_order_not_found"},
      {"fixed message", AppError::fixed("stała"), "stała", "stała", std::nullopt},
      // A plain tag is internal: it never becomes the message a job hands on.
      {"plain tag over sqlite", AppError::sqlite(19, "constraint failed").context("orders/save"),
       "orders/save", "orders/save: constraint failed", std::nullopt},
      {"built context over sqlite",
       AppError::sqlite(19, "constraint failed").context("Zapis nie powiódł się", TextOrigin::Built),
       "Zapis nie powiódł się", "Zapis nie powiódł się: constraint failed", "Zapis nie powiódł się"},
      {"fixed context over message",
       AppError::message("err_local_busy").context("run", TextOrigin::Fixed), "run",
       "run: err_local_busy", "err_local_busy"},
      {"typed failure with cause",
       AppError::io("read failed").caused_by(ErrorKind::Other, "disk"), "read failed",
       "read failed: disk", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_EQ(c.error.full_text(), c.full);
    EXPECT_EQ(c.error.message_text(), c.message);
  }
}

TEST(AppError, DbTimeoutSearchesTheWholeChain) {
  // The time-out lies beneath two contexts, so a look at the outermost layer alone would miss it.
  auto timeout = AppError::failure(ErrorKind::PoolTimeout, "pool timed out after 20s")
                     .context("second", TextOrigin::Fixed)
                     .context("first", TextOrigin::Fixed);
  EXPECT_TRUE(err::is_db_timeout(timeout));
  EXPECT_EQ(timeout.full_text(), "first: second: pool timed out after 20s");
  // SQLite's busy code is 5; the extended code below is 5 + 2 * 256 = 517, whose low byte is 5
  // again.
  EXPECT_TRUE(err::is_db_timeout(AppError::sqlite(5, "database is locked")));
  // Extended result codes reduce to their primary code.
  EXPECT_TRUE(err::is_db_timeout(AppError::sqlite(5 | (2 << 8), "busy recovery")));
  // Code 6, a locked table, is distinct from busy and does not count, however alike the texts are.
  EXPECT_FALSE(err::is_db_timeout(AppError::sqlite(6, "database table is locked")));
  EXPECT_FALSE(err::is_db_timeout(AppError::sqlite(19, "constraint")));
  // Naming a time-out in the message is not enough.
  EXPECT_FALSE(err::is_db_timeout(AppError::message("err_local_timeout")));
}

TEST(ErrorCodes, CatalogueAndDetail) {
  EXPECT_EQ(err::local_timeout, "err_local_timeout");
  EXPECT_TRUE(err::is_known_code("err_ksef_backup_password_weak"));
  EXPECT_FALSE(err::is_known_code("err_nonexistent"));
  for (auto code : err::all_codes) EXPECT_TRUE(err::looks_like_code(code)) << code;
  // The bare prefix is no code, and capitals are refused.
  EXPECT_FALSE(err::looks_like_code("err_"));
  EXPECT_FALSE(err::looks_like_code("err_Upper"));
  // nlohmann::json sorts object keys, so platform comes out before status although it is listed
  // second.
  nlohmann::json detail = {{"status", 422}, {"platform", "allegro"}};
  EXPECT_EQ(err::format_code_with_detail(err::platform_rejected, detail),
            R"(err_platform_rejected:{"platform":"allegro","status":422})");
  // An empty detail still leaves its braces after the colon.
  EXPECT_EQ(err::code_with_detail_error("err_x", nlohmann::json::object()).text(), "err_x:{}");
}
