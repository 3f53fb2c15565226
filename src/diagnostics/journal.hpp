#pragma once
// The diagnostics journal: one JSON object per line, one file per local
// calendar day ("YYYY-MM-DD.jsonl") in the journal directory.
//
// The journal is off until init_diagnostics_journal stores its directory;
// records written before that are dropped. Nothing here ever fails its caller.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/secret_mask.hpp"
#include "core/time.hpp"

namespace vestrano::diagnostics {

// A day file at or over this size takes no more records that day.
inline constexpr std::uintmax_t kDayFileCap = 104'857'600;
// Day files this old or older are deleted at start-up.
inline constexpr std::chrono::seconds kJournalRetention{7'776'000};
// Bytes of a request or response body that a record carries at most (the
// bound of every outside text in a record).
inline constexpr std::size_t kJournalBodyLimit = kJournalTextLimit;

// The program's version text written into every record.
std::string_view program_version();

// The engine behind the process-wide journal. Tests make their own with a
// clock of their choosing.
class Journal {
 public:
  using Clock = std::function<UtcTime()>;
  explicit Journal(Clock clock = now_utc);
  ~Journal();

  // Creates the directory, deletes day files 90 days old or older, then makes
  // the directory the journal's (the first directory stored stays).
  void init(const std::filesystem::path& directory);
  // Sets ts, kind and version in an object record and appends it to the day file.
  void write(std::string_view kind, nlohmann::json record);

  bool enabled() const { return directory_.load(std::memory_order_acquire) != nullptr; }
  // The day file for the given instant (its local date); empty while off.
  std::filesystem::path day_file(UtcTime at) const;

 private:
  Clock clock_;
  std::atomic<const std::filesystem::path*> directory_{nullptr};
  std::mutex lock_;
  // The text of the record being written, its room kept for the next one
  // (under lock_): a failed answer's records carry 64 KiB texts, and a buffer
  // made anew for each was memory the system mapped in again every time.
  std::string line_;
};

// The process-wide journal.
Journal& process_journal();

// Called once by the set-up step with the local-data directory joined with "logs";
// from then on report_error_line (core/error_report.hpp) also writes its record here.
void init_diagnostics_journal(const std::filesystem::path& directory);

// Writes one record of the given kind. Callable from any thread at any time.
void write_diagnostics_record(std::string_view kind, nlohmann::json record);

// The journal text of a body: the first 65,536 bytes, masked, with a marker
// when cut (also when the masking made them longer than 65,536 bytes); a
// marker only when the body is not text. `dropped`: bytes that came after
// `body` and were not kept, counted in the whole size.
nlohmann::json cut_body_for_journal(std::string_view body, std::size_t dropped = 0);

// A record of kind "operation" with area, message and a copy of the data
// whose texts are bounded and masked like every free text of a record
// (what some callers call record_operation_diagnostics).
void record_operation_event(std::string_view area, std::string_view message, const nlohmann::json& data);

}  // namespace vestrano::diagnostics
