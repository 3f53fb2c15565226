// The label commands: open or print the stored label files of one parcel
// (by its id) or of a shipment (by its id and an optional parcel position).
// A parcel the program sent whose file is missing (the disk was full when the
// send stored it) gets its label from the carrier again first; a disk still
// full answers "err_local_disk_full", a label no carrier gives
// "err_parcel_no_label".
//
// The files are found in one owner-scoped database job under the 20-second
// limit; printing then runs as a blocking job of its own without a limit, so
// a slow printer holds no connection.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/args.hpp"
#include "commands/label_commands.hpp"
#include "commands/owner_job.hpp"
#include "core/error_codes.hpp"
#include "core/integer.hpp"
#include "db/jobs.hpp"
#include "db/repository/settings/settings_store.hpp"
#include "db/repository/shipping/label_parcels.hpp"
#include "labels/label_files.hpp"
#include "labels/label_lookup.hpp"
#include "labels/printing.hpp"
#include "orchestrators/shipping/label_refetch.hpp"
#include "records/parcel_send.hpp"
#include "server/vendor_client.hpp"
#include "shell/plugins.hpp"
#include "shell/transfers.hpp"

namespace vestrano::commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOpenParcel = "roruz-ivudivi/label/open";
constexpr std::string_view kPrintParcel = "roruz-ivudivi/label/print";
constexpr std::string_view kPrintShipment = "roruz-ivudivi/separate-shipments/label/print";
constexpr std::string_view kOpenShipment = "roruz-ivudivi/separate-shipments/label/open";

Expected<labels::LabelPaths, std::string> label_paths(const CommandContext& ctx, std::string_view tag) {
  auto paths = ctx.app->paths();
  if (!paths) return std::unexpected(db::map_db_task_error(tag, paths.error()));
  return labels::resolve_label_paths(paths->local_data);
}

// Without a window the page opens the labels itself: each file (a label of
// the label folder, found for the signed-in owner) is offered under an
// address of its own, shown by the browser and never saved by the table.
CommandOutcome offer_labels_to_page(shell::AppHandle& app, std::string_view tag, const std::vector<fs::path>& files) {
  records::LabelsToOpen answer;
  for (const auto& file : files) {
    auto offered = app.transfers().offer(
        shell::OfferedFile{file, file.filename().string(), "application/pdf", false, false});
    if (!offered) return failure(db::map_db_task_error(tag, offered.error()));
    answer.urls.push_back(std::move(*offered));
  }
  return ok_text(json::write_text(answer));
}

// The parcels whose labels a command looks for, read for the signed-in owner.
using ParcelIds = std::function<Result<std::vector<std::int64_t>>(db::Connection&, std::int32_t owner)>;

ParcelIds one_parcel(std::string_view text) {
  return [id = parse_integer<std::int64_t>(text)](db::Connection&, std::int32_t) -> Result<std::vector<std::int64_t>> {
    if (!id) return std::vector<std::int64_t>{};
    return std::vector<std::int64_t>{*id};
  };
}

ParcelIds shipment_parcels(std::string_view text) {
  return [id = parse_integer<std::int64_t>(text)](db::Connection& c,
                                                  std::int32_t owner) -> Result<std::vector<std::int64_t>> {
    if (!id) return std::vector<std::int64_t>{};
    return db::shipping::list_shipment_parcel_ids(c, owner, *id);
  };
}

// After "err_parcel_no_label": the labels of those parcels are fetched from
// their carriers again. Gives the failure to answer instead (a full disk as
// "err_local_disk_full"), or, to look for the files once more, the owner the
// labels were fetched for (none when nothing could be fetched).
Task<Expected<std::optional<std::int32_t>, std::string>> fetch_labels_again(const CommandContext& ctx,
                                                                            std::string_view tag, fs::path folder,
                                                                            ParcelIds which) {
  auto shipping = ctx.app->state().try_get<shipping::ShippingContext>();
  auto vendor = ctx.app->state().try_get<server::VendorContext>();
  auto database = ctx.state<db::PoolState>("database");
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!shipping || !vendor || !database || !jobs) co_return std::nullopt;
  auto work = [which = std::move(which)](db::Connection& c, std::int32_t owner)
      -> Result<std::pair<std::int32_t, std::vector<std::int64_t>>> {
    auto ids = which(c, owner);
    if (!ids) return fail(std::move(ids.error()));
    return std::pair{owner, std::move(*ids)};
  };
  auto found = co_await run_owner_job(ctx, tag, std::move(work));
  if (!found) co_return std::unexpected(std::move(found.error()));
  if (!*found) co_return std::unexpected(std::move(found->error()));
  const std::int32_t owner = (**found).first;
  auto refetch = shipping::refetch_missing_labels(*database, *(*jobs)->runtime, owner, std::move((**found).second),
                                                  std::move(folder), *shipping, *vendor);
  auto done = co_await std::move(refetch);
  if (done) co_return owner;
  if (err::is_disk_full(done.error())) co_return std::unexpected(std::string(err::local_disk_full));
  co_return std::unexpected(db::map_db_task_error(tag, done.error()));
}

template <class Found>
bool no_label(const Found& found) {
  return found && !*found && found->error() == err::parcel_no_label;
}

// Runs the finding job; when it answers "err_parcel_no_label", the labels of
// `which` are fetched from their carriers again and the job runs once more,
// for the seller the labels were fetched for: a carrier that answered after
// another seller signed in leaves that seller "err_server_unauthorized",
// never their own "no label" for a parcel they do not have. A failed fetch
// is the answer, as the job's own failures are.
template <class Work>
auto find_labels(const CommandContext& ctx, std::string_view tag, fs::path folder, ParcelIds which, Work work)
    -> Task<std::expected<db::JobResult<db::detail::WorkValue<Work>>, std::string>> {
  auto finding = run_owner_job(ctx, tag, work);
  auto found = co_await std::move(finding);
  if (!no_label(found)) co_return found;
  auto fetching = fetch_labels_again(ctx, tag, std::move(folder), std::move(which));
  auto fetched = co_await std::move(fetching);
  if (!fetched) co_return std::unexpected(std::move(fetched.error()));
  if (!*fetched) {
    auto refinding = run_owner_job(ctx, tag, work);
    co_return co_await std::move(refinding);
  }
  auto refinding = run_owner_job_for(ctx, tag, **fetched, work);
  co_return co_await std::move(refinding);
}

// What the finding job of a print command hands back.
struct PrintWork {
  std::vector<fs::path> files;
  std::optional<std::string> printer;
};

Result<PrintWork> with_printer(db::Connection& c, Result<std::vector<fs::path>> files) {
  if (!files) return fail(std::move(files.error()));
  auto printer = db::settings::load_label_printer(c);
  if (!printer) return fail(std::move(printer.error()));
  return PrintWork{std::move(*files), std::move(*printer)};
}

Task<CommandOutcome> print_found(const CommandContext& ctx, std::string_view tag, PrintWork work) {
  auto jobs = ctx.state<db::BlockingRuntime>("database");
  if (!jobs) co_return failure(jobs.error());
  auto job = [work = std::move(work)]() { return labels::print_label_pdfs(work.printer, work.files); };
  Status printed;
  try {
    auto task = run_blocking((*jobs)->runtime->blocking(), std::move(job));
    printed = co_await std::move(task);
  } catch (const std::exception& e) {
    co_return failure(db::report_db_error_join(tag, e.what()));
  }
  if (!printed) co_return failure(db::map_db_task_error(tag, printed.error()));
  co_return ok_null();
}

Task<CommandOutcome> open_parcel_label(CommandContext ctx) {
  auto parcel = read_arg<std::string>(ctx, "parcelId");
  if (!parcel) co_return failure(parcel.error());
  auto paths = label_paths(ctx, kOpenParcel);
  if (!paths) co_return failure(paths.error());
  auto work = [folder = paths->label_folder, parcel = *parcel](db::Connection& c, std::int32_t owner) {
    return labels::resolve_parcel_label_file(c, owner, folder, parcel);
  };
  auto finding = find_labels(ctx, kOpenParcel, paths->label_folder, one_parcel(*parcel), work);
  auto file = co_await std::move(finding);
  if (!file) co_return failure(file.error());
  if (!*file) co_return failure(file->error());
  if (!ctx.app->dialogs().available()) co_return offer_labels_to_page(*ctx.app, kOpenParcel, {**file});
  if (auto opened = ctx.app->opener().open_path(**file); !opened)
    co_return failure("otwarcie " + (*file)->string() + ": " + opened.error().full_text());
  co_return ok_null();
}

Task<CommandOutcome> print_parcel_label(CommandContext ctx) {
  auto parcel = read_arg<std::string>(ctx, "parcelId");
  if (!parcel) co_return failure(parcel.error());
  auto paths = label_paths(ctx, kPrintParcel);
  if (!paths) co_return failure(paths.error());
  auto work = [folder = paths->label_folder, parcel = *parcel](db::Connection& c, std::int32_t owner) {
    auto file = labels::resolve_parcel_label_file(c, owner, folder, parcel);
    if (!file) return with_printer(c, fail(std::move(file.error())));
    return with_printer(c, std::vector<fs::path>{std::move(*file)});
  };
  auto finding = find_labels(ctx, kPrintParcel, paths->label_folder, one_parcel(*parcel), work);
  auto found = co_await std::move(finding);
  if (!found) co_return failure(found.error());
  if (!*found) co_return failure(found->error());
  co_return co_await print_found(ctx, kPrintParcel, std::move(**found));
}

Task<CommandOutcome> print_separate_shipment_label(CommandContext ctx) {
  auto shipment = read_arg<std::string>(ctx, "shipmentId");
  if (!shipment) co_return failure(shipment.error());
  auto index = read_arg<std::optional<std::uint64_t>>(ctx, "parcelIndex");
  if (!index) co_return failure(index.error());
  auto paths = label_paths(ctx, kPrintShipment);
  if (!paths) co_return failure(paths.error());
  auto work = [folder = paths->label_folder, shipment = *shipment, index = *index](db::Connection& c, std::int32_t owner) {
    return with_printer(c, labels::resolve_separate_shipment_label_files(c, owner, folder, shipment, index));
  };
  auto finding = find_labels(ctx, kPrintShipment, paths->label_folder, shipment_parcels(*shipment), work);
  auto found = co_await std::move(finding);
  if (!found) co_return failure(found.error());
  if (!*found) co_return failure(found->error());
  co_return co_await print_found(ctx, kPrintShipment, std::move(**found));
}

Task<CommandOutcome> load_separate_shipment_label(CommandContext ctx) {
  auto shipment = read_arg<std::string>(ctx, "shipmentId");
  if (!shipment) co_return failure(shipment.error());
  auto index = read_arg<std::optional<std::uint64_t>>(ctx, "parcelIndex");
  if (!index) co_return failure(index.error());
  auto paths = label_paths(ctx, kOpenShipment);
  if (!paths) co_return failure(paths.error());
  auto work = [folder = paths->label_folder, shipment = *shipment, index = *index](db::Connection& c, std::int32_t owner) {
    return labels::resolve_separate_shipment_label_files(c, owner, folder, shipment, index);
  };
  auto finding = find_labels(ctx, kOpenShipment, paths->label_folder, shipment_parcels(*shipment), work);
  auto files = co_await std::move(finding);
  if (!files) co_return failure(files.error());
  if (!*files) co_return failure(files->error());
  const auto& found = **files;
  if (!ctx.app->dialogs().available()) co_return offer_labels_to_page(*ctx.app, kOpenShipment, found);
  // Several labels: the file manager shows them selected in their folder
  // (the folder alone where it cannot select), and none is opened.
  auto opened = found.size() == 1 ? ctx.app->opener().open_path(found.front())
                                  : ctx.app->opener().reveal_items(found);
  if (!opened) co_return failure("otwarcie etykiet: " + opened.error().full_text());
  co_return ok_null();
}

}  // namespace

void register_label_commands(CommandRegistry& registry) {
  registry.add_task("open_parcel_label", open_parcel_label);
  registry.add_task("print_parcel_label", print_parcel_label);
  registry.add_task("print_separate_shipment_label", print_separate_shipment_label);
  registry.add_task("load_separate_shipment_label", load_separate_shipment_label);
}

}  // namespace vestrano::commands
