// The KSeF commands: connecting an account (credential files read and
// checked, authentication, then the account stored), the two account lists,
// the disconnection, the credential backups, the online issue, the sending
// of chosen invoices (under the invoice operation lock, never while an
// invoice synchronisation runs), the sending of pending invoices and the
// synchronisation as background runs, the status check and the KSeF notices.
#include <algorithm>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <filesystem>
#include <fstream>

#include "backup/restore.hpp"
#include "commands/args.hpp"
#include "commands/invoices.hpp"
#include "commands/owner_job.hpp"
#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "core/ids.hpp"
#include "shell/plugins.hpp"
#include "shell/transfers.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "db/hooks.hpp"
#include "db/repository/invoices/invoice_header.hpp"
#include "db/repository/invoices/invoices_sessions.hpp"
#include "db/repository/invoices/ksef_accounts.hpp"
#include "orchestrators/invoices/integration.hpp"
#include "orchestrators/invoices/integration_backup.hpp"
#include "orchestrators/invoices/invoice_details.hpp"
#include "orchestrators/invoices/online_issue.hpp"
#include "commands/events.hpp"
#include "commands/run_states.hpp"
#include "db/repository/session/session_store.hpp"
#include "orchestrators/invoices/send_pending.hpp"
#include "orchestrators/invoices/invoices_sync.hpp"
#include "records/event_names.hpp"
#include "server/services.hpp"
#include "invoice_xml/drafts/invoice_draft.hpp"
#include "platforms/ksef/api/client.hpp"

namespace vestrano::commands {
namespace {

namespace fs = std::filesystem;

using invoices::KsefConnectFiles;

// An empty text counts as absent.
std::optional<std::string> present(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// A credential file the connect form names: a path the program's own dialog
// chose or, where the program has no window, "upload:<token>" for a file the
// page uploaded. An upload that is gone (expired, never finished) reads as a
// file that cannot be read: `code`; a path the dialog never gave is refused.
Expected<std::string, std::string> ksef_credential_path(const CommandContext& ctx, std::string name, std::string_view code) {
  auto file = ctx.app->transfers().named_file(name);
  if (file) return file->string();
  // No file named at all reads as the file that cannot be read.
  if (file.error() == shell::Transfers::NamedFileRefusal::NotChosen && !name.empty())
    return std::unexpected(std::string(shell::kNotChosenFileText));
  return std::unexpected(std::string(code));
}

Expected<std::optional<std::string>, std::string> ksef_credential_path(const CommandContext& ctx,
                                                             std::optional<std::string> name, std::string_view code) {
  if (!name) return std::nullopt;
  auto file = ksef_credential_path(ctx, std::move(*name), code);
  if (!file) return std::unexpected(std::move(file.error()));
  return std::optional<std::string>(std::move(*file));
}

invoices::InvoiceSendServices send_services(const InvoicesContext& context, const db::Db& db) {
  Runtime& runtime = context.runtime;
  auto client_for = [db, &runtime](std::int64_t owner, std::int64_t account) {
    return ksef::new_shared_ksef_api_client(
        ksef::KsefAccountContext{.db = db, .blocking = &runtime.blocking(), .owner = owner, .credential_id = account});
  };
  return invoices::InvoiceSendServices{runtime, db, std::move(client_for), {}};
}

// What most KSeF commands start from: the pool, the invoices context and,
// once read, the signed-in owner.
struct KsefCall {
  db::Db db;
  std::shared_ptr<InvoicesContext> context;
  std::int32_t owner = 0;
  Runtime& runtime() const { return context->runtime; }
  invoices::InvoiceSendServices services() const { return send_services(*context, db); }
};

// The states, then the owner (after the arguments were read).
Expected<KsefCall, std::string> ksef_states(const CommandContext& ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) return std::unexpected(database.error());
  auto context = ctx.state<InvoicesContext>("invoices");
  if (!context) return std::unexpected(context.error());
  return KsefCall{*database, *context, 0};
}

Task<Expected<KsefCall, std::string>> with_owner(KsefCall call) {
  auto read_owner = [db = call.db] { return db::session::require_session_owner_id(db); };
  auto owner = co_await run_blocking(call.runtime().blocking(), std::move(read_owner));
  if (!owner) co_return std::unexpected(owner.error());
  call.owner = *owner;
  co_return call;
}

// The record a KSeF or vendor server call gave for the call's owner, written
// as the answer only while that owner is still signed in: the peer may have
// answered after another seller signed in, who is told nothing of it.
template <class Record>
Task<CommandOutcome> answer_for_owner(const CommandContext& ctx, std::string_view tag, const KsefCall& call,
                                      const Record& record) {
  auto checked = co_await still_signed_in(ctx, tag, call.owner);
  if (!checked) co_return failure(checked.error());
  co_return ok_text(json::write_text(record));
}

Task<CommandOutcome> connect_ksef(CommandContext ctx) {
  constexpr std::string_view kTag = "invoices/ksef/connect";
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  KsefConnectFiles files;
  auto nip = read_arg<std::string>(ctx, "nip");
  if (!nip) co_return failure(nip.error());
  auto certificate_path = read_arg<std::string>(ctx, "certificatePath");
  if (!certificate_path) co_return failure(certificate_path.error());
  auto key_path = read_arg<std::string>(ctx, "privateKeyPath");
  if (!key_path) co_return failure(key_path.error());
  auto key_password = read_arg<std::optional<std::string>>(ctx, "keyPassword");
  if (!key_password) co_return failure(key_password.error());
  auto offline_certificate_path = read_arg<std::optional<std::string>>(ctx, "offlineCertificatePath");
  if (!offline_certificate_path) co_return failure(offline_certificate_path.error());
  auto offline_key_path = read_arg<std::optional<std::string>>(ctx, "offlinePrivateKeyPath");
  if (!offline_key_path) co_return failure(offline_key_path.error());
  auto offline_key_password = read_arg<std::optional<std::string>>(ctx, "offlineKeyPassword");
  if (!offline_key_password) co_return failure(offline_key_password.error());

  offline_certificate_path = present(std::move(*offline_certificate_path));
  offline_key_path = present(std::move(*offline_key_path));
  // Uploaded credentials (a private key in clear) go as soon as the command
  // ends; the page uploads them again for another try.
  std::vector<std::string> named = {*certificate_path, *key_path};
  for (const auto* optional : {&*offline_certificate_path, &*offline_key_path})
    if (*optional) named.push_back(**optional);
  const shell::UploadsReleasedAtEnd released(ctx.app->transfers(), std::move(named));
  auto certificate_file = ksef_credential_path(ctx, std::move(*certificate_path), err::ksef_certificate_file);
  if (!certificate_file) co_return failure(certificate_file.error());
  auto key_file = ksef_credential_path(ctx, std::move(*key_path), err::ksef_key_file);
  if (!key_file) co_return failure(key_file.error());
  auto offline_certificate_file =
      ksef_credential_path(ctx, std::move(*offline_certificate_path), err::ksef_offline_certificate_file);
  if (!offline_certificate_file) co_return failure(offline_certificate_file.error());
  auto offline_key_file = ksef_credential_path(ctx, std::move(*offline_key_path), err::ksef_offline_key_file);
  if (!offline_key_file) co_return failure(offline_key_file.error());

  auto call = co_await with_owner(std::move(*states));
  if (!call) co_return failure(call.error());

  files = KsefConnectFiles{std::move(*nip),
                       std::move(*certificate_file),
                       std::move(*key_file),
                       present(std::move(*key_password)),
                       std::move(*offline_certificate_file),
                       std::move(*offline_key_file),
                       present(std::move(*offline_key_password))};
  Runtime& runtime = call->runtime();
  auto prepare = [files = std::move(files)] { return invoices::prepare_ksef_connect(files, now_utc()); };
  auto input = co_await run_blocking(runtime.blocking(), std::move(prepare));
  if (!input) co_return failure(input.error());

  auto client = ksef::new_shared_ksef_api_client(std::nullopt);
  if (!client) co_return failure(client.error().user_text());
  auto connected = co_await invoices::connect_ksef_integration(*client, call->db, runtime.blocking(), call->owner,
                                                               std::move(*input), std::string(kTag));
  if (!connected) co_return failure(connected.error());
  co_return co_await answer_for_owner(ctx, kTag, *call, *connected);
}

template <class Item>
Task<CommandOutcome> list_accounts(CommandContext ctx, std::string_view tag,
                                   Item (*shape)(const db::invoices::KsefAccountRow&, UtcTime)) {
  auto work = [shape](db::Connection& conn, std::int32_t owner) -> Result<std::vector<Item>> {
    const UtcTime now = now_utc();
    auto rows = db::invoices::load_ksef_accounts(conn, owner);
    if (!rows) return fail(std::move(rows.error()));
    std::vector<Item> items;
    items.reserve(rows->size());
    for (const auto& row : *rows) items.push_back(shape(row, now));
    return items;
  };
  auto listed = co_await run_owner_job(ctx, tag, std::move(work));
  if (!listed) co_return failure(listed.error());
  if (!*listed) co_return failure(listed->error());
  co_return ok_text(json::write_text(**listed));
}

Task<CommandOutcome> list_ksef_accounts(CommandContext ctx) {
  auto listed = list_accounts<invoices::KsefAccountInfo>(std::move(ctx), "invoices/ksef/accounts",
                                                         &invoices::ksef_account_info);
  co_return co_await std::move(listed);
}

Task<CommandOutcome> list_ksef_integrations(CommandContext ctx) {
  auto listed = list_accounts<invoices::KsefIntegration>(std::move(ctx), "invoices/ksef/list",
                                                         &invoices::ksef_integration);
  co_return co_await std::move(listed);
}

Task<CommandOutcome> disconnect_ksef(CommandContext ctx) {
  auto id = read_arg<std::int64_t>(ctx, "id");
  if (!id) co_return failure(id.error());
  auto work = [id = *id](db::Connection& conn, std::int32_t owner) {
    return db::invoices::disconnect_ksef_account(conn, owner, id, ksef::format_ksef_expiry(now_utc()));
  };
  auto done = co_await run_owner_job(ctx, "invoices/ksef/disconnect", std::move(work));
  co_return null_outcome(done);
}

// ---- sending ------------------------------------------------------------------

Task<CommandOutcome> issue_invoice_online(CommandContext ctx) {
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto account = read_arg<std::int64_t>(ctx, "accountId");
  if (!account) co_return failure(account.error());
  auto draft = read_arg<invoice_xml::drafts::InvoiceDraft>(ctx, "draft");
  if (!draft) co_return failure(draft.error());
  auto call = co_await with_owner(std::move(*states));
  if (!call) co_return failure(call.error());
  auto services = call->services();
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto issued = co_await invoices::issue_fa3_invoice_online(services, *account, std::move(*draft), now);
  // The invoice's id, or what KSeF refused in it, reaches only the seller who
  // issued it, should another have signed in while KSeF judged it.
  auto checked = co_await still_signed_in(ctx, "invoices/online", call->owner);
  if (!checked) co_return failure(checked.error());
  if (!issued) co_return failure(issued.error());
  co_return ok_json(nlohmann::json(std::to_string(*issued)));
}

// The invoice operation lock, refused while an invoice synchronisation runs.
Expected<InvoiceOperationGuard, std::string> begin_send(const CommandContext& ctx) {
  auto lock = ctx.state<InvoiceOperationLock>("sending");
  if (!lock) return std::unexpected(lock.error());
  auto syncing = ctx.state<InvoicesSyncState>("syncing");
  if (!syncing) return std::unexpected(syncing.error());
  auto guard = try_begin_invoice_operation(**lock);
  if (!guard) return std::unexpected(std::string(err::local_busy));
  std::lock_guard sync_lock((*syncing)->mutex);
  if ((*syncing)->running) return std::unexpected(std::string(err::local_busy));
  return std::move(*guard);
}

// The chosen invoices go out one after another for the seller who pressed,
// all of them even when another seller signs in meanwhile (each is read and
// written as that seller's); the answer, a success or the first failure,
// then reaches only that seller: the one signed in by then is told
// "err_server_unauthorized".
Task<CommandOutcome> send_chosen(CommandContext ctx, std::vector<std::int64_t> ids, std::string tag) {
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto owner_work = [](db::Connection&, std::int32_t owner) -> Result<std::int32_t> { return owner; };
  auto owner_job = co_await run_owner_job(ctx, tag, std::move(owner_work));
  if (!owner_job) co_return failure(owner_job.error());
  if (!*owner_job) co_return failure(owner_job->error());
  const std::int32_t owner = **owner_job;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  auto guard = begin_send(ctx);
  if (!guard) co_return failure(guard.error());
  // Every chosen invoice is checked before the first one is sent.
  if (ids.size() > 1) {
    auto check = [ids](db::Connection& conn, std::int32_t owner) -> Status {
      for (auto id : ids) {
        auto header = db::invoices::load_invoice_header(conn, owner, id);
        if (!header) return fail(std::move(header.error()));
        if (!*header) return fail(err::code_error(err::invoice_not_found));
        if ((*header)->status != db::InvoiceStatus::Draft && (*header)->status != db::InvoiceStatus::Pending)
          return fail(err::code_error(err::invoice_not_pending));
      }
      return {};
    };
    auto checked = co_await run_owner_job_for(ctx, tag, owner, std::move(check));
    if (!checked) co_return failure(checked.error());
    if (!*checked) co_return failure(checked->error());
  }
  auto services = states->services();
  std::optional<std::string> failed;
  for (auto id : ids) {
    auto sent = co_await invoices::send_stored_invoice(services, owner, id, tag);
    if (!sent) {
      failed = std::move(sent.error());
      break;
    }
  }
  auto still = co_await still_signed_in(ctx, tag, owner);
  if (!still) co_return failure(still.error());
  if (failed) co_return failure(*failed);
  co_return ok_null();
}

Task<CommandOutcome> send_invoice(CommandContext ctx) {
  auto id_text = read_arg<std::string>(ctx, "invoiceId");
  if (!id_text) co_return failure(id_text.error());
  auto id = invoices::parse_invoice_id(*id_text);
  if (!id) co_return failure(id.error());
  std::vector<std::int64_t> ids{*id};
  std::string tag = "invoices/send";
  auto sent = send_chosen(std::move(ctx), std::move(ids), std::move(tag));
  co_return co_await std::move(sent);
}

Task<CommandOutcome> send_selected_invoices(CommandContext ctx) {
  auto texts = read_arg<std::vector<std::string>>(ctx, "invoiceIds");
  if (!texts) co_return failure(texts.error());
  std::vector<std::int64_t> ids;
  for (const auto& text : *texts) {
    auto id = invoices::parse_invoice_id(text);
    if (!id) co_return failure(id.error());
    ids.push_back(*id);
  }
  std::string tag = "invoices/selected";
  auto sent = send_chosen(std::move(ctx), std::move(ids), std::move(tag));
  co_return co_await std::move(sent);
}

Task<void> run_send_pending(shell::AppHandlePtr app, invoices::InvoiceSendServices services, SendPendingRunGuard guard,
                            std::int64_t owner, std::int64_t account, std::uint64_t operation) {
  SendPendingProgressReporter reporter;
  reporter.app = app;
  reporter.owner = owner;
  reporter.operation_id = operation;
  reporter.guard = &guard;
  auto progress = [&reporter](std::uint32_t current, std::uint32_t total) { reporter(current, total); };
  auto ran = co_await invoices::send_pending_ksef_invoices(services, owner, account, progress);
  if (!ran) {
    fail_send_pending(std::move(guard), ran.error());
    emit_error_event_for_owner(*app, owner, operation, records::event_names::kInvoicesSendPendingError, ran.error());
    co_return;
  }
  finish_send_pending(std::move(guard), *ran);
  emit_for_owner(*app, owner, operation, records::event_names::kInvoicesSendPendingEnd, *ran);
}

Task<CommandOutcome> send_pending_invoices(CommandContext ctx) {
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto lock = ctx.state<InvoiceOperationLock>("state");
  if (!lock) co_return failure(lock.error());
  auto syncing = ctx.state<InvoicesSyncState>("syncing");
  if (!syncing) co_return failure(syncing.error());
  auto account = read_arg<std::int64_t>(ctx, "accountId");
  if (!account) co_return failure(account.error());
  auto call = co_await with_owner(std::move(*states));
  if (!call) co_return failure(call.error());
  auto guard = try_begin_send_pending(**lock, call->owner);
  if (!guard) co_return failure(std::string(err::local_busy));
  {
    std::unique_lock sync_lock((*syncing)->mutex);
    if ((*syncing)->running) {
      sync_lock.unlock();
      release_send_pending_run(*guard);
      co_return failure(std::string(err::local_busy));
    }
  }
  const auto operation = next_operation_id();
  auto run = run_send_pending(ctx.app, call->services(), std::move(*guard), call->owner, *account,
                              operation);
  boost::asio::co_spawn(ctx.app->executor(), std::move(run), boost::asio::detached);
  co_return ok_null();
}

Task<CommandOutcome> send_pending_invoices_status(CommandContext ctx) {
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto lock = ctx.state<InvoiceOperationLock>("state");
  if (!lock) co_return failure(lock.error());
  auto call = co_await with_owner(std::move(*states));
  if (!call) co_return failure(call.error());
  co_return ok_text(json::write_text(read_send_pending_status(**lock, call->owner)));
}

Task<CommandOutcome> check_invoice_status(CommandContext ctx) {
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto id_text = read_arg<std::string>(ctx, "invoiceId");
  if (!id_text) co_return failure(id_text.error());
  auto id = invoices::parse_invoice_id(*id_text);
  if (!id) co_return failure(id.error());
  auto services = states->services();
  auto checked = co_await invoices::check_invoice_status(services, *id, "invoices/check");
  if (!checked) co_return failure(checked.error());
  co_return ok_null();
}

Task<void> settle_ksef_invoices_at_start(shell::AppHandlePtr app) {
  constexpr std::string_view kTag = "invoices/send-pending/start";
  auto database = app->state().try_get<db::PoolState>();
  auto context = app->state().try_get<InvoicesContext>();
  auto lock = app->state().try_get<InvoiceOperationLock>();
  if (!database || !context || !lock) co_return;
  // Named before the co_await: g++ 12 mishandles a temporary there.
  KsefCall states{database, context, 0};
  auto call = co_await with_owner(std::move(states));
  if (!call) co_return;  // nobody signed in: the next sending of pending invoices settles them
  auto services = call->services();
  // The accounts with something to settle; most starts have none.
  auto read_accounts = [db = call->db, owner = call->owner, generation = services.generation,
                        kTag]() -> Expected<std::vector<std::int64_t>, std::string> {
    auto conn = db::get_pooled_connection(db);
    if (!conn) return std::unexpected(db::report_pool_timeout(kTag, conn.error()));
    auto accounts = db::invoices::load_ksef_accounts(**conn, owner);
    if (!accounts) return std::unexpected(db::map_db_task_error(kTag, accounts.error()));
    std::vector<std::int64_t> ids;
    for (const auto& a : *accounts) {
      auto unsettled = db::invoices::load_unsettled_invoices(**conn, owner, a.id, generation);
      if (!unsettled) return std::unexpected(db::map_db_task_error(kTag, unsettled.error()));
      auto cut_off = db::invoices::has_cut_off_issues(**conn, owner, a.id, generation);
      if (!cut_off) return std::unexpected(db::map_db_task_error(kTag, cut_off.error()));
      if (!unsettled->empty() || *cut_off) ids.push_back(a.id);
    }
    return ids;
  };
  auto accounts = co_await run_blocking(call->runtime().blocking(), std::move(read_accounts));
  if (!accounts || accounts->empty()) co_return;
  // Under the invoice operation lock, as any send: an operation the seller
  // started first keeps it, and the next sending settles these instead.
  auto guard = try_begin_invoice_operation(*lock);
  if (!guard) co_return;
  const invoices::SendProgress no_progress;
  for (auto account : *accounts) {
    auto settled = co_await invoices::settle_unsettled_ksef_invoices(services, call->owner, account, no_progress);
    if (!settled) {
      report_error_line("ksef", fmt::format("konto {}: rozliczenie wysyłek po starcie: {}", account, settled.error()));
    } else if (settled->sent > 0 || !settled->failed.empty()) {
      report_error_line("ksef", fmt::format("konto {}: po starcie rozliczono faktur: {}, nierozliczonych: {}", account,
                                            settled->sent, settled->failed.size()));
    }
  }
}

// ---- synchronisation ---------------------------------------------------------

Task<void> run_invoices_sync(shell::AppHandlePtr app, invoices::InvoiceSendServices services,
                             InvoicesSyncRunGuard guard, std::int64_t owner, std::int64_t account,
                             std::uint64_t operation) {
  InvoicesSyncProgressReporter reporter;
  reporter.app = app;
  reporter.owner = owner;
  reporter.operation_id = operation;
  reporter.guard = &guard;
  auto progress = [&reporter](std::uint32_t current, std::uint32_t total) { reporter(current, total); };
  auto ran = co_await invoices::run_ksef_invoices_sync(services, owner, account, progress);
  if (!ran) {
    fail_invoices_sync(std::move(guard), ran.error());
    emit_error_event_for_owner(*app, owner, operation, records::event_names::kInvoicesSyncError, ran.error());
    co_return;
  }
  finish_invoices_sync(std::move(guard), ran->added, ran->updated);
  emit_for_owner(*app, owner, operation, records::event_names::kInvoicesSyncEnd,
                 records::AddedUpdatedCounts{ran->added, ran->updated});
}

Task<CommandOutcome> invoices_sync(CommandContext ctx) {
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto state = ctx.state<InvoicesSyncState>("state");
  if (!state) co_return failure(state.error());
  auto lock = ctx.state<InvoiceOperationLock>("sending");
  if (!lock) co_return failure(lock.error());
  auto account = read_arg<std::int64_t>(ctx, "accountId");
  if (!account) co_return failure(account.error());
  auto call = co_await with_owner(std::move(*states));
  if (!call) co_return failure(call.error());
  auto guard = try_begin_invoices_sync(*state, call->owner);
  if (!guard) co_return failure(std::string(err::local_busy));
  if (is_invoice_work_running(**lock)) {
    release_invoices_sync_run(*guard);
    co_return failure(std::string(err::local_busy));
  }
  const auto operation = next_operation_id();
  auto run = run_invoices_sync(ctx.app, call->services(), std::move(*guard), call->owner, *account,
                               operation);
  boost::asio::co_spawn(ctx.app->executor(), std::move(run), boost::asio::detached);
  co_return ok_null();
}

Task<CommandOutcome> invoices_sync_status(CommandContext ctx) {
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto state = ctx.state<InvoicesSyncState>("state");
  if (!state) co_return failure(state.error());
  auto call = co_await with_owner(std::move(*states));
  if (!call) co_return failure(call.error());
  co_return ok_text(json::write_text(read_invoices_sync_status(**state, call->owner)));
}

// ---- notices -------------------------------------------------------------------

enum class NoticeSeverity : std::uint8_t { Info, Warning, Critical };
JSON_ENUM(NoticeSeverity, (Info, "info"), (Warning, "warning"), (Critical, "critical"))

struct KsefNotice {
  NoticeSeverity severity = NoticeSeverity::Info;
  std::string message;
};
JSON_RECORD(KsefNotice, severity, message)

// Exact texts only: "Error" or "WARNING" are plain information.
NoticeSeverity notice_severity_from_text(std::string_view text) {
  if (text == "error" || text == "critical") return NoticeSeverity::Critical;
  if (text == "warning") return NoticeSeverity::Warning;
  return NoticeSeverity::Info;
}

Task<CommandOutcome> get_ksef_notices(CommandContext ctx) {
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto list = co_await server::fetch_announcements(**vendor, "ksef");
  if (!list) co_return failure(list.error().text());
  std::vector<KsefNotice> notices;
  for (const auto& a : *list) notices.push_back({notice_severity_from_text(a.severity), a.message});
  co_return ok_text(json::write_text(notices));
}

// ---- credential backups ---------------------------------------------------------

Task<CommandOutcome> list_ksef_backups(CommandContext ctx) {
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto call = co_await with_owner(std::move(*states));
  if (!call) co_return failure(call.error());
  auto services = call->services();
  auto listed = co_await invoices::list_ksef_backups(services, **vendor, call->owner);
  if (!listed) co_return failure(listed.error());
  co_return co_await answer_for_owner(ctx, "invoices/ksef/backups", *call, *listed);
}

Task<CommandOutcome> save_ksef_backup(CommandContext ctx) {
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto id = read_arg<std::int64_t>(ctx, "id");
  if (!id) co_return failure(id.error());
  auto password = read_arg<std::string>(ctx, "password");
  if (!password) co_return failure(password.error());
  auto call = co_await with_owner(std::move(*states));
  if (!call) co_return failure(call.error());
  auto services = call->services();
  auto saved = co_await invoices::save_ksef_backup(services, **vendor, call->owner, *id, std::move(*password));
  if (!saved) co_return failure(saved.error());
  co_return co_await answer_for_owner(ctx, "invoices/ksef/backup_save", *call, *saved);
}

Task<CommandOutcome> restore_ksef_backup(CommandContext ctx) {
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto vendor = ctx.state<server::VendorContext>("vendor");
  if (!vendor) co_return failure(vendor.error());
  auto nip = read_arg<std::string>(ctx, "nip");
  if (!nip) co_return failure(nip.error());
  auto password = read_arg<std::string>(ctx, "password");
  if (!password) co_return failure(password.error());
  auto call = co_await with_owner(std::move(*states));
  if (!call) co_return failure(call.error());
  auto client = ksef::new_shared_ksef_api_client(std::nullopt);
  if (!client) co_return failure(client.error().user_text());
  auto services = call->services();
  auto restored = co_await invoices::restore_ksef_backup(services, **vendor, *client, call->owner, std::move(*nip),
                                                         std::move(*password));
  if (!restored) co_return failure(restored.error());
  co_return co_await answer_for_owner(ctx, "invoices/ksef/backup_restore", *call, *restored);
}

// ---- downloads -----------------------------------------------------------------

// The save dialog, then the content written to the chosen file; without a
// window the file travels through the page instead.
Task<CommandOutcome> save_invoice_file(const CommandContext& ctx, Runtime& runtime, std::string tag,
                                       std::string file_name, std::string content) {
  auto app = ctx.app;
  if (!app->dialogs().available()) {
    auto paths = app->paths();
    if (!paths) co_return failure(db::map_db_task_error(tag, paths.error()));
    const fs::path folder = paths->local_data / "invoice_downloads";
    const fs::path target = folder / (new_uuid_v4() + ".xml");
    auto write = [folder, target, content = std::move(content)]() -> Status {
      std::error_code ec;
      fs::create_directories(folder, ec);
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      out << content;
      out.close();
      if (!out) return fail(AppError::io("zapis " + target.string()));
      return {};
    };
    auto written = co_await run_blocking(runtime.blocking(), std::move(write));
    if (!written) co_return failure(db::map_db_task_error(tag, written.error()));
    auto offered = app->transfers().offer(shell::OfferedFile{target, file_name, "application/xml", true, true});
    if (!offered) co_return failure(db::map_db_task_error(tag, offered.error()));
    co_return ok_json(nlohmann::json(*offered));
  }
  auto save = [app, file_name, content = std::move(content)]() -> Result<bool> {
    shell::SaveDialogOptions options;
    options.filters.push_back(shell::FileFilter{"XML", {"xml"}});
    options.default_path = file_name;
    auto chosen = app->dialogs().save(options);
    if (!chosen) return fail(std::move(chosen.error()));
    if (!*chosen) return false;
    std::ofstream out(fs::path(**chosen), std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) return fail(AppError::io("zapis " + **chosen));
    return true;
  };
  auto saved = co_await run_blocking(runtime.blocking(), std::move(save));
  if (!saved) co_return failure(db::map_db_task_error(tag, saved.error()));
  co_return ok_null();
}

Task<CommandOutcome> download_invoice_upo(CommandContext ctx) {
  constexpr std::string_view kTag = "invoices/upo";
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto id_text = read_arg<std::string>(ctx, "invoiceId");
  if (!id_text) co_return failure(id_text.error());
  auto id = invoices::parse_invoice_id(*id_text);
  if (!id) co_return failure(id.error());
  auto call = co_await with_owner(std::move(*states));
  if (!call) co_return failure(call.error());
  auto services = call->services();
  auto upo = co_await invoices::fetch_invoice_upo(services, *id, std::string(kTag));
  if (!upo) co_return failure(upo.error());
  // KSeF may have answered after another seller signed in: the receipt is
  // written or offered for the seller who asked only.
  auto checked = co_await still_signed_in(ctx, kTag, call->owner);
  if (!checked) co_return failure(checked.error());
  const std::string name = "UPO_" + invoices::sanitize_invoice_file_name(upo->first) + ".xml";
  co_return co_await save_invoice_file(ctx, call->runtime(), std::string(kTag), name, std::move(upo->second));
}

Task<CommandOutcome> download_invoice_xml(CommandContext ctx) {
  constexpr std::string_view kTag = "invoices/xml";
  auto states = ksef_states(ctx);
  if (!states) co_return failure(states.error());
  auto id_text = read_arg<std::string>(ctx, "invoiceId");
  if (!id_text) co_return failure(id_text.error());
  auto id = invoices::parse_invoice_id(*id_text);
  if (!id) co_return failure(id.error());
  auto call = co_await with_owner(std::move(*states));
  if (!call) co_return failure(call.error());
  auto services = call->services();
  auto document = co_await invoices::fetch_invoice_document(services, *id, std::string(kTag));
  if (!document) co_return failure(document.error());
  // As for the receipt: the invoice goes to the seller who asked only.
  auto checked = co_await still_signed_in(ctx, kTag, call->owner);
  if (!checked) co_return failure(checked.error());
  const std::string name = invoices::sanitize_invoice_file_name(document->first) + ".xml";
  co_return co_await save_invoice_file(ctx, call->runtime(), std::string(kTag), name, std::move(document->second));
}

}  // namespace

void register_ksef_commands(CommandRegistry& registry) {
  registry.add_task("download_invoice_upo", download_invoice_upo);
  registry.add_task("download_invoice_xml", download_invoice_xml);
  registry.add_task("list_ksef_backups", list_ksef_backups);
  registry.add_task("save_ksef_backup", save_ksef_backup);
  registry.add_task("restore_ksef_backup", restore_ksef_backup);
  registry.add_task("get_ksef_notices", get_ksef_notices);
  registry.add_task("invoices_sync", invoices_sync);
  registry.add_task("invoices_sync_status", invoices_sync_status);
  registry.add_task("send_pending_invoices", send_pending_invoices);
  registry.add_task("send_pending_invoices_status", send_pending_invoices_status);
  registry.add_task("check_invoice_status", check_invoice_status);
  registry.add_task("issue_invoice_online", issue_invoice_online);
  registry.add_task("send_invoice", send_invoice);
  registry.add_task("send_selected_invoices", send_selected_invoices);
  registry.add_task("connect_ksef", connect_ksef);
  registry.add_task("list_ksef_accounts", list_ksef_accounts);
  registry.add_task("list_ksef_integrations", list_ksef_integrations);
  registry.add_task("disconnect_ksef", disconnect_ksef);
}

void start_ksef_settle_at_startup(shell::AppHandlePtr app) {
  auto executor = app->executor();
  boost::asio::co_spawn(executor, settle_ksef_invoices_at_start(std::move(app)), boost::asio::detached);
}

}  // namespace vestrano::commands
