// The native window through the window module, loaded on first need from the
// program's own directory. Without a display, or without the module, there
// is no window and the file dialogs fail.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/error_report.hpp"
#include "shell/window.hpp"
#include "shell/window_module.h"

namespace vestrano::shell {
namespace {

const VestranoWindowApi* load_module() {
  // The lambda runs once, on the first call, and its result is kept for the rest of the process: a
  // failed load is remembered as null and not tried again. Threads that call meanwhile wait for
  // that first run to end.
  static const VestranoWindowApi* api = [] () -> const VestranoWindowApi* {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return nullptr;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return nullptr;
    auto path = self.parent_path() / VESTRANO_WINDOW_MODULE;
    // RTLD_NOW resolves the module's functions here, so a missing symbol shows as a failed load
    // and not in the middle of a later call. The handle stays open, because the table's functions
    // are the module's code.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      print_error_line(std::string("[shell] moduł okna: ") + ::dlerror());
      return nullptr;
    }
    auto entry = reinterpret_cast<const VestranoWindowApi* (*)()>(::dlsym(handle, "vestrano_window_api"));
    const VestranoWindowApi* loaded = entry ? entry() : nullptr;
    // The version is compared before init is called: with another version the fields after it may
    // lie elsewhere, so none of them may be used.
    if (!loaded || loaded->version != 1 || !loaded->init()) return nullptr;
    return loaded;
  }();
  return api;
}

// The module calls this with the Opener it got as open_url_context. The address is copied before
// the thread starts, as the module's text need not outlive the call; the Opener is held by bare
// pointer and has to outlive the detached thread.
void open_with_opener(void* context, const char* url) {
  // The opener waits for its program's answer; the window's thread does not.
  std::thread([opener = static_cast<const Opener*>(context), address = std::string(url)] {
    if (auto opened = opener->open_url(address); !opened) {
      print_error_line("[shell] otwieranie adresu: " + opened.error().text());
    }
  }).detach();
}

class ModuleWindowControl final : public WindowControl {
 public:
  Status set_fullscreen(bool on) override {
    // The pointer is used without a null test because run_main_loop makes this object only after
    // the module has loaded.
    if (load_module()->set_fullscreen(on ? 1 : 0) != 0) {
      return fail(AppError::failure(ErrorKind::Shell, "no native window"));
    }
    return {};
  }
};

class ModuleDialogs final : public Dialogs {
 public:
  Result<std::optional<std::vector<std::string>>> pick(const OpenDialogOptions& options) override {
    return run(options.title, options.multiple, options.directory, false, options.filters, options.default_path);
  }

  Result<std::optional<std::string>> save(const SaveDialogOptions& options) override {
    auto chosen = run(options.title, false, false, true, options.filters, options.default_path);
    if (!chosen) return fail(std::move(chosen.error()));
    // A cancelled dialog and an empty list of paths both become an empty optional, so front() is
    // reached only with a path there.
    if (!*chosen || (*chosen)->empty()) return std::optional<std::string>();
    return std::optional<std::string>((*chosen)->front());
  }

 private:
  static Result<std::optional<std::vector<std::string>>> run(const std::string& title, bool multiple, bool directory,
                                                             bool save, const std::vector<FileFilter>& filters,
                                                             const std::optional<std::string>& default_path) {
    std::vector<std::vector<const char*>> extension_lists;
    std::vector<VestranoWindowFilter> c_filters;
    extension_lists.reserve(filters.size());
    for (const auto& f : filters) {
      auto& list = extension_lists.emplace_back();
      for (const auto& e : f.extensions) list.push_back(e.c_str());
      // Pointer and count are taken once the list is full, as push_back may move its storage. The
      // C structs own nothing: they point into the options' strings and these vectors, which last
      // until dialog returns.
      c_filters.push_back({f.name.c_str(), list.data(), static_cast<int>(list.size())});
    }
    VestranoDialogRequest request{title.c_str(), multiple, directory, save, c_filters.data(),
                                  static_cast<int>(c_filters.size()), default_path ? default_path->c_str() : nullptr};
    std::vector<std::string> paths;
    // A lambda without captures converts to the plain C callback, and the target vector travels as
    // the context pointer. Each path is copied into it, so the module may free its text
    // afterwards.
    int rc = load_module()->dialog(
        &request, [](void* ctx, const char* p) { static_cast<std::vector<std::string>*>(ctx)->emplace_back(p); },
        &paths);
    if (rc < 0) return fail(AppError::failure(ErrorKind::Dialog, "file dialogs need a display"));
    if (rc == 0) return std::optional<std::vector<std::string>>();
    return std::optional<std::vector<std::string>>(std::move(paths));
  }
};

}  // namespace

bool display_available() { return load_module() != nullptr; }

void run_main_loop(const WindowOptions* window, const std::function<void(std::shared_ptr<WindowControl>)>& on_ready) {
  const auto* api = load_module();
  if (!api) return;
  if (!window) {
    api->run(nullptr);
    return;
  }
  // The options hold bare pointers for as long as the loop runs, so the converted path needs a
  // named string; a temporary's c_str() would dangle.
  const std::string web_data = window->web_data_dir.string();
  VestranoWindowOptions options{window->config.title.c_str(),
                                window->config.width,
                                window->config.height,
                                window->config.resizable,
                                window->config.decorations,
                                window->start_url.c_str(),
                                window->origin.c_str(),
                                web_data.c_str(),
                                open_with_opener,
                                const_cast<Opener*>(window->opener)};
  // Handed over before run, which does not return until the window is closed.
  if (on_ready) on_ready(std::make_shared<ModuleWindowControl>());
  api->run(&options);
}

void quit_main_loop() {
  if (const auto* api = load_module()) api->quit();
}

void present_window(const std::string& url) {
  if (const auto* api = load_module()) api->present(url.c_str());
}

std::shared_ptr<Dialogs> make_native_dialogs() {
  if (!display_available()) return std::make_shared<NoDisplayDialogs>();
  return std::make_shared<ModuleDialogs>();
}

}  // namespace vestrano::shell
