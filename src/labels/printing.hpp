#pragma once
// Label printing through CUPS. A printer is a CUPS destination named by data
// only (never part of a command line); none means the default destination
// (the user's or the server's, as CUPS decides). CUPS_SERVER chooses the print
// server, as for every CUPS client.
//
// Each label PDF is one CUPS job (titled "Etykieta Vestrano"). The PDFs go
// out unchanged with the job options that make the print path scale each page
// to the printable area keeping its aspect ratio ("print-scaling=fit",
// "fit-to-page"). Every print is serialised by one process-wide lock, so the
// labels of one send never interleave with another's.
//
// Failures are the label printing codes: "err_label_printer_no_default",
// "err_label_printer_unavailable" (after the "[labels] drukarka „…”
// niedostępna" line), "err_label_print_rejected" (the server refused the job
// or a document) and "err_label_print_failed" (the transfer broke).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::labels {

// Prints the files, one job each, in order. Each file is read first (context "otwarcie
// etykiety <path>") and must be a PDF. An empty list prints nothing.
Status print_label_pdfs(const std::optional<std::string>& printer, const std::vector<std::filesystem::path>& files);

// Prints the test page (test_page.hpp) on the printer or the default one.
Status print_test_page(const std::optional<std::string>& printer);

// The default destination's name; none when there is no default (context
// "odczyt drukarki domyślnej" when the server cannot be asked).
Result<std::optional<std::string>> read_default_printer_name();

// The names of the destinations, local queues and connected printers, sorted
// by their bytes (context "lista drukarek").
Result<std::vector<std::string>> list_printers();

}  // namespace vestrano::labels
