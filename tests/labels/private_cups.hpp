#pragma once
// The private print server of the label printing tests (private_cups.sh,
// started by the CTest fixture "labels_cups"): VESTRANO_TEST_CUPS_DIR names its
// folder. Its queues: "Etykiety" (accepting) and "Odrzucona" (rejecting jobs);
// it has no default destination. A missing server is a failure, never a skip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "env_override.hpp"
#include "event_wait.hpp"

namespace vestrano::testing {

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PrivateCups {
 public:
  // Points CUPS at the private server; no user default printer (a fresh HOME,
  // no PRINTER or LPDEST).
  PrivateCups()
      : dir_(folder()),
        server_("CUPS_SERVER", server_of(dir_)),
        home_("HOME", (dir_ / "home").string()),
        printer_("PRINTER", std::nullopt),
        lpdest_("LPDEST", std::nullopt) {
    std::filesystem::create_directories(dir_ / "home");
  }

  // The first document the virtual printer received that contains `marker`,
  // waiting up to kEventWait for the job to pass through the server.
  std::optional<std::string> wait_printed(const std::string& marker) const {
    const auto printed = printed_dir();
    const auto deadline = std::chrono::steady_clock::now() + kEventWait;
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(printed, ec)) {
        auto bytes = read_whole_file(entry.path());
        if (bytes.find(marker) != std::string::npos) return bytes;
      }
      // The job passes through two outside processes; nothing to wait on but
      // the file itself.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }

  const std::filesystem::path& dir() const { return dir_; }
  // Where the virtual printer keeps what it received, one file per job named
  // "<job number>-<title>.pdf".
  std::filesystem::path printed_dir() const { return trimmed(read_whole_file(dir_ / "printer_dir")); }

 private:
  static std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
  static std::filesystem::path folder() {
    const char* dir = std::getenv("VESTRANO_TEST_CUPS_DIR");
    if (!dir) ADD_FAILURE() << "VESTRANO_TEST_CUPS_DIR is not set (run through ctest: fixture labels_cups)";
    return dir ? dir : "/nonexistent";
  }
  static std::string server_of(const std::filesystem::path& dir) {
    auto server = trimmed(read_whole_file(dir / "server"));
    if (server.empty()) ADD_FAILURE() << "the private print server did not start (" << dir / "server" << ")";
    return server.empty() ? "127.0.0.1:9" : server;
  }

  std::filesystem::path dir_;
  EnvOverride server_, home_, printer_, lpdest_;
};

// A small PDF that carries `marker` in a comment.
inline std::string marked_pdf(const std::string& marker) {
  return "%PDF-1.4\n% " + marker + "\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

}  // namespace vestrano::testing
