// The settings screen: the label printer of this computer, the owner's
// consent to error reports and the owner's parcel presets. Every command runs
// its database work as one job under its operation tag; the job fails with
// "err_server_unauthorized" without a signed-in owner, also for the printer,
// whose setting belongs to the computer.
//
// Printers are CUPS destinations (labels/printing.hpp).
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "commands/args.hpp"
#include "commands/owner_job.hpp"
#include "commands/settings_commands.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "db/jobs.hpp"
#include "db/repository/settings/settings_store.hpp"
#include "db/repository/shipping/parcel_presets.hpp"
#include "labels/printing.hpp"
#include "core/unicode_text.hpp"
#include "records/settings_records.hpp"
#include "telemetry/reports.hpp"

namespace vestrano::commands {
namespace {

using records::ParcelPreset;

// Measured in Unicode scalar values, not bytes: a name of 60 times "ł" takes 120 bytes and still
// passes.
constexpr std::size_t kPresetNameLimit = 60;
// One inclusive upper limit for the weight and the three dimensions alike.
constexpr double kPresetNumberLimit = 1000;

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per character:
// "żółw" has 7 bytes, three of them continuations, and gives 4. It does not check that the text is
// well-formed.
std::size_t count_scalar_values(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// 0 and negative values fail, 0.1 and 1000 pass, 1000.5 fails. NaN and the infinities are stopped
// by isfinite.
bool preset_number_valid(double value) {
  return std::isfinite(value) && value > 0 && value <= kPresetNumberLimit;
}

// Expects a name that is already trimmed. save_parcel_preset does that first, so a name made of
// spaces arrives here empty and is refused.
bool preset_valid(const db::shipping::ParcelPresetRow& preset) {
  if (preset.name.empty() || count_scalar_values(preset.name) > kPresetNameLimit) return false;
  for (double value : {preset.weight, preset.length, preset.width, preset.height})
    if (!preset_number_valid(value)) return false;
  return true;
}

ParcelPreset to_record(const db::shipping::ParcelPresetRow& row) {
  // Filled by position. The four measures stand side by side with the same type, so a swapped pair
  // would still compile; keep the order of ParcelPreset's fields.
  return ParcelPreset{row.id, row.name, row.is_default, row.weight, row.length, row.width, row.height};
}

// Sorted by the lower-case form (ASCII), ties by the names' bytes.
void sort_printers(std::vector<std::string>& printers) {
  // Works on a copy, so the names are only compared in lower case and reach the panel with their
  // own spelling.
  auto lower = [](std::string text) {
    // std::tolower is defined only for EOF and values that fit an unsigned char, so the bytes of
    // non-ASCII names must not come in as negative numbers.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  std::ranges::stable_sort(printers, [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
}

// A print server that cannot be asked (none running, as on many machines
// without a desktop) is a state the panel shows, not a failure of the
// program's data: the answer says "unavailable" and the cause goes to the
// error output.
records::LabelPrinterSettings collect_label_printer_settings(std::optional<std::string> selected) {
  using records::PrintServerState;
  // Moves `selected` out through a reference, so it may run only once; both callers return
  // straight away. The answer still names the chosen printer, beside an empty list and no default.
  auto unavailable = [&](const AppError& error) {
    report_error_line("labels", error.full_text());
    return records::LabelPrinterSettings{{}, std::move(selected), std::nullopt, PrintServerState::Unavailable};
  };
  auto printers = labels::list_printers();
  if (!printers) return unavailable(printers.error());
  auto system_default = labels::read_default_printer_name();
  // If the list was read but the default was not, the whole answer is "unavailable" and the names
  // already read are dropped.
  if (!system_default) return unavailable(system_default.error());
  sort_printers(*printers);
  return records::LabelPrinterSettings{std::move(*printers), std::move(selected), std::move(*system_default),
                                       PrintServerState::Available};
}

Task<CommandOutcome> get_label_printer_settings(CommandContext ctx) {
  auto work = [](db::Connection& c, std::int32_t) -> Result<records::LabelPrinterSettings> {
    auto selected = db::settings::load_label_printer(c);
    // Only a failure to read the stored choice fails this command. Trouble with the print server
    // is folded into the record by collect_label_printer_settings.
    if (!selected) return fail(std::move(selected.error()));
    return Result<records::LabelPrinterSettings>(collect_label_printer_settings(std::move(*selected)));
  };
  auto settings = co_await run_owner_job(ctx, "settings/label-printer/load", std::move(work));
  if (!settings) co_return failure(settings.error());
  // Second layer: the line above checks run_owner_job's own result, this one the Result that the
  // work returned.
  if (!*settings) co_return failure(settings->error());
  co_return ok_text(json::write_text(**settings));
}

Task<CommandOutcome> print_label_test_page(CommandContext ctx) {
  constexpr std::string_view kTag = "settings/label-printer/test";
  // The printer's name is read in a job of its own and the page is printed in a second one, so the
  // owner job with its connection is over before the print may have to wait.
  auto work = [](db::Connection& c, std::int32_t) { return db::settings::load_label_printer(c); };
  auto printer = co_await run_owner_job(ctx, kTag, std::move(work));
  if (!printer) co_return failure(printer.error());
  if (!*printer) co_return failure(printer->error());
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return failure(jobs.error());
  // No time limit: the page waits for any label print in progress.
  auto job = [name = **printer]() { return labels::print_test_page(name); };
  // Declared outside the try block so that the result can be checked after it. An exception thrown
  // by the job becomes a failure in the handler; an error returned by print_test_page arrives in
  // this value.
  Status printed;
  try {
    auto task = run_blocking((*jobs)->runtime->blocking(), std::move(job));
    printed = co_await std::move(task);
  } catch (const std::exception& e) {
    co_return failure(db::report_db_error_join(kTag, e.what()));
  }
  if (!printed) co_return failure(db::map_db_task_error(kTag, printed.error()));
  co_return ok_null();
}

Task<CommandOutcome> set_label_printer(CommandContext ctx) {
  auto printer = read_arg<std::optional<std::string>>(ctx, "printer");
  if (!printer) co_return failure(printer.error());
  // Stays empty for a null argument, and the empty choice is then saved as such. A given name is
  // trimmed first: "  Office " is stored as "Office".
  std::optional<std::string> name;
  if (*printer) name = platforms::trim_unicode(**printer);
  auto work = [name](db::Connection& c, std::int32_t) { return db::settings::save_label_printer(c, name); };
  auto saved = co_await run_owner_job(ctx, "settings/label-printer/save", std::move(work));
  co_return null_outcome(saved);
}

Task<CommandOutcome> get_error_reports_enabled(CommandContext ctx) {
  // The consent is read for the signed-in owner, while the printer commands above ignore the owner
  // they are given.
  auto work = [](db::Connection& c, std::int32_t owner) { return db::settings::load_error_reports_enabled(c, owner); };
  auto enabled = co_await run_owner_job(ctx, "settings/error-reports/load", std::move(work));
  if (!enabled) co_return failure(enabled.error());
  if (!*enabled) co_return failure(enabled->error());
  // The bare words are already valid JSON, so no writer is needed.
  co_return ok_text(**enabled ? "true" : "false");
}

Task<CommandOutcome> set_error_reports_enabled(CommandContext ctx) {
  auto enabled = read_arg<bool>(ctx, "enabled");
  if (!enabled) co_return failure(enabled.error());
  auto work = [value = *enabled](db::Connection& c, std::int32_t owner) {
    return db::settings::save_error_reports_enabled(c, owner, value);
  };
  auto saved = co_await run_owner_job(ctx, "settings/error-reports/save", std::move(work));
  // Built before the consent is applied, because whether it is a success decides if the running
  // process changes too.
  auto outcome = null_outcome(saved);
  // Only a stored consent changes the running process.
  if (outcome) telemetry::apply_error_report_consent(*enabled);
  co_return outcome;
}

Task<CommandOutcome> get_parcel_presets(CommandContext ctx) {
  auto work = [](db::Connection& c, std::int32_t owner) { return db::shipping::list_parcel_presets(c, owner); };
  auto presets = co_await run_owner_job(ctx, "settings/parcel-presets/load", std::move(work));
  if (!presets) co_return failure(presets.error());
  if (!*presets) co_return failure(presets->error());
  // Without presets this stays empty and the answer is an empty list, not an error.
  std::vector<ParcelPreset> answer;
  for (const auto& row : **presets) answer.push_back(to_record(row));
  co_return ok_text(json::write_text(answer));
}

Task<CommandOutcome> save_parcel_preset(CommandContext ctx) {
  auto preset = read_arg<ParcelPreset>(ctx, "preset");
  if (!preset) co_return failure(preset.error());
  // Filled by position, like the record in to_record. The name is trimmed here, ahead of the
  // length check and the search for a taken name, so both judge the text that will be stored.
  db::shipping::ParcelPresetRow row{preset->id, platforms::trim_unicode(preset->name), preset->isDefault,
                                    preset->weight, preset->length, preset->width, preset->height};
  auto work = [row](db::Connection& c, std::int32_t owner) -> Result<db::shipping::ParcelPresetRow> {
    // Nothing is read or written before the preset has passed its rules.
    if (!preset_valid(row)) return fail(err::code_error(err::parcel_preset_invalid));
    // Runs in the same job as the write below, and ahead of it, so a taken name gets its own error
    // code and nothing is stored.
    auto taken = db::shipping::check_parcel_preset_name_taken(c, owner, row.name, row.id);
    if (!taken) return fail(std::move(taken.error()));
    if (*taken) return fail(err::code_error(err::parcel_preset_name_taken));
    auto stored = db::shipping::upsert_parcel_preset_row(c, owner, row);
    if (!stored) return fail(std::move(stored.error()));
    // The upsert can end in three ways: an error, no row, which is answered as "not found", or the
    // stored row.
    if (!*stored) return fail(err::code_error(err::parcel_preset_not_found));
    return std::move(**stored);
  };
  auto saved = co_await run_owner_job(ctx, "settings/parcel-presets/save", std::move(work));
  if (!saved) co_return failure(saved.error());
  if (!*saved) co_return failure(saved->error());
  // The answer is made from the row the upsert gave back, not from the request, so the page shows
  // what was stored.
  co_return ok_text(json::write_text(to_record(**saved)));
}

Task<CommandOutcome> delete_parcel_preset(CommandContext ctx) {
  auto id = read_arg<std::int64_t>(ctx, "id");
  if (!id) co_return failure(id.error());
  auto work = [id = *id](db::Connection& c, std::int32_t owner) {
    return db::shipping::delete_parcel_preset_row(c, owner, id);
  };
  auto deleted = co_await run_owner_job(ctx, "settings/parcel-presets/delete", std::move(work));
  // Nothing is sent back about the deleted preset, only success or the error of the job.
  co_return null_outcome(deleted);
}

}  // namespace

// The names here are the ones commands are called by, so renaming a handler above must leave the
// strings alone.
void register_settings_commands(CommandRegistry& registry) {
  registry.add_task("get_label_printer_settings", get_label_printer_settings);
  registry.add_task("set_label_printer", set_label_printer);
  registry.add_task("print_label_test_page", print_label_test_page);
  registry.add_task("get_error_reports_enabled", get_error_reports_enabled);
  registry.add_task("set_error_reports_enabled", set_error_reports_enabled);
  registry.add_task("get_parcel_presets", get_parcel_presets);
  registry.add_task("save_parcel_preset", save_parcel_preset);
  registry.add_task("delete_parcel_preset", delete_parcel_preset);
}

}  // namespace vestrano::commands
