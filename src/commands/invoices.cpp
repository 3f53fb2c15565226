// The invoices area's commands. Each reads its state first, then its
// arguments in order, and runs its database work as one owner-scoped job
// under the command's operation tag (the save and delete of drafts under the
// invoice operation lock). Invoice ids travel as decimal text.
#include "commands/invoices.hpp"

#include <fmt/format.h>

#include "commands/args.hpp"
#include "commands/owner_job.hpp"
#include "commands/run_states.hpp"
#include "core/async.hpp"
#include "core/error_report.hpp"
#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "db/repository/invoices/invoice_header.hpp"
#include "db/repository/invoices/invoice_sellers.hpp"
#include "db/repository/invoices/invoice_store.hpp"
#include "db/repository/invoices/invoices_page.hpp"
#include "db/repository/invoices/issued_invoices.hpp"
#include "db/repository/invoices/order_invoices.hpp"
#include "invoice_xml/drafts/fa3_draft_preview.hpp"
#include "invoice_xml/drafts/invoice_draft.hpp"
#include "invoice_xml/preview/preview_model.hpp"
#include "invoice_xml/fa3/fa3_reader.hpp"
#include "orchestrators/invoices/correction_source.hpp"
#include "orchestrators/invoices/draft_totals.hpp"
#include "orchestrators/invoices/fa3_issue.hpp"
#include "orchestrators/invoices/invoice_details.hpp"
#include "orchestrators/invoices/numbering.hpp"
#include "orchestrators/invoices/order_invoice.hpp"
#include "net/http_client.hpp"

namespace vestrano::commands {
namespace {

namespace drafts = invoice_xml::drafts;

// Written only: an invoice id as the front end sees it.
CommandOutcome id_outcome(std::int64_t id) { return ok_json(nlohmann::json(std::to_string(id))); }

// Flattens the two layers of an owner job's result. The outer error means the job gave no result
// of its own, the inner one is the job's own failure; both already hold the text for the front
// end. The write function is called with a value alone, so it needs no error path.
template <class R, class Write>
CommandOutcome job_outcome(const std::expected<db::JobResult<R>, std::string>& outer, Write write) {
  if (!outer) return failure(outer.error());
  if (!*outer) return failure(outer->error());
  return write(**outer);
}

// For jobs whose result has a JSON writer of its own. Results that are already JSON text, plain
// strings or ids go through job_outcome with their own write function instead.
template <class R>
CommandOutcome record_outcome(const std::expected<db::JobResult<R>, std::string>& outer) {
  return job_outcome(outer, [](const R& r) { return ok_text(json::write_text(r)); });
}

using invoices::parse_invoice_id;

// The current time cut down to whole seconds, so 12:00:05.900 becomes 12:00:05. It is the system
// clock's time, with no local zone applied.
invoices::IssueTime issue_now() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

// Does not report a bad date: text that DraftDate::parse refuses gives the day of a
// default-constructed DraftDate. A caller that must tell the two apart has to parse the text
// itself.
std::chrono::year_month_day date_of(const DateText& text) {
  return drafts::DraftDate::parse(text.value).value_or(drafts::DraftDate{}).value;
}

// ---- drafts and the invoices page ----------------------------------------------

Task<CommandOutcome> save_invoice_draft(CommandContext ctx) {
  // This only looks the lock up. It is taken further down, once the arguments have been read, so a
  // malformed call is answered with its own error even while another operation is running.
  auto lock = ctx.state<InvoiceOperationLock>("sending");
  if (!lock) co_return failure(lock.error());
  auto account = read_arg<std::int64_t>(ctx, "accountId");
  if (!account) co_return failure(account.error());
  auto id_text = read_arg<std::optional<std::string>>(ctx, "invoiceId");
  if (!id_text) co_return failure(id_text.error());
  auto draft = read_arg<drafts::InvoiceDraft>(ctx, "draft");
  if (!draft) co_return failure(draft.error());
  // Stays empty when the front end sends no invoiceId, and is passed on like that. An id that is
  // present must parse: "12" becomes 12, and a text that does not parse ends the command instead
  // of counting as absent.
  std::optional<std::int64_t> id;
  if (*id_text) {
    auto parsed = parse_invoice_id(**id_text);
    if (!parsed) co_return failure(parsed.error());
    id = *parsed;
  }
  // Does not wait: if a save or a delete of drafts already holds the lock, the answer is
  // local_busy at once and no job is started.
  auto guard = try_begin_invoice_operation(**lock);
  if (!guard) co_return failure(std::string(err::local_busy));
  // The job owns its copies of the arguments, as it may run after this point on another thread.
  // The time is captured here too, so it is the moment of the command and not of the job's start.
  auto work = [account = *account, id, draft = std::move(*draft), now = issue_now()](db::Connection& conn,
                                                                                     std::int32_t owner) {
    return invoices::prepare_fa3_invoice_online(conn, owner, account, id, draft, now);
  };
  auto saved = co_await run_owner_job(ctx, "invoices/draft/save", std::move(work));
  // The lock covers the database job and nothing more; the answer is built after it is given back.
  // The release comes before the result is examined, so a failed save gives the lock back in the
  // same way.
  guard->release();
  co_return job_outcome(saved, id_outcome);
}

Task<CommandOutcome> get_invoice_draft(CommandContext ctx) {
  auto id_text = read_arg<std::string>(ctx, "invoiceId");
  if (!id_text) co_return failure(id_text.error());
  auto id = parse_invoice_id(*id_text);
  if (!id) co_return failure(id.error());
  // Three failures stay distinct here: the database error is passed on as it is, an empty result
  // becomes invoice_not_found, and a draft that cannot be read becomes a Json error.
  auto work = [id = *id](db::Connection& conn, std::int32_t owner) -> Result<std::string> {
    auto stored = db::invoices::load_invoice_draft_json(conn, owner, id);
    if (!stored) return fail(std::move(stored.error()));
    if (!*stored) return fail(err::code_error(err::invoice_not_found));
    auto draft = drafts::read_invoice_draft(**stored);
    // The fixed text names the step that failed, and the reader's own message is attached as its
    // cause, so the detail is not lost.
    if (!draft) return fail(AppError::fixed("odczyt zapisanego szkicu faktury").caused_by(ErrorKind::Json, draft.error().message));
    // Written back by the current writer, whatever form it was stored in.
    return drafts::write_invoice_draft(*draft);
  };
  auto text = co_await run_owner_job(ctx, "invoices/draft/get", std::move(work));
  // The job returns finished JSON text, so it goes out through ok_text. With ok_json the whole
  // draft would be wrapped once more as a quoted JSON string.
  co_return job_outcome(text, [](const std::string& t) { return ok_text(t); });
}

Task<CommandOutcome> delete_invoice_drafts(CommandContext ctx) {
  auto lock = ctx.state<InvoiceOperationLock>("sending");
  if (!lock) co_return failure(lock.error());
  auto texts = read_arg<std::vector<std::string>>(ctx, "invoiceIds");
  if (!texts) co_return failure(texts.error());
  // Every id is parsed before the lock is taken or the database touched. One bad entry therefore
  // rejects the whole request: with "5" followed by an unreadable text, invoice 5 is not deleted
  // either.
  std::vector<std::int64_t> ids;
  for (const auto& text : *texts) {
    auto id = parse_invoice_id(text);
    if (!id) co_return failure(id.error());
    ids.push_back(*id);
  }
  // The same lock as in save_invoice_draft, so a draft cannot be deleted while it is being saved,
  // nor the other way round.
  auto guard = try_begin_invoice_operation(**lock);
  if (!guard) co_return failure(std::string(err::local_busy));
  auto work = [ids = std::move(ids)](db::Connection& conn, std::int32_t owner) {
    return db::invoices::delete_invoice_draft(conn, owner, ids);
  };
  auto deleted = co_await run_owner_job(ctx, "invoices/draft/delete", std::move(work));
  guard->release();
  co_return null_outcome(deleted);
}

Task<CommandOutcome> get_invoices_page(CommandContext ctx) {
  auto params = read_arg<records::GetInvoicesParams>(ctx, "params");
  if (!params) co_return failure(params.error());
  auto work = [params = std::move(*params)](db::Connection& conn, std::int32_t owner) {
    return db::invoices::query_invoices_page(conn, owner, params);
  };
  auto page = co_await run_owner_job(ctx, "invoices/page", std::move(work));
  co_return record_outcome(page);
}

// ---- totals and preview ---------------------------------------------------------

Task<CommandOutcome> invoice_draft_totals(CommandContext ctx) {
  auto currency = read_arg<std::string>(ctx, "currency");
  if (!currency) co_return failure(currency.error());
  auto lines = read_arg<std::vector<drafts::Fa3DraftLine>>(ctx, "lines");
  if (!lines) co_return failure(lines.error());
  auto rate = read_arg<std::optional<drafts::DraftDecimal>>(ctx, "exchangeRate");
  if (!rate) co_return failure(rate.error());
  // An absent exchange rate is handed over as an empty optional, not as zero, so the calculation
  // can tell "no rate given" from a number.
  auto totals = invoices::compute_invoice_draft_totals(
      *currency, *lines, *rate ? std::optional((*rate)->value) : std::nullopt);
  // The totals are computed directly from the arguments, with no owner job around them. The error
  // is therefore still a raw one and has to be turned into the front end's text here, under its
  // own tag.
  if (!totals) co_return failure(db::map_db_task_error("invoices/totals", totals.error()));
  co_return ok_text(json::write_text(*totals));
}

Task<CommandOutcome> preview_invoice_draft(CommandContext ctx) {
  auto draft = read_arg<drafts::InvoiceDraft>(ctx, "draft");
  if (!draft) co_return failure(draft.error());
  // The preview works from the draft and the current time alone; it gets no connection and no
  // owner, so an unsaved draft can be previewed. Its error needs the same mapping by hand as the
  // totals.
  auto preview = drafts::preview_fa3_draft(*draft, issue_now());
  if (!preview) co_return failure(db::map_db_task_error("invoices/preview", preview.error()));
  co_return ok_text(invoice_xml::write_invoice_preview_json(*preview));
}

// ---- issuing ----------------------------------------------------------------------

Task<CommandOutcome> issue_invoice_offline(CommandContext ctx) {
  auto context = ctx.state<InvoicesContext>("invoices");
  if (!context) co_return failure(context.error());
  auto account = read_arg<std::int64_t>(ctx, "accountId");
  if (!account) co_return failure(account.error());
  auto draft = read_arg<drafts::InvoiceDraft>(ctx, "draft");
  if (!draft) co_return failure(draft.error());
  // The QR base is copied out of the invoices context along with the arguments, so the job does
  // not depend on the context or on this frame.
  auto work = [account = *account, draft = std::move(*draft), qr = (*context)->qr_base](db::Connection& conn,
                                                                                          std::int32_t owner) {
    // The time is read inside the job, so a wait before the job starts does not make the issue
    // time older. save_invoice_draft, in contrast, captures it before its job is queued.
    return invoices::issue_fa3_invoice_offline(conn, owner, account, draft, issue_now(),
                                               invoices::OfflineIssueOptions{qr, std::nullopt, {}});
  };
  auto issued = co_await run_owner_job(ctx, "invoices/offline", std::move(work));
  co_return job_outcome(issued, id_outcome);
}

// ---- order invoices and numbering ---------------------------------------------------

Task<CommandOutcome> send_order_invoice(CommandContext ctx) {
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  auto context = ctx.state<InvoicesContext>("invoices");
  if (!context) co_return failure(context.error());
  auto order = read_arg<std::string>(ctx, "orderId");
  if (!order) co_return failure(order.error());
  auto seller = read_arg<std::int64_t>(ctx, "sellerId");
  if (!seller) co_return failure(seller.error());
  auto buyer = read_arg<drafts::OrderInvoiceBuyer>(ctx, "buyer");
  if (!buyer) co_return failure(buyer.error());
  auto vat = read_arg<drafts::OrderInvoiceVat>(ctx, "vat");
  if (!vat) co_return failure(vat.error());
  auto mode = read_arg<drafts::OrderInvoiceMode>(ctx, "mode");
  if (!mode) co_return failure(mode.error());
  // A short name for the shared context. The pointer in this coroutine's frame keeps the context
  // alive across the await below, which matters because the services are built from its members.
  const auto& c = **context;
  // Bundles what the order invoice flow needs. The exchange rate client is made for this one call
  // over the shared HTTP client, and the order invoice lock is handed over rather than taken here.
  invoices::OrderInvoiceServices services{c.runtime, *database, nbp::NbpClient{*c.http, c.nbp.origin},
                                          c.qr_base,  c.order_invoice_lock, {}, std::nullopt};
  // This command starts no owner job of its own: the orchestrator gets the pool and does the work
  // itself. Its result therefore has a single error layer, and job_outcome does not apply.
  auto issued = co_await invoices::issue_order_invoice(services, std::move(*order), *seller, std::move(*buyer),
                                                       std::move(*vat), *mode);
  if (!issued) co_return failure(issued.error());
  co_return ok_text(json::write_text(*issued));
}

Task<CommandOutcome> get_order_invoice(CommandContext ctx) {
  auto order_text = read_arg<std::string>(ctx, "orderId");
  if (!order_text) co_return failure(order_text.error());
  auto order = invoices::parse_order_id(*order_text);
  if (!order) co_return failure(order.error());
  auto work = [order = *order](db::Connection& conn, std::int32_t owner) {
    return db::invoices::load_order_invoice(conn, owner, order);
  };
  auto row = co_await run_owner_job(ctx, "invoices/order/get", std::move(work));
  // An order without an invoice is a normal case and answers null; a failure is left for errors of
  // the job. The front end can thus ask about an order without first knowing whether it was
  // invoiced.
  co_return job_outcome(row, [](const std::optional<db::invoices::OrderInvoiceRow>& r) {
    if (!r) return ok_null();
    // The numeric id is turned into text because a JSON reader that keeps numbers as doubles loses
    // digits above 2^53.
    return ok_text(json::write_text(
        records::OrderInvoiceReference{std::to_string(r->id), r->invoice_number, r->issue_date, r->ksef_number,
                                       r->status}));
  });
}

Task<CommandOutcome> next_invoice_number(CommandContext ctx) {
  auto account = read_arg<std::int64_t>(ctx, "accountId");
  if (!account) co_return failure(account.error());
  auto date = read_arg<DateText>(ctx, "issueDate");
  if (!date) co_return failure(date.error());
  auto work = [account = *account, day = date_of(*date)](db::Connection& conn,
                                                          std::int32_t owner) -> Result<std::string> {
    // The prefix comes from the issue date, not from today, and must be built first: the query for
    // used numbers filters on it and the next number is formed from it.
    const auto prefix = invoices::invoice_number_prefix(day);
    auto nip = db::invoices::load_ksef_account_nip(conn, owner, account);
    if (!nip) return fail(std::move(nip.error()));
    // Both the account and its NIP are given to the query, which is why the NIP has to be loaded
    // before it.
    auto used = db::invoices::load_used_sales_invoice_numbers(conn, owner, account, *nip, prefix);
    if (!used) return fail(std::move(used.error()));
    // Nothing is reserved: the number follows from the prefix and the list of used numbers. Two
    // calls with no invoice stored between them can give the same number, so treat it as a
    // proposal.
    return invoices::next_order_invoice_number(prefix, *used);
  };
  auto number = co_await run_owner_job(ctx, "invoices/number", std::move(work));
  // Here the result is a bare string, so ok_json is needed to quote and escape it. Sent through
  // ok_text it would not be valid JSON.
  co_return job_outcome(number, [](const std::string& n) { return ok_json(nlohmann::json(n)); });
}

// ---- sellers --------------------------------------------------------------------------

Task<CommandOutcome> list_invoice_sellers(CommandContext ctx) {
  auto work = [](db::Connection& conn, std::int32_t owner) { return db::invoices::load_invoice_sellers(conn, owner); };
  auto sellers = co_await run_owner_job(ctx, "invoices/sellers/list", std::move(work));
  co_return record_outcome(sellers);
}

Task<CommandOutcome> save_invoice_seller(CommandContext ctx) {
  auto seller = read_arg<drafts::InvoiceSellerInput>(ctx, "seller");
  if (!seller) co_return failure(seller.error());
  auto work = [seller = std::move(*seller)](db::Connection& conn, std::int32_t owner) {
    return db::invoices::store_invoice_seller(conn, owner, seller);
  };
  // The answer is the record that the store function returns, not an echo of the argument, so the
  // front end sees the seller as the repository reports it.
  auto saved = co_await run_owner_job(ctx, "invoices/sellers/save", std::move(work));
  co_return record_outcome(saved);
}

Task<CommandOutcome> delete_invoice_seller(CommandContext ctx) {
  auto seller = read_arg<std::int64_t>(ctx, "sellerId");
  if (!seller) co_return failure(seller.error());
  // The repository reports "nothing removed" as a successful false. It is turned into an error
  // here, so deleting the same seller a second time answers invoice_seller_not_found instead of a
  // silent success.
  auto work = [seller = *seller](db::Connection& conn, std::int32_t owner) -> Status {
    auto removed = db::invoices::remove_invoice_seller(conn, owner, seller);
    if (!removed) return fail(std::move(removed.error()));
    if (!*removed) return fail(err::code_error(err::invoice_seller_not_found));
    return {};
  };
  auto deleted = co_await run_owner_job(ctx, "invoices/sellers/delete", std::move(work));
  co_return null_outcome(deleted);
}

// ---- one invoice: details and the correction source -------------------------------

// What the view and the correction read of one invoice before any KSeF call.
struct StoredInvoice {
  // The owner the loading job ran for. Later steps compare against it, because the signed-in
  // seller can change while KSeF is being asked.
  std::int32_t owner = 0;
  db::invoices::InvoiceHeader header;
  // Left at its default, with no XML, when the invoice has no stored document.
  db::invoices::StoredInvoiceDocument document;
};

// The header and stored document of one invoice of the signed-in owner, or the failure text.
Task<Expected<StoredInvoice, std::string>> load_stored_invoice(const CommandContext& ctx, std::string_view tag,
                                                               std::int64_t id) {
  // The header decides whether the invoice exists for this owner, so it is loaded first. Both
  // reads happen in one job and so for the same owner.
  auto work = [id](db::Connection& conn, std::int32_t owner) -> Result<StoredInvoice> {
    auto header = db::invoices::load_invoice_header(conn, owner, id);
    if (!header) return fail(std::move(header.error()));
    if (!*header) return fail(err::code_error(err::invoice_not_found));
    // Mind the order of arguments: here the id comes before the owner, while load_invoice_header
    // takes the owner first. Both are integers, so a swap would compile.
    auto document = db::invoices::load_invoice_document(conn, id, owner);
    if (!document) return fail(std::move(document.error()));
    // A missing document is not an error: the callers see an empty xml and decide for themselves
    // whether to fetch it from KSeF.
    return StoredInvoice{owner, std::move(**header), document->value_or(db::invoices::StoredInvoiceDocument{})};
  };
  // The context is held by reference across this await, so the caller must keep its own alive
  // until the task ends. Both callers do so by awaiting the task directly.
  auto loaded = co_await run_owner_job(ctx, tag, std::move(work));
  // The same two layers as in job_outcome, unwrapped by hand because the result is a StoredInvoice
  // for further work and not yet a command's answer.
  if (!loaded) co_return std::unexpected(std::move(loaded.error()));
  if (!*loaded) co_return std::unexpected(std::move(loaded->error()));
  co_return std::move(**loaded);
}

Task<CommandOutcome> get_invoice_details(CommandContext ctx) {
  constexpr std::string_view kTag = "invoices/details";
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  auto context = ctx.state<InvoicesContext>("invoices");
  if (!context) co_return failure(context.error());
  auto id_text = read_arg<std::string>(ctx, "invoiceId");
  if (!id_text) co_return failure(id_text.error());
  auto refresh = read_arg<bool>(ctx, "refresh");
  if (!refresh) co_return failure(refresh.error());
  auto id = parse_invoice_id(*id_text);
  if (!id) co_return failure(id.error());

  auto loaded = co_await load_stored_invoice(ctx, kTag, *id);
  if (!loaded) co_return failure(loaded.error());
  StoredInvoice stored = std::move(*loaded);

  const bool asked = *refresh;
  // KSeF is asked when the XML is missing or a refresh was requested, and in both cases only if
  // the invoice has a KSeF number. With stored XML and no refresh there is no call; without a
  // number even a refresh is answered from what is stored.
  if ((!stored.document.xml || asked) && stored.header.ksef_number) {
    auto fetched = co_await invoices::fetch_invoice_xml_from_ksef((*context)->runtime, *database, stored.header,
                                                                  stored.owner);
    if (fetched) {
      stored.document.xml = std::move(*fetched);
    } else {
      // A failed fetch ends the command only if the user asked for the refresh. Otherwise the XML
      // was simply missing: the error is logged and the details are still shown without it.
      if (asked) co_return failure(fetched.error());
      report_error_line("faktury", fmt::format("pobranie XML faktury {} z KSeF: {}", *id, fetched.error()));
    }
  }

  // Loaded after the KSeF step on purpose: being bound to the stored owner, this job also serves
  // as the check that the same seller is still signed in.
  auto related_work = [id = *id](db::Connection& conn, std::int32_t owner) {
    return db::invoices::load_related_invoices(conn, owner, id);
  };
  // KSeF may have answered after another seller signed in: the details are
  // for the seller who asked only.
  auto related = co_await run_owner_job_for(ctx, kTag, stored.owner, std::move(related_work));
  if (!related) co_return failure(related.error());
  if (!*related) co_return failure(related->error());

  // Read after the fetch, so XML that has just been downloaded counts as available. The document
  // is built either way and receives the optional as it stands, empty or not.
  const bool xml_available = stored.document.xml.has_value();
  auto document = invoices::build_invoice_document(stored.header, stored.document.xml);
  auto qr = invoices::build_invoice_qr_codes(stored.header, stored.document, (*context)->qr_base);
  auto details =
      invoices::build_invoice_details(stored.header, std::move(document), xml_available, std::move(qr), **related);
  co_return ok_text(json::write_text(details));
}

Task<CommandOutcome> get_invoice_correction_source(CommandContext ctx) {
  constexpr std::string_view kTag = "invoices/correction";
  auto database = ctx.state<db::PoolState>("database");
  if (!database) co_return failure(database.error());
  auto context = ctx.state<InvoicesContext>("invoices");
  if (!context) co_return failure(context.error());
  auto id_text = read_arg<std::string>(ctx, "invoiceId");
  if (!id_text) co_return failure(id_text.error());
  auto id = parse_invoice_id(*id_text);
  if (!id) co_return failure(id.error());

  auto loaded = co_await load_stored_invoice(ctx, kTag, *id);
  if (!loaded) co_return failure(loaded.error());
  StoredInvoice stored = std::move(*loaded);
  // A reference into stored, not a copy. It stays valid because only the document part of stored
  // is changed below.
  const auto& header = stored.header;
  // Only a sales invoice that KSeF has accepted and numbered can be corrected. Checking this first
  // avoids a KSeF call for an invoice that would be refused anyway, and guarantees the number that
  // goes into the answer.
  if (header.subject != db::InvoiceSubject::Sales || header.status != db::InvoiceStatus::Accepted ||
      !header.ksef_number)
    co_return failure(std::string(err::invoice_not_correctable));

  // Unlike in get_invoice_details, a failed fetch always ends the command, since the draft can
  // only be built from the XML. The sign-in check belongs to this branch because it is the wait
  // for KSeF that gives another seller time to sign in.
  if (!stored.document.xml) {
    auto fetched = co_await invoices::fetch_invoice_xml_from_ksef((*context)->runtime, *database, header,
                                                                  stored.owner);
    if (!fetched) co_return failure(fetched.error());
    stored.document.xml = std::move(*fetched);
    // As for the details: the invoice is shown to the seller who asked only.
    auto checked = co_await still_signed_in(ctx, kTag, stored.owner);
    if (!checked) co_return failure(checked.error());
  }
  // Not every invoice type has a correction kind; one without it answers not_available before the
  // XML is parsed.
  auto kind = invoices::correction_kind_for(header.invoice_type);
  if (!kind) co_return failure(std::string(err::not_available));
  auto document = invoice_xml::fa3::read_fa3_document(*stored.document.xml);
  if (!document) co_return failure(document.error().to_string());

  drafts::InvoiceCorrectionSource source;
  source.accountId = header.credential_id;
  source.invoiceId = std::to_string(header.id);
  source.kind = *kind;
  // The starting draft is rebuilt from the invoice's XML, not from a saved draft, so it reflects
  // the document itself.
  source.original = invoices::fa3_document_to_draft(*document);
  // The header's issue date is preferred, and the date from the XML stands in when the stored text
  // does not parse. The original must be filled in before this point, or the fallback would read
  // an empty draft.
  auto stored_day = drafts::DraftDate::parse(header.issue_date);
  source.corrected = {header.invoice_number, stored_day ? *stored_day : source.original.issueDate,
                      header.ksef_number};
  co_return ok_text(json::write_text(source));
}

}  // namespace

// Registers this area's bodies, all of the task kind, under names the catalogue must contain. A
// new command needs its line here, or the dispatcher answers that it was not found.
void register_invoice_commands(CommandRegistry& registry) {
  registry.add_task("save_invoice_draft", save_invoice_draft);
  registry.add_task("get_invoice_draft", get_invoice_draft);
  registry.add_task("delete_invoice_drafts", delete_invoice_drafts);
  registry.add_task("get_invoices_page", get_invoices_page);
  registry.add_task("invoice_draft_totals", invoice_draft_totals);
  registry.add_task("preview_invoice_draft", preview_invoice_draft);
  registry.add_task("issue_invoice_offline", issue_invoice_offline);
  registry.add_task("send_order_invoice", send_order_invoice);
  registry.add_task("get_order_invoice", get_order_invoice);
  registry.add_task("next_invoice_number", next_invoice_number);
  registry.add_task("list_invoice_sellers", list_invoice_sellers);
  registry.add_task("save_invoice_seller", save_invoice_seller);
  registry.add_task("delete_invoice_seller", delete_invoice_seller);
  registry.add_task("get_invoice_details", get_invoice_details);
  registry.add_task("get_invoice_correction_source", get_invoice_correction_source);
  // The KSeF commands are registered from here, so a start-up routine that calls this function
  // must not register them again: a name added twice aborts the program.
  register_ksef_commands(registry);
}

}  // namespace vestrano::commands
