#include "telemetry/scrub.hpp"

#include <nlohmann/json.hpp>

#include "core/secret_mask.hpp"
#include "core/text_patterns.hpp"
#include "core/utf8_check.hpp"

namespace vestrano::telemetry {
namespace {

struct ReportPatterns {
  ReplacePattern jwt{"eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+", {}, rewrite_with({{-1, kRedacted}})};
  ReplacePattern email{"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}", {}, rewrite_with({{-1, kRedacted}})};
  // (?:\+48[ -]?)?\b\d{3}[ -]?\d{3}[ -]?\d{3}\b: "+48" directly before a digit
  // leaves no word boundary, so the prefix needs its separator.
  ReplacePattern polish_phone{
      "(?:(\\+48[ -]{D}{3}[ -]?{D}{3}[ -]?{D}{3})|{LEAD}({D}{3}[ -]?{D}{3}[ -]?{D}{3})){TRAIL}", {1, 2},
      rewrite_with({{-1, kRedacted}})};
};

const ReportPatterns& patterns() {
  static const ReportPatterns compiled;
  return compiled;
}

// The journal's own masking, with the reports' marker: a report leaves the
// machine, so it carries nothing the journal would keep back (Basic
// credentials, XML secrets, the journal's longer list of key words).
const SecretMask& journal_mask() {
  static const SecretMask mask(kRedacted);
  return mask;
}

// The journal's masking comes first: it reads the text's structure, and a
// pass that changed a text first could hide from it what it reads.
std::string report_passes(std::string_view text) {
  const auto& p = patterns();
  std::string out = journal_mask().apply(text);
  out = p.jwt.replace_all(out);
  out = p.email.replace_all(out);
  return p.polish_phone.replace_all(out);
}

void scrub_optional(std::optional<std::string>& text) {
  if (text) *text = scrub_text(*text);
}

}  // namespace

std::string scrub_text(std::string_view text) {
  return masked_head(utf8_head(text, kJournalTextLimit), text.size(), kJournalTextLimit,
                     [](std::string_view head) { return report_passes(replace_invalid_utf8(head)); });
}

void scrub_value(nlohmann::json& value) {
  if (value.is_string()) {
    value = scrub_text(value.get_ref<const std::string&>());
  } else if (value.is_array() || value.is_object()) {
    for (auto& item : value) scrub_value(item);
  }
}

ReportEvent scrub_report_event(ReportEvent event) {
  event.server_name.reset();
  if (event.user) {
    ReportUser only_id;
    only_id.id = std::move(event.user->id);
    event.user = std::move(only_id);
  }
  scrub_optional(event.message);
  if (event.logentry) {
    event.logentry->message = scrub_text(event.logentry->message);
    for (auto& param : event.logentry->params) scrub_value(param);
  }
  for (auto& ex : event.exceptions) scrub_optional(ex.value);
  for (auto& crumb : event.breadcrumbs) {
    scrub_optional(crumb.message);
    for (auto& item : crumb.data) scrub_value(item);
  }
  for (auto& item : event.extra) scrub_value(item);
  for (auto& [name, value] : event.tags) value = scrub_text(value);
  // The grouping key repeats the message's first line (and the page sets its
  // own): it leaves the machine like the message does.
  for (auto& entry : event.fingerprint) entry = scrub_text(entry);
  if (event.request) {
    scrub_optional(event.request->url);
    event.request->data = nullptr;
    event.request->query_string.reset();
    event.request->cookies.reset();
    event.request->headers.clear();
    event.request->env.clear();
  }
  return event;
}

}  // namespace vestrano::telemetry
