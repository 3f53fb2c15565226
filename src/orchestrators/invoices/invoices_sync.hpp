#pragma once
// The synchronisation of KSeF invoice metadata for one account: the window
// plan from the account's two cursors (forward from the sync cursor up to
// now, 90 days a window, at most 4; one history window back towards
// 2022-01-01), the paged metadata query of one window (four subject queries,
// a budget of 16 pages a run), the conversion of one metadata item into a
// row, and the store of each window with its cursors.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/expected.hpp"
#include "core/time.hpp"
#include "db/repository/invoices/invoices_sync.hpp"
#include "orchestrators/invoices/online_issue.hpp"
#include "platforms/ksef/api/metadata.hpp"

namespace vestrano::invoices {

inline constexpr std::chrono::seconds kSyncWindow{7'776'000};
inline constexpr int kSyncForwardWindows = 4;
inline constexpr int kSyncPageBudget = 16;
inline constexpr int kSyncPageSize = 250;

enum class SyncWindowKind : std::uint8_t { Forward, History };

struct SyncWindow {
  UtcTime from{};
  std::optional<UtcTime> to;
  SyncWindowKind kind = SyncWindowKind::Forward;
  friend bool operator==(const SyncWindow&, const SyncWindow&) = default;
};

struct InvoiceSyncPlan {
  std::vector<SyncWindow> windows;
  std::optional<SyncWindow> history;
  UtcTime history_point{};
};

InvoiceSyncPlan plan_invoice_sync_windows(const db::invoices::KsefSyncCursors& cursors, UtcTime now);

// Never fails; an amount beyond 2^53 - 1 minor units is clamped with a
// "[faktury] " line.
db::invoices::KsefSyncedInvoice ksef_metadata_to_invoice_row(const ksef::KsefInvoiceMetadata& metadata,
                                                             db::InvoiceSubject subject);

struct InvoicesSyncSummary {
  std::uint32_t added = 0;
  std::uint32_t updated = 0;
};

using SyncProgress = std::function<void(std::uint32_t current, std::uint32_t total)>;

Task<Expected<InvoicesSyncSummary, std::string>> run_ksef_invoices_sync(InvoiceSendServices& services,
                                                                       std::int64_t owner, std::int64_t account_id,
                                                                       SyncProgress progress);

}  // namespace vestrano::invoices
