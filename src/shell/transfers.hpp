#pragma once
// Files handed between the program and a page shown in an ordinary browser,
// where the program has no window of its own and so no file dialogs and no
// way to show a file: the page downloads what a command offers and uploads
// what the seller picks.
//
// The page never names a path. A command offers a file it chose and gets an
// address "/transfer/<token>" (32 random bytes, hexadecimal) to hand to the
// page; an upload is written under a name the program makes and is known to
// commands by its token only. Tokens live for a limited time; a file the
// table owns (an exported backup, an upload) is removed when its token
// expires or the table goes, except that a large one in a folder the next
// start empties is left to that start when the table goes (TransfersLeftAtEnd).
// The routes themselves (server.cpp) need the session cookie, the exact Host
// and, for the upload, the program's Origin.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app_error.hpp"
#include "core/disk_room.hpp"

namespace vestrano::shell {

// The folder under the local data where uploads from the page wait.
inline constexpr std::string_view kUploadFolderName = "transfers";
inline constexpr std::string_view transfer_route_prefix = "/transfer/";
inline constexpr std::string_view transfer_upload_path = "/transfer/upload";
// A file the page uploaded is named to commands as this prefix and the
// upload's token, never by a path.
inline constexpr std::string_view kUploadedFilePrefix = "upload:";
// An upload has no bound of its own: it takes whatever the program wrote for
// the page to download (a warehouse backup of gigabytes, a backup archive).
// It never takes the disk's reserve (disk::kDiskReserve), which the database
// and its log need: its declared length is claimed on the disk while it runs
// (disk::claim), so that two uploads at once, or an upload beside an export,
// never count the same free bytes twice; a body longer than the room is
// refused before it is read.
inline constexpr std::uint64_t kUploadDiskReserve = disk::kDiskReserve;
constexpr bool upload_fits_disk(std::uint64_t length, std::uint64_t free_bytes) {
  return free_bytes >= kUploadDiskReserve && length <= free_bytes - kUploadDiskReserve;
}
// The body is read in blocks of at most this size, set aside only once the
// body's bytes arrive and given back to the system when the upload ends. A
// body that brings nothing for kUploadIdleLimit ends the upload with an answer.
inline constexpr std::size_t kUploadReadBlock = std::size_t{1} << 20;
inline constexpr std::chrono::seconds kUploadIdleLimit{60};
// The answer to an upload whose body stopped coming.
inline constexpr std::string_view kUploadIdleText =
    "Plik przestał docierać do programu, więc jego przesyłanie przerwano. Wybierz go ponownie.";
// The answer to a path that the program's own dialog did not give.
inline constexpr std::string_view kNotChosenFileText =
    "Ten plik nie został wybrany w oknie wyboru plików programu. Wybierz go ponownie.";
// The answer to a path to write to that the program's own save dialog did
// not give.
inline constexpr std::string_view kNotSavedFileText =
    "Tego miejsca zapisu nie wskazano w oknie zapisu pliku programu. Wybierz je ponownie.";
// The answer to an upload that is gone (expired, or never finished).
inline constexpr std::string_view kUploadGoneText =
    "Przesłany plik wygasł albo nie dotarł w całości. Wybierz go ponownie.";

struct OfferedFile {
  std::filesystem::path path;
  // The name the browser saves it under (attachment) or shows (inline).
  std::string file_name;
  std::string content_type;
  // Saved by the browser (a download) rather than shown (a label PDF).
  bool attachment = true;
  // The file belongs to the table: removed when its token expires.
  bool owned = false;
};

// The transfer table goes with the program, and whatever it removes then
// holds the program's end: the system frees a file's blocks and cached pages
// in the time of whoever removes it, and then of the process's exit even when
// a thread of its own does it (seconds for an upload of gigabytes, past the
// stop's grace for the largest). So a file of at least `from_bytes` that lies
// in the upload folder (emptied by sweep_upload_folder) or directly in one of
// `folders`, which the next start empties as well, stays for that start;
// anything smaller (an uploaded private key) and anything elsewhere goes at
// once, as ever. 64 MiB goes in milliseconds.
inline constexpr std::uintmax_t kTransfersLeftAtEndFromBytes = std::uintmax_t{64} << 20;
struct TransfersLeftAtEnd {
  std::vector<std::filesystem::path> folders;
  std::uintmax_t from_bytes = kTransfersLeftAtEndFromBytes;
};

class Transfers {
 public:
  // How long a token lives; an upload's counts from its last byte, and an
  // upload still arriving never expires (its idle limit ends a stalled one).
  static constexpr std::chrono::minutes kLifetime{30};

  // `upload_folder`: where uploads are written (created owner-only on the
  // first upload). `lifetime`: how long a token lives (tests set it short).
  // `left_at_end`: what the table's end leaves to the next start.
  explicit Transfers(std::filesystem::path upload_folder,
                     std::chrono::steady_clock::duration lifetime = kLifetime, TransfersLeftAtEnd left_at_end = {});
  ~Transfers();
  Transfers(const Transfers&) = delete;
  Transfers& operator=(const Transfers&) = delete;

  // Offers a file to the page; answers its address "/transfer/<token>".
  Result<std::string> offer(OfferedFile file);
  // The offered file of a token taken from a request path; none for an
  // unknown or expired token.
  std::optional<OfferedFile> offered(std::string_view token);

  // A fresh, empty upload file (created exclusively, owner-only) and its
  // token; the caller writes the body into it and then calls
  // `finish_upload`, or `drop_upload` when the body broke off.
  Result<std::pair<std::string, std::filesystem::path>> begin_upload(std::string original_name);
  // The body is whole: the token lives from now. False when the upload is
  // gone meanwhile (the table closing), so that no dead token is answered.
  bool finish_upload(const std::string& token);
  void drop_upload(const std::string& token);
  // The file of a finished upload; none for an unknown, unfinished or
  // expired token.
  std::optional<std::filesystem::path> uploaded(std::string_view token);
  // Remembers the files the program's own open dialog gave the page in this
  // run: only these paths are taken back from the page (`named_file`).
  // Folders are never remembered; the oldest paths go beyond
  // kChosenPathLimit.
  void remember_chosen(const std::vector<std::string>& paths);
  static constexpr std::size_t kChosenPathLimit = 4096;
  // Remembers the file the program's own save dialog gave the page in this
  // run, under the same limit: only such a path is written to at the page's
  // word (`save_target`).
  void remember_saved(const std::string& path);

  // A file a command is given: a path the program's own dialog chose in this
  // run, or, where the program has no window, "upload:<token>" for a file the
  // page uploaded. Anything else names a file the seller never chose (a page
  // that names /etc/passwd or the database): refused.
  enum class NamedFileRefusal { UploadGone, NotChosen };
  Expected<std::filesystem::path, NamedFileRefusal> named_file(std::string_view name);
  // The name the seller knows a file named so by: an upload's original file
  // name (its last component), else the path's file name. For messages only.
  std::string seller_file_name(std::string_view name);
  // Removes the file the page uploaded under `name` ("upload:<token>") and
  // forgets the token: a command calls it once it has read the file, so
  // that what the seller uploaded (a private key) does not wait for the
  // token's expiry. A path the dialog chose, or any other name, is left.
  void release(std::string_view name);
  // The program has begun to stop: from now on a release or a dropped
  // upload keeps its file in the table, for the table's end to remove or
  // leave to the next start (TransfersLeftAtEnd), so that no removal of
  // gigabytes starts in the stop's time (an import stopped mid-way releases
  // its upload of the whole file).
  void program_ends() { ending_.store(true); }
  // A file a command writes to where the page names it: a path the program's
  // own save dialog gave in this run, none for anything else (a page that
  // names ~/.bashrc or the database). Where the program has no window the
  // page names none: the command offers a download instead. An open dialog's
  // answer is no place to write, nor a save dialog's a file to read.
  std::optional<std::filesystem::path> save_target(std::string_view name);

 private:
  struct Entry {
    OfferedFile file;
    std::chrono::steady_clock::time_point expires;
    bool upload = false;
    bool finished = true;
  };
  // The paths one kind of dialog gave; beyond kChosenPathLimit the oldest
  // are forgotten.
  struct GivenPaths {
    std::set<std::string, std::less<>> paths;
    std::deque<std::string> order;
    void add(const std::string& path);
  };
  // Takes the expired entries out, with mutex_ held; answers the files to
  // remove, which go once the mutex is let go (a removal of gigabytes takes
  // seconds, and another transfer never waits for it).
  [[nodiscard]] std::vector<std::filesystem::path> purge_expired();
  // Takes the entry of `token` out (an upload only, with `uploads_only`);
  // answers its file to remove when the table owns it.
  std::optional<std::filesystem::path> take_out(std::string_view token, bool uploads_only);
  static void remove_files(const std::vector<std::filesystem::path>& files);
  // Whether the table's end leaves `file` to the next start (TransfersLeftAtEnd).
  bool left_at_end(const std::filesystem::path& file) const;

  // Removes what expires at its expiry, also when no other transfer comes:
  // an upload the seller abandoned (a private key chosen, then cancelled)
  // does not outlive its token.
  void sweep(std::stop_token stop);

  std::filesystem::path upload_folder_;
  std::chrono::steady_clock::duration lifetime_;
  TransfersLeftAtEnd left_at_end_;
  std::atomic<bool> ending_{false};
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::uint64_t changes_ = 0;  // expiries set so far, for the sweeper's wake
  std::map<std::string, Entry, std::less<>> entries_;
  GivenPaths chosen_;  // by the open dialog
  GivenPaths saved_;   // by the save dialog
  std::jthread sweeper_;  // last: stopped and joined before the members it reads go
};

// Releases the uploads among the names a command was given when the command
// ends, whatever its outcome: the page uploads the files again for a retry.
class UploadsReleasedAtEnd {
 public:
  UploadsReleasedAtEnd(Transfers& transfers, std::vector<std::string> names)
      : transfers_(transfers), names_(std::move(names)) {}
  ~UploadsReleasedAtEnd() {
    for (const auto& name : names_) transfers_.release(name);
  }
  UploadsReleasedAtEnd(const UploadsReleasedAtEnd&) = delete;
  UploadsReleasedAtEnd& operator=(const UploadsReleasedAtEnd&) = delete;

 private:
  Transfers& transfers_;
  std::vector<std::string> names_;
};

// Removes what a killed run left in the upload folder (its "upload-*.part"
// files): meant for the start, before the server takes uploads. Gives how
// many files went; a folder that does not exist has none. A file that
// cannot be removed does not stop the others; the first such failure is the
// answer.
Result<std::size_t> sweep_upload_folder(const std::filesystem::path& upload_folder);
// The sweep in two steps, for a start that answers before the files of
// gigabytes go: the files a killed run left, listed (before the server takes
// uploads), then those and no others removed; `stop`, asked between two
// files, ends it early.
Result<std::vector<std::filesystem::path>> list_upload_folder(const std::filesystem::path& upload_folder);
Result<std::size_t> remove_upload_files(const std::vector<std::filesystem::path>& files,
                                        const std::function<bool()>& stop = {});

// Tests only: a step run before each file the table removes, as a removal of
// gigabytes takes seconds; none by default.
void set_transfer_removal_pause_for_testing(std::function<void()> pause);

// Whether `token` has the form the table hands out (64 lower-case hex digits).
bool is_transfer_token(std::string_view token);

}  // namespace vestrano::shell
