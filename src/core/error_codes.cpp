#include "core/error_codes.hpp"

#include <algorithm>
#include <cerrno>

#include <nlohmann/json.hpp>

namespace vestrano::err {

bool is_known_code(std::string_view text) {
  return std::find(all_codes.begin(), all_codes.end(), text) != all_codes.end();
}

bool is_coded_failure(std::string_view text) { return is_known_code(text.substr(0, text.find(':'))); }

bool looks_like_code(std::string_view text) {
  if (!text.starts_with("err_") || text.size() == 4) return false;
  return std::all_of(text.begin() + 4, text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

AppError code_error(std::string_view code) { return AppError::message(std::string(code)); }

std::string format_code_with_detail(std::string_view code, const nlohmann::json& detail) {
  std::string out(code);
  out += ':';
  out += detail.dump();
  return out;
}

AppError code_with_detail_error(std::string_view code, const nlohmann::json& detail) {
  return AppError::message(format_code_with_detail(code, detail));
}

bool is_db_timeout(const AppError& error) {
  constexpr int kSqliteBusy = 5;
  for (const auto& layer : error.layers()) {
    if (layer.kind == ErrorKind::PoolTimeout) return true;
    if (layer.kind == ErrorKind::Sqlite && layer.code == kSqliteBusy) return true;
  }
  return false;
}

bool is_unanswered_write(const AppError& error) {
  return std::any_of(error.layers().begin(), error.layers().end(),
                     [](const ErrorLayer& layer) { return layer.text == server_no_answer; });
}

bool is_db_lock_wait(const AppError& error) {
  constexpr int kSqliteBusy = 5;
  for (const auto& layer : error.layers())
    if (layer.kind == ErrorKind::Sqlite && layer.code == kSqliteBusy) return true;
  return false;
}

bool is_warehouse_import_running(const AppError& error) {
  constexpr int kSqliteConstraint = 19;
  for (const auto& layer : error.layers())
    if (layer.kind == ErrorKind::Sqlite && layer.code == kSqliteConstraint && layer.text == warehouse_import_running)
      return true;
  return false;
}

bool is_disk_full(const AppError& error) {
  constexpr int kSqliteFull = 13;
  for (const auto& layer : error.layers()) {
    if (layer.kind == ErrorKind::Sqlite && layer.code == kSqliteFull) return true;
    if (layer.kind == ErrorKind::Io && (layer.code == ENOSPC || layer.code == EDQUOT)) return true;
  }
  return false;
}

}  // namespace vestrano::err
