#pragma once
// What both orders benchmarks share: the write that changes one order as a
// synchronisation or a shipment does, and the machine's load as a run ends.
#include <cstdio>
#include <string_view>

namespace vestrano::bench {

// One order (?1 of owner 1) gets another payment, status, courier and invoice
// flag: its counter keys move, and everything a connection kept of the data
// before is stale.
inline constexpr std::string_view kChangeOneOrder =
    "UPDATE orders SET has_payment = 1 - has_payment, "
    "status = CASE status WHEN 'to-ship' THEN 'shipped' ELSE 'to-ship' END, "
    "courier_code = CASE courier_code WHEN 'dpd' THEN 'inpost' ELSE 'dpd' END, has_invoice = 1 - has_invoice "
    "WHERE id = ?1 AND owner_id = 1";

// The machine's load average over the last minute (the machine may be shared).
inline double load_average() {
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

}  // namespace vestrano::bench
