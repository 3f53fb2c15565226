/*
 * Builds and queries an error held as a list of layers, outermost first and root cause last.
 * Factories start the list with one layer, context() adds at the front and caused_by() at the
 * back, so a failure "b" given context "a" and cause "c" reads "a: b: c" in full_text(). The
 * lookups walk from the front, so the outermost match wins.
 */
#include "core/app_error.hpp"

#include <cstring>

namespace vestrano {

AppError AppError::message(std::string text) {
  AppError e;
  e.layers_.push_back({ErrorKind::Message, TextOrigin::Built, 0, std::move(text)});
  return e;
}

AppError AppError::fixed(std::string_view text) {
  AppError e;
  e.layers_.push_back({ErrorKind::Message, TextOrigin::Fixed, 0, std::string(text)});
  return e;
}

AppError AppError::failure(ErrorKind kind, std::string text, int code) {
  AppError e;
  e.layers_.push_back({kind, TextOrigin::Fixed, code, std::move(text)});
  return e;
}

AppError AppError::io_failure(std::string_view what, int error_number) {
  std::string text(what);
  text += ": ";
  text += std::strerror(error_number);
  return failure(ErrorKind::Io, std::move(text), error_number);
}

// Only generic and system values are kept as the code; one from another category becomes 0, as its
// number means something else there, and survives only in the text.
AppError AppError::io_failure(std::string_view what, const std::error_code& ec) {
  const bool system = ec.category() == std::generic_category() || ec.category() == std::system_category();
  std::string text(what);
  text += ": ";
  text += ec.message();
  return failure(ErrorKind::Io, std::move(text), system ? ec.value() : 0);
}

AppError& AppError::context(std::string text, TextOrigin origin) & {
  layers_.insert(layers_.begin(), ErrorLayer{ErrorKind::Context, origin, 0, std::move(text)});
  return *this;
}
// Inside the body the object is an lvalue, so this call picks the & overload and does not recurse.
AppError&& AppError::context(std::string text, TextOrigin origin) && {
  context(std::move(text), origin);
  return std::move(*this);
}

AppError& AppError::caused_by(ErrorKind kind, std::string text, int code) & {
  layers_.push_back({kind, TextOrigin::Fixed, code, std::move(text)});
  return *this;
}
AppError&& AppError::caused_by(ErrorKind kind, std::string text, int code) && {
  caused_by(kind, std::move(text), code);
  return std::move(*this);
}

const std::string& AppError::text() const {
  static const std::string empty;
  return layers_.empty() ? empty : layers_.front().text;
}

std::string AppError::full_text() const {
  std::string out;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (i > 0) out += ": ";
    out += layers_[i].text;
  }
  return out;
}

// Fixed text and layers of other kinds, such as Io, are skipped, so an error made only by
// failure() gives nullopt until Built context is added.
std::optional<std::string> AppError::message_text() const {
  for (const auto& layer : layers_) {
    bool text_layer = layer.kind == ErrorKind::Context || layer.kind == ErrorKind::Message;
    if (text_layer && layer.origin == TextOrigin::Built) return layer.text;
  }
  return std::nullopt;
}

// The first layer that isn't Context decides: Context over Message is true, but Io with a Message
// beneath it is false.
bool AppError::is_message() const {
  for (const auto& layer : layers_)
    if (layer.kind != ErrorKind::Context) return layer.kind == ErrorKind::Message;
  return false;
}

// The result points into layers_, so it must not outlive this error.
const ErrorLayer* AppError::find(ErrorKind kind) const {
  for (const auto& layer : layers_)
    if (layer.kind == kind) return &layer;
  return nullptr;
}

const ErrorLayer* AppError::find_sqlite(int primary_code) const {
  for (const auto& layer : layers_)
    if (layer.kind == ErrorKind::Sqlite && layer.code == primary_code) return &layer;
  return nullptr;
}

}  // namespace vestrano
