/*
 * Collects error-report envelopes posted to a loopback server and lets tests read them or wait for
 * them. Impl::answer splits each request body with parse_envelope, stores the result under the
 * lock, replies with the configured status and headers, and wakes the waiting tests. wait_until
 * checks its condition on the stored list, and wait_for_items builds on it.
 */
#include "fakes/report_service.hpp"

#include <fmt/format.h>

#include "fakes/loopback_server.hpp"

namespace vestrano::fakes {

// Reads one header line, then pairs of an item header line and a payload. Broken input doesn't
// discard the result: raw and the items read before the fault are kept, and well_formed is false.
ReceivedEnvelope parse_envelope(std::string_view text) {
  ReceivedEnvelope out;
  out.raw = std::string(text);
  std::size_t at = 0;
  bool ok = true;
  auto next_line = [&](std::string_view& line) {
    if (at >= text.size()) return false;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(at, end - at);
    at = end < text.size() ? end + 1 : end;
    return true;
  };
  std::string_view line;
  if (!next_line(line)) return out;
  // With false as the last argument, bad JSON gives a discarded value instead of an exception, and
  // the object check catches it.
  out.header = nlohmann::json::parse(line, nullptr, false);
  ok = out.header.is_object();
  while (ok && at < text.size()) {
    if (!next_line(line)) break;
    ReceivedEnvelope::Item item;
    item.header = nlohmann::json::parse(line, nullptr, false);
    if (!item.header.is_object() || !item.header.contains("type")) {
      ok = false;
      break;
    }
    if (auto length = item.header.find("length"); length != item.header.end()) {
      auto size = length->get<std::size_t>();
      if (at + size > text.size()) {
        ok = false;
        break;
      }
      // With a length the payload is taken by size and may contain newlines.
      item.payload = std::string(text.substr(at, size));
      at += size;
      // The newline after the last payload may be missing; between items it is required.
      if (at < text.size()) {
        if (text[at] != '\n') ok = false;
        ++at;
      }
    } else {
      next_line(line);
      item.payload = std::string(line);
    }
    out.items.push_back(std::move(item));
  }
  // A header without items is not well formed.
  out.well_formed = ok && !out.items.empty();
  return out;
}

struct FakeReportService::Impl {
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::vector<ReceivedEnvelope> received;
  int status = 200;
  std::map<std::string, std::string> headers;
  std::unique_ptr<LoopbackServer> server;

  FakeResponse answer(const FakeRequest& request) {
    ReceivedEnvelope envelope = parse_envelope(request.body);
    envelope.method = request.method;
    envelope.target = request.target;
    envelope.auth = request.header("X-Sentry-Auth");
    envelope.content_type = request.header("Content-Type");
    FakeResponse response = FakeResponse::json(200, "{}");
    {
      std::lock_guard guard(lock);
      received.push_back(std::move(envelope));
      response.status = status;
      for (const auto& [name, value] : headers) response.headers.emplace_back(name, value);
    }
    // Notified after the lock is released, so a woken waiter can take it at once.
    changed.notify_all();
    return response;
  }
};

FakeReportService::FakeReportService() : impl_(std::make_unique<Impl>()) {
  // Created once impl_ is set, because the handler goes through it.
  impl_->server = std::make_unique<LoopbackServer>([this](const FakeRequest& request) { return impl_->answer(request); });
  port_ = impl_->server->port();
}

// The server goes first, while the lock and list its handler uses still exist.
FakeReportService::~FakeReportService() { impl_->server.reset(); }

std::string FakeReportService::dsn() const {
  return fmt::format("http://{}@127.0.0.1:{}/42", kPublicKey, port_);
}

// Applies to all later requests until called again; headers from an earlier call are dropped.
void FakeReportService::respond_with(int status, std::map<std::string, std::string> headers) {
  std::lock_guard guard(impl_->lock);
  impl_->status = status;
  impl_->headers = std::move(headers);
}

std::vector<ReceivedEnvelope> FakeReportService::envelopes() const {
  std::lock_guard guard(impl_->lock);
  return impl_->received;
}

std::vector<nlohmann::json> FakeReportService::items(std::string_view type) const {
  std::vector<nlohmann::json> out;
  // Works on a copy, so payloads are parsed without the lock. One that isn't JSON appears as a
  // discarded value.
  for (const auto& envelope : envelopes())
    for (const auto& item : envelope.items)
      if (item.header.value("type", "") == type) out.push_back(nlohmann::json::parse(item.payload, nullptr, false));
  return out;
}

bool FakeReportService::wait_until(const std::function<bool(const std::vector<ReceivedEnvelope>&)>& done,
                                   std::chrono::milliseconds timeout) const {
  std::unique_lock guard(impl_->lock);
  // done runs with the lock held, so it must not call envelopes() or items() on this service. It
  // is tested before the first wait, and on timeout its last result is returned.
  return impl_->changed.wait_for(guard, timeout, [&] { return done(impl_->received); });
}

bool FakeReportService::wait_for_items(std::string_view type, std::size_t count,
                                       std::chrono::milliseconds timeout) const {
  return wait_until(
      [&](const std::vector<ReceivedEnvelope>& all) {
        // Counts everything received so far, not just since the call.
        std::size_t found = 0;
        for (const auto& envelope : all)
          for (const auto& item : envelope.items)
            if (item.header.value("type", "") == type) ++found;
        return found >= count;
      },
      timeout);
}

}  // namespace vestrano::fakes
