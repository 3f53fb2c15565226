#pragma once
// Invoice verification links and their QR images, and the character rule for
// safe names of downloaded invoice files.
//
// The symbol is QR Code Model 2 in byte mode at level M, the smallest
// version that fits; the mask is chosen by the penalty rules below (finder-like
// windows counted inside the symbol only), the lower mask on a tie.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platforms/ksef/crypto/certificate_files.hpp"

namespace vestrano::ksef {

// "{base}/invoice/{nip}/{DD-MM-YYYY}/{hash}"; `xml_sha256` is the raw digest.
std::string build_invoice_link(std::string_view base, std::string_view seller_nip,
                               std::chrono::year_month_day issue_date, std::string_view xml_sha256);
// "{base}/certificate/Nip/{context}/{nip}/{serial}/{hash}/{signature}", signed
// with the offline certificate's key over the link without its scheme.
KsefResult<std::string> build_certificate_link(std::string_view base, std::string_view context_nip,
                                               std::string_view seller_nip, std::string_view serial_hex,
                                               std::string_view xml_sha256, const KsefPrivateKey& key);

struct QrSymbol {
  int size = 0;
  int version = 0;
  int mask = 0;
  std::vector<bool> dark;  // row by row
  bool at(int row, int column) const { return dark[static_cast<std::size_t>(row * size + column)]; }
};

// The symbol of the bytes; none when they do not fit version 40 at level M.
std::optional<QrSymbol> encode_qr_symbol(std::string_view bytes);
// The penalty score of a finished symbol.
int qr_penalty(const QrSymbol& symbol);
std::string qr_svg(const QrSymbol& symbol);
// The SVG image of the bytes; none when they do not fit.
std::optional<std::string> encode_qr_svg(std::string_view bytes);

// Appends `text` with control characters, '"', '*', '/', ':', '<', '>', '?',
// '\' and '|' replaced by '_'.
void replace_unsafe_file_name_chars(std::string_view text, std::string& out);

}  // namespace vestrano::ksef
