#pragma once
// The settings of this computer (app_settings) and of each owner
// (owner_settings): plain accessors over a connection the caller holds inside
// a database job. Each read is one query and each write one statement, so none
// opens a transaction. A key without a row has its default; no read writes a
// default back and no read repairs a bad value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace vestrano::db {
class Connection;
}

namespace vestrano::db::settings {

// The stored value of a computer setting, or none without a row.
Result<std::optional<std::string>> read_computer_setting(Connection& conn, std::string_view key);
Result<std::optional<std::string>> read_owner_setting(Connection& conn, std::int64_t owner, std::string_view key);
Status write_computer_setting(Connection& conn, std::string_view key, std::string_view value);
Status write_owner_setting(Connection& conn, std::int64_t owner, std::string_view key, std::string_view value);
Status remove_computer_setting(Connection& conn, std::string_view key);

// The number rule of the numeric settings: at most one leading "+", then one
// or more ASCII digits and nothing else, within 0..4294967295. The empty text
// is a failure, not the default.
Result<std::uint32_t> parse_setting_number(std::string_view text);

// `label_printer`: the chosen printer of this computer; none (no row or an
// empty value) means the system default printer.
Result<std::optional<std::string>> load_label_printer(Connection& conn);
// `name` must already be trimmed; none or the empty text removes the row.
Status save_label_printer(Connection& conn, std::optional<std::string_view> name);

// `error_reports_enabled`: not allowed exactly when the stored text is "0".
Result<bool> load_error_reports_enabled(Connection& conn, std::int64_t owner);
Status save_error_reports_enabled(Connection& conn, std::int64_t owner, bool enabled);

}  // namespace vestrano::db::settings
