#pragma once
// The general error value of the program: a chain of layers, outermost first.
//
// A chain holds zero or more context layers added by callers on the way up,
// then its head (a message or a typed failure of a library or platform), then
// the head's own causes. Three views are read from it: text (outermost layer),
// full text (all layers joined by ": ") and message (outermost built text).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/expected.hpp"

namespace vestrano {

// What a layer of the chain is.
enum class ErrorKind : std::uint8_t {
  Context,      // text added by a caller
  Message,      // a message head
  Sqlite,       // an SQLite failure; `code` holds the primary result code
  PoolTimeout,  // no pooled connection in time
  Json,         // a JSON reading or writing failure
  Io,           // an input/output failure
  Shell,        // the desktop shell (path resolver and the like)
  Dialog,       // the file dialog
  Opener,       // opening a URL, file or folder with the system
  Join,         // a background job stopped unexpectedly or was cancelled
  Platform,     // a platform client's error
  Http,         // an HTTP transport failure
  Crypto,       // a cryptographic failure
  Other,
};

// Whether a text layer is a constant of the program or composed at run time.
enum class TextOrigin : std::uint8_t { Fixed, Built };

struct ErrorLayer {
  ErrorKind kind = ErrorKind::Message;
  TextOrigin origin = TextOrigin::Built;
  int code = 0;  // SQLite primary result code, HTTP status, errno ...
  std::string text;
};

class AppError {
 public:
  AppError() = default;

  // A message error with a built text.
  static AppError message(std::string text);
  // A message error whose text is a constant of the program.
  static AppError fixed(std::string_view text);
  // A typed failure of a library or platform.
  static AppError failure(ErrorKind kind, std::string text, int code = 0);
  static AppError sqlite(int primary_code, std::string text) {
    return failure(ErrorKind::Sqlite, std::move(text), primary_code & 0xff);
  }
  static AppError io(std::string text) { return failure(ErrorKind::Io, std::move(text)); }
  // An input/output failure of `what` (a file or folder): "<what>: <the
  // system's text>", keeping the system's error number as the code, so that
  // a full disk is told from other failures (err::is_disk_full).
  static AppError io_failure(std::string_view what, int error_number);
  // The same from a std::error_code; a code of another category keeps no number.
  static AppError io_failure(std::string_view what, const std::error_code& ec);
  static AppError json(std::string text) { return failure(ErrorKind::Json, std::move(text)); }

  // Adds a context layer on the outside. A plain tag ("orders/save", a step
  // name) is a fixed, internal layer; only a layer passed as
  // TextOrigin::Built counts as a message, and a database job hands a built
  // message to the front end (db::map_db_task_error), so say Built only for
  // a text meant for the seller.
  AppError& context(std::string text, TextOrigin origin = TextOrigin::Fixed) &;
  AppError&& context(std::string text, TextOrigin origin = TextOrigin::Fixed) &&;
  // Adds a cause beneath the innermost layer.
  AppError& caused_by(ErrorKind kind, std::string text, int code = 0) &;
  AppError&& caused_by(ErrorKind kind, std::string text, int code = 0) &&;

  // The outermost layer's text.
  const std::string& text() const;
  // Every layer's text joined by ": ", outermost first.
  std::string full_text() const;
  // The outermost built text (message head or built context), if any.
  std::optional<std::string> message_text() const;

  bool is_message() const;  // the head is a message
  // The first layer of the given kind, outermost first.
  const ErrorLayer* find(ErrorKind kind) const;
  const ErrorLayer* find_sqlite(int primary_code) const;

  const std::vector<ErrorLayer>& layers() const { return layers_; }

  friend bool operator==(const AppError&, const AppError&) = default;

 private:
  std::vector<ErrorLayer> layers_;
};

// Both are [[nodiscard]] (core/expected.hpp): a failure is handled, passed
// on, or dropped on purpose with `(void)` and a comment.
template <class T>
using Result = Expected<T, AppError>;
using Status = Expected<void, AppError>;

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected(std::move(e)); }
inline std::unexpected<AppError> fail_message(std::string text) {
  return std::unexpected(AppError::message(std::move(text)));
}

}  // namespace vestrano
