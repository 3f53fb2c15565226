/*
 * Prints label files and a test page through CUPS and answers which printers there are. Both print
 * calls take the process lock, gather whole documents in memory, settle the printer's name, look
 * up the destination with its options, and then submit the documents one by one. The two printer
 * queries take no lock. One of them runs inside a print when no name was given, so taking the same
 * non-recursive mutex there would deadlock.
 */
#include "labels/printing.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include <cups/cups.h>
#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "labels/test_page.hpp"

namespace vestrano::labels {
namespace fs = std::filesystem;

namespace {

constexpr const char* kJobTitle = "Etykieta Vestrano";

// One print at a time in the whole process: the labels of one send stay one
// job and never interleave with a test page or another send.
std::mutex& print_lock() {
  static std::mutex lock;
  return lock;
}

// CUPS keeps the last error per thread and later calls replace it, so this has to run before any
// other CUPS request on the thread.
AppError cups_failure() {
  return AppError::failure(ErrorKind::Other, cupsLastErrorString(), static_cast<int>(cupsLastError()));
}

// Successful IPP statuses are numbered below the first client error, so a job accepted with some
// options ignored or substituted counts as accepted.
bool is_ipp_error(ipp_status_t status) { return status >= IPP_STATUS_ERROR_BAD_REQUEST; }

struct DestDeleter {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

struct InfoDeleter {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoDeleter>;

struct Document {
  std::string name;
  std::string bytes;
};

// The window is 1029 bytes: a header starting at offset 1024 still fits whole, one starting at
// 1025 loses its last byte and is not found. Shorter or empty input is simply searched as far as
// it goes.
bool looks_like_pdf(std::string_view bytes) {
  // A PDF may carry up to 1024 bytes before its header.
  return bytes.substr(0, 1024 + 5).find("%PDF-") != std::string_view::npos;
}

Result<Document> read_label(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(AppError::io("nie można otworzyć pliku").context("otwarcie etykiety " + path.string()));
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return fail(AppError::io("błąd odczytu").context("otwarcie etykiety " + path.string()));
  if (!looks_like_pdf(bytes))
    return fail(AppError::io("to nie jest plik PDF").context("otwarcie etykiety " + path.string()));
  return Document{path.filename().string(), std::move(bytes)};
}

// An empty name means the default printer, just as no name does. The inner optional tells "no
// default set" from a failed query, which passes on its own error.
Result<std::string> chosen_printer(const std::optional<std::string>& printer) {
  if (printer && !printer->empty()) return *printer;
  auto fallback = read_default_printer_name();
  if (!fallback) return fail(std::move(fallback.error()));
  if (!*fallback) return fail(err::code_error(err::label_printer_no_default));
  return std::move(**fallback);
}

// Cancels a created job on every path that does not close it.
class OpenJob {
 public:
  // Borrows `dest`, which must outlive this object because the destructor uses it to cancel.
  OpenJob(cups_dest_t* dest, int id) : dest_(dest), id_(id) {}
  OpenJob(const OpenJob&) = delete;
  OpenJob& operator=(const OpenJob&) = delete;
  ~OpenJob() {
    if (id_ > 0) (void)cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest_, id_);  // best effort: the print already failed
  }
  void closed() { id_ = 0; }

 private:
  cups_dest_t* dest_;
  int id_;
};

// One job per label: a job of several documents needs filters that a print
// server without the full filter set lacks (and it stops the queue there).
Status send_jobs(cups_dest_t* dest, cups_dinfo_t* info, const std::vector<Document>& documents, int count,
                 cups_option_t* options) {
  // Jobs already closed stay submitted when a later one fails: if the second of three breaks, the
  // first remains with the server, the second is cancelled and the third is never created.
  for (const Document& document : documents) {
    int job_id = 0;
    const ipp_status_t created = cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &job_id, kJobTitle, count, options);
    if (is_ipp_error(created) || job_id <= 0)
      return fail(err::code_error(err::label_print_rejected).caused_by(ErrorKind::Other, cupsLastErrorString()));
    OpenJob job(dest, job_id);
    const http_status_t started = cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, job_id, document.name.c_str(),
                                                        CUPS_FORMAT_PDF, 0, nullptr, 1);
    // The error value is built before `job` is destroyed, so the text read from CUPS is that of
    // the failed start and not of the cancel that follows.
    if (started != HTTP_STATUS_CONTINUE)
      return fail(err::code_error(err::label_print_rejected).caused_by(ErrorKind::Other, cupsLastErrorString()));
    const http_status_t written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, document.bytes.data(), document.bytes.size());
    // Runs even after a failed write, so that the request is ended and its response read before
    // the cancel uses the same connection. Both results are tested afterwards.
    const ipp_status_t finished = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info);
    if (written != HTTP_STATUS_CONTINUE || is_ipp_error(finished))
      return fail(err::code_error(err::label_print_failed).caused_by(ErrorKind::Other, cupsLastErrorString()));
    job.closed();
  }
  return {};
}

Status send_documents(const std::string& name, const std::vector<Document>& documents) {
  DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr));
  if (!dest) {
    print_error_line(fmt::format("[labels] drukarka „{}” niedostępna", name));
    return fail(err::code_error(err::label_printer_unavailable));
  }
  InfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
  if (!info) {
    print_error_line(fmt::format("[labels] drukarka „{}” niedostępna", name));
    return fail(err::code_error(err::label_printer_unavailable));
  }
  // The page is scaled to the printable area keeping its aspect ratio.
  cups_option_t* options = nullptr;
  int count = 0;
  // cupsAddOption may move the array and returns the new length, so pointer and count are carried
  // from call to call and freed together once the jobs are sent.
  count = cupsAddOption("print-scaling", "fit", count, &options);
  count = cupsAddOption("fit-to-page", "true", count, &options);
  auto sent = send_jobs(dest.get(), info.get(), documents, count, options);
  cupsFreeOptions(count, options);
  return sent;
}

Status print_documents(const std::optional<std::string>& printer, const std::vector<Document>& documents) {
  auto name = chosen_printer(printer);
  if (!name) return fail(std::move(name.error()));
  return send_documents(*name, documents);
}

}  // namespace

Status print_label_pdfs(const std::optional<std::string>& printer, const std::vector<fs::path>& files) {
  std::lock_guard guard(print_lock());
  if (files.empty()) return {};
  std::vector<Document> documents;
  // Every file is read and checked before a printer is even chosen, so one bad file in the list
  // means nothing is printed.
  for (const auto& file : files) {
    auto document = read_label(file);
    if (!document) return fail(std::move(document.error()));
    documents.push_back(std::move(*document));
  }
  return print_documents(printer, documents);
}

Status print_test_page(const std::optional<std::string>& printer) {
  std::lock_guard guard(print_lock());
  // An empty name becomes none here, so the page builder is told "no printer named" in one form
  // only; it does not receive the name of the default printer found later.
  std::optional<std::string> shown = printer && !printer->empty() ? printer : std::nullopt;
  return print_documents(shown, {Document{"strona-probna.pdf", build_test_page_pdf(shown)}});
}

Result<std::optional<std::string>> read_default_printer_name() {
  DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
  if (dest) return std::optional<std::string>(dest->name);
  // A null destination stands both for "no default" and for a failed query; the last status tells
  // them apart, and only statuses other than OK and not-found become an error.
  const ipp_status_t status = cupsLastError();
  if (status == IPP_STATUS_OK || status == IPP_STATUS_ERROR_NOT_FOUND) return std::optional<std::string>();
  return fail(cups_failure().context("odczyt drukarki domyślnej"));
}

Result<std::vector<std::string>> list_printers() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  // Entries with an instance are saved option sets of a queue under the same name, so only the
  // plain ones are listed. The names are copied because the array is freed right after.
  for (int i = 0; i < count; ++i)
    if (!dests[i].instance) names.emplace_back(dests[i].name);
  cupsFreeDests(count, dests);
  // Zero destinations is an error only if the last request failed; otherwise the list is just
  // empty.
  if (count == 0 && is_ipp_error(cupsLastError())) return fail(cups_failure().context("lista drukarek"));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace vestrano::labels
