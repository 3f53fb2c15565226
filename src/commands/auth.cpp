// Sign-in through the browser, the account, phone verification, password and
// sign-out.
#include "commands/args.hpp"
#include "commands/warehouse_commands.hpp"
#include "commands/vendor_commands.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "db/jobs.hpp"
#include "records/event_names.hpp"
#include "records/event_records.hpp"
#include "server/auth/browser_login.hpp"
#include "server/services.hpp"
#include "shell/plugins.hpp"

namespace vestrano::commands {
namespace {

using server::VendorContext;

// The languages of the front end's catalogue: nothing else goes into the
// sign-in page's address.
enum class SignInLanguage { Pl, En };
// Lets the generic ArgDecoder read this enum through json::read. The same texts go out again
// through json::enum_text in browser_login.
JSON_ENUM(SignInLanguage, (Pl, "pl"), (En, "en"))

Task<CommandOutcome> browser_login(CommandContext ctx) {
  // Both states and both arguments are obtained before the sign-in starts, so a bad one fails
  // without opening a browser.
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto screen_text = read_arg<std::string>(ctx, "screen");
  if (!screen_text) co_return failure(screen_text.error());
  // The screen is read as plain text and parsed separately, so its refusal is built by hand in the
  // form read_arg gives.
  auto screen = server::parse_screen(*screen_text);
  if (!screen)
    co_return failure(invalid_args_text("screen", ctx.command,
                                        fmt::format("unknown variant `{}`, expected `login` or `register`", *screen_text)));
  auto language = read_arg<SignInLanguage>(ctx, "language");
  if (!language) co_return failure(language.error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return failure(jobs.error());
  auto deps = server::system_browser_login_deps();
  auto app = ctx.app;
  // app is captured by value: the callbacks hold their own handle instead of referring to this
  // coroutine's locals.
  deps.open_url = [app](const std::string& url) { return app->opener().open_url(url); };
  // A bare pointer: the runtime reached through jobs must outlive the sign-in awaited below.
  deps.opener_pool = &(*jobs)->runtime->blocking();
  deps.hand_to_page = [app](const std::string& url) {
    // Nobody to tell when no page listens; the sign-in then ends by its time limit or a cancel.
    (void)app->emit(records::event_names::kBrowserLoginUrl, json::write_text(records::BrowserLoginUrl{url}));
  };
  // deps must be complete by now. The command stays pending until the sign-in ends, and the
  // language is passed as its text, so Pl goes as "pl".
  auto user = co_await server::browser_login(**vendor, deps, *screen, std::string(json::enum_text(*language)));
  if (!user) co_return failure(user.error().text());
  co_return ok_json(server::to_json(*user));
}

// Shared by get_profile and update_profile, so that both answer with the same profile JSON.
CommandOutcome profile_outcome(const Result<server::AccountProfile>& profile) {
  if (!profile) return failure(profile.error().text());
  return ok_text(json::write_text(*profile));
}

// For server calls that give back only a Status: success answers null, a failure its text.
CommandOutcome void_outcome(const Status& status) {
  if (!status) return failure(status.error().text());
  return ok_null();
}

Task<CommandOutcome> get_profile(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  co_return profile_outcome(co_await server::get_profile(**vendor));
}

// Each of the four fields must be present as a string: a missing key or null is refused, an empty
// string goes through. Reading stops at the first failure, so with name and taxId both missing
// only name is reported, and the server is not called.
Task<CommandOutcome> update_profile(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto name = read_arg<std::string>(ctx, "name");
  if (!name) co_return failure(name.error());
  auto surname = read_arg<std::string>(ctx, "surname");
  if (!surname) co_return failure(surname.error());
  auto company = read_arg<std::string>(ctx, "companyName");
  if (!company) co_return failure(company.error());
  auto tax_id = read_arg<std::string>(ctx, "taxId");
  if (!tax_id) co_return failure(tax_id.error());
  co_return profile_outcome(co_await server::update_profile(**vendor, std::move(*name), std::move(*surname),
                                                            std::move(*company), std::move(*tax_id)));
}

// The phone is forwarded as received; the one check made here is that it is a string.
Task<CommandOutcome> resend_phone_code(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto phone = read_arg<std::string>(ctx, "phone");
  if (!phone) co_return failure(phone.error());
  co_return void_outcome(co_await server::resend_phone_code(**vendor, std::move(*phone)));
}

Task<CommandOutcome> verify_phone_code(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto phone = read_arg<std::string>(ctx, "phone");
  if (!phone) co_return failure(phone.error());
  // Read as a string so that leading zeros survive: "0123" stays four characters, and the JSON
  // number 123 is refused.
  auto code = read_arg<std::string>(ctx, "code");
  if (!code) co_return failure(code.error());
  co_return void_outcome(co_await server::verify_phone_code(**vendor, std::move(*phone), std::move(*code)));
}

// Both passwords are required and go on unchanged; no length or equality rule is applied here.
Task<CommandOutcome> change_password(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto old_password = read_arg<std::string>(ctx, "oldPassword");
  if (!old_password) co_return failure(old_password.error());
  auto new_password = read_arg<std::string>(ctx, "newPassword");
  if (!new_password) co_return failure(new_password.error());
  co_return void_outcome(co_await server::change_password(**vendor, std::move(*old_password), std::move(*new_password)));
}

// The vendor state is checked before anything is stopped, so a failure there leaves backup runs
// going. Past that point they are cancelled whether or not the server call then succeeds.
Task<CommandOutcome> server_logout(CommandContext ctx) {
  auto vendor = ctx.state<VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  // A backup run works for the seller who signs out: it stops first.
  cancel_warehouse_backup_runs();
  co_return void_outcome(co_await server::server_logout(**vendor));
}

}  // namespace

// Handlers that return Task are registered with add_task. The strings are the names the front end
// calls, so a renamed one must change there too.
void register_auth_commands(CommandRegistry& registry) {
  registry.add_task("browser_login", browser_login);
  registry.add_task("get_profile", get_profile);
  registry.add_task("update_profile", update_profile);
  registry.add_task("resend_phone_code", resend_phone_code);
  registry.add_task("verify_phone_code", verify_phone_code);
  registry.add_task("change_password", change_password);
  registry.add_task("server_logout", server_logout);
}

}  // namespace vestrano::commands
