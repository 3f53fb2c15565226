#include "diagnostics/sync_failures.hpp"

#include <gtest/gtest.h>

#include "core/error_codes.hpp"

namespace vestrano::diagnostics {
namespace {

TEST(SyncFailures, LostIntegrationOrOrdinaryError) {
  struct Case {
    AppError error;
    SyncFailureKind kind;
    std::string message;
    // The line's text after the label, when it differs from the error's text:
    // a token-shaped value after a key naming a token is masked like anywhere
    // in a line (a word of prose stays).
    std::optional<std::string> line = std::nullopt;
  };
  const Case cases[] = {
      {err::code_error(err::integration_token).context("konto allegro"), SyncFailureKind::Disconnected,
       "err_integration_token"},
      {AppError::fixed("err_integration_reconnect"), SyncFailureKind::Disconnected, "err_integration_reconnect"},
      {AppError::failure(ErrorKind::PoolTimeout, "brak wolnego połączenia z bazą po 20s"), SyncFailureKind::Error,
       "err_server_generic"},
      {AppError::message("Allegro: zamówienie niedostępne"), SyncFailureKind::Error,
       "Allegro: zamówienie niedostępne"},
      {AppError::message("err_integration_token: wygasł"), SyncFailureKind::Error, "err_integration_token: wygasł"},
      {AppError::message("err_integration_token: Xy7wq2"), SyncFailureKind::Error, "err_integration_token: Xy7wq2",
       "err_integration_token: [sekret]"},
      {AppError::message("err_integration_tokens"), SyncFailureKind::Error, "err_integration_tokens"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    auto returns = make_returns_sync_account_failure("allegro", "sklep", c.error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[returns-sync] allegro / sklep: " + c.line.value_or(c.error.full_text()) + "\n");
    EXPECT_EQ(returns.account, "allegro / sklep");
    EXPECT_EQ(returns.kind, c.kind) << c.error.full_text();
    EXPECT_EQ(returns.message, c.message);

    ::testing::internal::CaptureStderr();
    auto orders = make_orders_sync_account_failure("allegro", "sklep", c.error);
    EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with("[orders-sync] allegro / sklep: "));
    EXPECT_EQ(orders.failed(), c.kind == SyncFailureKind::Error);
    EXPECT_EQ(orders.message, c.message);
    EXPECT_TRUE(orders.orders.empty());
  }
}

TEST(SyncFailures, JsonForms) {
  auto orders = make_orders_sync_account_failure("erli", "a", err::code_error(err::integration_unknown_account));
  EXPECT_EQ(json::write_text(orders),
            R"({"account":"erli / a","kind":"disconnected","message":"err_integration_unknown_account","orders":[]})");
  auto returns = make_returns_sync_account_failure("erli", "a", AppError::message("x"));
  EXPECT_EQ(json::write_text(returns), R"({"account":"erli / a","kind":"error","message":"x"})");
}

}  // namespace
}  // namespace vestrano::diagnostics
