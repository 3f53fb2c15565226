#pragma once
// The shell's plug-ins that the native side and the front end share: file
// dialogs, the opener of URLs and folders, and process exit and restart.
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct OpenDialogOptions {
  std::string title;
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
};

struct SaveDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
};

// File dialogs. Both calls block until the user has chosen; call them from a
// blocking-pool thread, never from an I/O thread. None means cancelled.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual Result<std::optional<std::vector<std::string>>> pick(const OpenDialogOptions& options) = 0;
  virtual Result<std::optional<std::string>> save(const SaveDialogOptions& options) = 0;
  // False where no dialog can be shown (no window): files then travel
  // through the page (transfers.hpp).
  virtual bool available() const { return true; }
};

// Dialogs for tests: answers queued by the test, in order; with nothing
// queued the dialog counts as cancelled.
class FakeDialogs final : public Dialogs {
 public:
  void queue_pick(std::optional<std::vector<std::string>> answer);
  void queue_save(std::optional<std::string> answer);
  Result<std::optional<std::vector<std::string>>> pick(const OpenDialogOptions& options) override;
  Result<std::optional<std::string>> save(const SaveDialogOptions& options) override;
  // The titles of the dialogs shown so far.
  std::vector<std::string> titles() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<std::vector<std::string>>> picks_;
  std::deque<std::optional<std::string>> saves_;
  std::vector<std::string> titles_;
};

// Dialogs where none can be shown (no display): every call fails.
class NoDisplayDialogs final : public Dialogs {
 public:
  Result<std::optional<std::vector<std::string>>> pick(const OpenDialogOptions& options) override;
  Result<std::optional<std::string>> save(const SaveDialogOptions& options) override;
  bool available() const override { return false; }
};

// Starts a program with an argument vector (never through a shell); a program
// that cannot be started or that reports failure is the failure. Tests
// replace it to see what would have been started.
using Launcher = std::function<Status(const std::vector<std::string>& argv)>;

// Starts `argv[0]` (searched on PATH when it has no "/") in a process group
// of its own and answers its process id. The child gets only the standard
// three descriptors, the default signal handling and the umask the program
// was started with; a program that cannot be started is the failure.
Result<int> spawn_process(const std::vector<std::string>& argv);

// How long the default launcher waits for a program's exit status.
inline constexpr std::chrono::milliseconds kLauncherPatience{3000};

// The default launcher: spawn_process, then the program's exit status for up
// to `patience`. A status other than 0 (xdg-open answers 3 where no handler
// can run, as on a machine without a display) is the failure, named by the
// status. A program still running then has started its handler and counts as
// success; a thread of its own reaps it when it ends. Blocks: never call it on
// an I/O thread.
Status launch_and_check_within(const std::vector<std::string>& argv, std::chrono::milliseconds patience);
inline Status launch_and_check(const std::vector<std::string>& argv) {
  return launch_and_check_within(argv, kLauncherPatience);
}

// Waits for the child `pid` on a thread of its own, so that it leaves no zombie.
void reap_when_done(int pid);

// Makes every file and folder the program creates from now on owner-only
// (umask 077); children started by spawn_process keep the user's umask.
void make_new_files_private();

// Opens addresses and places with the system's handler (xdg-open).
class Opener {
 public:
  explicit Opener(Launcher launcher = launch_and_check) : launcher_(std::move(launcher)) {}

  // Opens a URL. Only "mailto:", "tel:", "http://" and "https://" addresses
  // are opened; anything else fails and nothing is started.
  Status open_url(std::string_view url) const;
  // Opens a local file or folder with its default handler.
  Status open_path(const std::filesystem::path& path) const;
  // Shows the folder that holds `path`.
  Status reveal_item_in_dir(const std::filesystem::path& path) const;
  // Shows the files selected in the file manager, through the desktop's
  // org.freedesktop.FileManager1.ShowItems (asked with gdbus); where no file
  // manager answers it, shows the folder of the first.
  Status reveal_items(const std::vector<std::filesystem::path>& paths) const;

 private:
  Launcher launcher_;
};

// The gdbus call of FileManager1.ShowItems for `paths` (absolute): each as a
// file: URI with every byte but the unreserved ones and "/" percent-encoded,
// so that nothing of a name reaches the call's GVariant text unquoted.
std::vector<std::string> show_items_command(const std::vector<std::filesystem::path>& paths);

// Whether the opener may open `url` (the scope of the opener plug-in).
bool url_in_opener_scope(std::string_view url);

// Process exit and restart. The program installs the real actions at start;
// before that, both calls fail.
class ProcessControl {
 public:
  using ExitAction = std::function<void(int code)>;
  using RestartAction = std::function<Status()>;
  void install(ExitAction exit, RestartAction restart);
  Status exit(int code) const;
  Status restart() const;

  // A page that restarts the program keeps its tab: it asks for a launch code
  // of the next run first, which the restart hands to the new image and the
  // page opens once the program answers again. The code is the usual
  // one-time launch code (single use, short-lived), never a session; a newer
  // request replaces an older one.
  std::string prepare_handover();
  // The code prepared for the restart, taken once.
  std::optional<std::string> take_handover();

 private:
  mutable std::mutex mutex_;
  ExitAction exit_;
  RestartAction restart_;
  std::optional<std::string> handover_;
};

// The native window, as far as the front end may drive it.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual Status set_fullscreen(bool on) = 0;
};

// The running program's file, read once at start (an update may replace the
// file later; /proc/self/exe then names the old, deleted one).
Result<std::filesystem::path> running_program_file();

// Restarts the program: closes every descriptor above stderr on exec, then
// replaces the process image with `program` (the file found at start, which
// an installed update has replaced) and the same arguments. Returns only on
// failure.
// The environment variable that carries a handed-over launch code to the
// restarted image (see ProcessControl::prepare_handover).
inline constexpr const char* kLaunchHandoverVariable = "VESTRANO_LAUNCH_HANDOVER";
// `handover`, when given, reaches the new image in kLaunchHandoverVariable.
Status reexec_self(const std::filesystem::path& program, const std::vector<std::string>& argv,
                   std::optional<std::string> handover = std::nullopt);

}  // namespace vestrano::shell
