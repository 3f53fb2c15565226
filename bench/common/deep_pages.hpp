#pragma once
// The timed loop of a "pages deep in a list" benchmark, shared by the lists
// that page by number. Each call reads another page of another case: the
// first pages, the middle or the last (depth 0, 1 or 2), stepping over three
// pages around that depth. With `after_change`, another connection commits
// `change` before each call (untimed; ?1 is the call's number). The default
// is a write of other data: SQLite's cache of every other connection goes,
// and what a list knows of its own rows stays only where the list can tell
// the write did not touch it. A write to the list's own rows (a `change` of
// the caller's) makes it start from what it can still trust. Returns each
// call's time in ms; stops the benchmark with the error on a failed write or
// read, or an empty page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"

namespace vestrano::bench {

inline constexpr std::string_view kWriteOfOtherData =
    "INSERT OR REPLACE INTO app_settings (key, value) VALUES ('bench_tick', ?1)";

// `Case` has `params.pageIndex` and `pages` (how many pages the case has);
// `fetch(params)` reads one page and answers a result with `rows`.
template <class Case, class Fetch>
std::vector<double> time_deep_pages(benchmark::State& state, std::vector<Case>& cases, std::int64_t depth,
                                    bool after_change, db::Connection& writer, Fetch fetch,
                                    std::string_view change = kWriteOfOtherData) {
  std::vector<double> times;
  std::size_t i = 0;
  for (auto _ : state) {
    auto& one = cases[i % cases.size()];
    const auto step = static_cast<decltype(one.pages)>(i / cases.size() % 3);
    ++i;
    one.params.pageIndex = depth == 0 ? step : depth == 1 ? one.pages / 2 - 1 + step : one.pages - 1 - step;
    if (after_change) {
      state.PauseTiming();
      if (auto wrote = writer.execute(change, {static_cast<std::int64_t>(i)});
          !wrote) {
        state.SkipWithError(wrote.error().full_text().c_str());
        break;
      }
      state.ResumeTiming();
    }
    const auto started = std::chrono::steady_clock::now();
    auto page = fetch(one.params);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!page || page->rows.empty()) {
      state.SkipWithError(page ? "empty page" : page.error().full_text().c_str());
      break;
    }
    benchmark::DoNotOptimize(page->rows.data());
  }
  return times;
}

}  // namespace vestrano::bench
