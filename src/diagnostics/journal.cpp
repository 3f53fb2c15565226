#include "diagnostics/journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "core/error_line.hpp"
#include "core/json/dump_text.hpp"
#include "core/utf8_check.hpp"
#include "diagnostics/records.hpp"
#include "diagnostics/secrets.hpp"
#include "telemetry/error_output.hpp"

namespace vestrano::diagnostics {
namespace {

namespace fs = std::filesystem;
using telemetry::print_error_line;

// The most room the journal keeps for its next record: a few of the bound's
// texts and the record around them.
constexpr std::size_t kKeptLineRoom = std::size_t{1} << 20;

std::string errno_text(int code) { return std::system_category().message(code); }

// Deletes "*.jsonl" entries whose last change lies the retention period or
// more before `now`. Unreadable entries, future times and failed deletions are
// passed over.
void apply_retention(const fs::path& directory, UtcTime now) {
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    if (path.extension() != ".jsonl") continue;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    auto modified = std::chrono::sys_seconds(std::chrono::seconds(info.st_mtim.tv_sec)) +
                    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    if (modified > now) continue;
    if (now - modified >= kJournalRetention) {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  }
}

bool append_all(const fs::path& file, const std::string& data, std::string& error) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = errno_text(errno);
    return false;
  }
  std::size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno_text(errno);
      ::close(fd);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    error = errno_text(errno);
    return false;
  }
  return true;
}

}  // namespace

std::string_view program_version() { return VESTRANO_VERSION; }

Journal::Journal(Clock clock) : clock_(std::move(clock)) {}

Journal::~Journal() { delete directory_.load(); }

void Journal::init(const fs::path& directory) {
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec || !fs::is_directory(directory, ec)) {
    print_error_line(fmt::format("[diagnostics] katalog {}: {}", directory.string(),
                                 ec ? ec.message() : errno_text(ENOTDIR)));
    return;
  }
  apply_retention(directory, clock_());
  auto* stored = new fs::path(directory);
  const fs::path* expected = nullptr;
  if (!directory_.compare_exchange_strong(expected, stored, std::memory_order_acq_rel)) delete stored;
}

fs::path Journal::day_file(UtcTime at) const {
  const fs::path* directory = directory_.load(std::memory_order_acquire);
  if (!directory) return {};
  return *directory / (local_date(at) + ".jsonl");
}

void Journal::write(std::string_view kind, nlohmann::json record) {
  UtcTime now = clock_();
  if (record.is_object()) {
    record["ts"] = format_local_rfc3339(now);
    record["kind"] = kind;
    record["version"] = program_version();
  }
  fs::path file = day_file(now);
  if (file.empty()) return;

  std::lock_guard guard(lock_);
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (!ec && size >= kDayFileCap) return;

  // nlohmann's own text, with the runs of plain bytes of a record's long
  // texts copied whole rather than escaped one at a time.
  line_.clear();
  json::append_dump_text(line_, record);
  line_.push_back('\n');
  std::string error;
  const bool written = append_all(file, line_, error);
  // The room of an unusually long record goes back at once.
  if (line_.capacity() > kKeptLineRoom) std::string().swap(line_);
  if (!written) print_error_line(fmt::format("[diagnostics] zapis {}: {}", file.string(), error));
}

Journal& process_journal() {
  static Journal journal;
  return journal;
}

void init_diagnostics_journal(const fs::path& directory) {
  process_journal().init(directory);
  // The core reporter's lines get their "error" records from here on; a
  // line of the program's own constants keeps its words (it holds no secret),
  // bounded like any text of a record.
  install_error_journal(record_error_detail, record_masked_error_detail);
  install_fixed_error_journal([](std::string_view context, std::string_view detail) {
    auto as_written = [](std::string_view head) { return std::string(head); };
    write_diagnostics_record(
        "error", {{"context", journal_text(context)},
                  {"detail", masked_head(utf8_head(detail, kJournalTextLimit), detail.size(), kJournalTextLimit,
                                         as_written)}});
  });
}

void write_diagnostics_record(std::string_view kind, nlohmann::json record) {
  process_journal().write(kind, std::move(record));
}

nlohmann::json cut_body_for_journal(std::string_view body, std::size_t dropped) {
  const std::size_t total = body.size() + dropped;
  std::string_view head = body.substr(0, std::min(total, kJournalBodyLimit));
  Utf8Check check = check_utf8(head);
  if (check.valid) return masked_head(head, total, kJournalBodyLimit, mask_secrets);
  if (total > kJournalBodyLimit && check.cut_at_end)
    return masked_head(head.substr(0, check.valid_up_to), total, kJournalBodyLimit, mask_secrets);
  return fmt::format("<{} B binarnie>", total);
}

namespace {

// Every text of a value, however deep, bounded and masked; keys, numbers and
// the shape stay.
nlohmann::json journal_value(const nlohmann::json& value) {
  if (value.is_string()) return journal_text(value.get_ref<const std::string&>());
  if (!value.is_array() && !value.is_object()) return value;
  nlohmann::json out = value;
  for (auto& item : out) item = journal_value(item);
  return out;
}

}  // namespace

void record_operation_event(std::string_view area, std::string_view message, const nlohmann::json& data) {
  write_diagnostics_record("operation",
                           {{"area", journal_text(area)}, {"message", journal_text(message)}, {"data", journal_value(data)}});
}

}  // namespace vestrano::diagnostics
