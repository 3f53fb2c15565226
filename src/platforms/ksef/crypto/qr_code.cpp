/*
 * Builds the text of two verification links, turns bytes into a QR symbol and an SVG image, and
 * replaces characters unfit for file names. A certificate link is first composed, then signed
 * through sign_with_ksef_certificate_key, and the signature becomes its last path segment. For an
 * image, encode_qr_svg calls encode_qr_symbol, which scores its candidates with qr_penalty, and
 * hands the winner to qr_svg. The functions keep no state between calls.
 */
#include "platforms/ksef/crypto/qr_code.hpp"

#include <qrcodegen/qrcodegen.hpp>

#include <fmt/format.h>

#include <cstdint>

#include "core/base64.hpp"
#include "platforms/ksef/crypto/primitives.hpp"
#include <cstdlib>

namespace vestrano::ksef {

std::string build_invoice_link(std::string_view base, std::string_view seller_nip,
                               std::chrono::year_month_day issue_date, std::string_view xml_sha256) {
  // The day goes first: 5 March 2026 gives 05-03-2026. The URL form of base64 is used since the
  // plain alphabet contains '/', which would read as another path segment.
  return fmt::format("{}/invoice/{}/{:02}-{:02}-{:04}/{}", base, seller_nip, unsigned(issue_date.day()),
                     unsigned(issue_date.month()), int(issue_date.year()), base64::encode_url(xml_sha256));
}

KsefResult<std::string> build_certificate_link(std::string_view base, std::string_view context_nip,
                                               std::string_view seller_nip, std::string_view serial_hex,
                                               std::string_view xml_sha256, const KsefPrivateKey& key) {
  const std::string link = fmt::format("{}/certificate/Nip/{}/{}/{}/{}", base, context_nip, seller_nip, serial_hex,
                                       base64::encode_url(xml_sha256));
  std::string_view signed_text = link;
  // Adding 3 skips "://" itself, so the signed text begins at the host; a base without a scheme is
  // signed whole. The view points into link, which must stay unchanged until the signature is
  // made.
  if (const auto scheme = signed_text.find("://"); scheme != std::string_view::npos)
    signed_text.remove_prefix(scheme + 3);
  auto signature = sign_with_ksef_certificate_key(key, signed_text);
  if (!signature) return std::unexpected(std::move(signature.error()));
  return link + "/" + base64::encode_url(*signature);
}

std::optional<QrSymbol> encode_qr_symbol(std::string_view bytes) {
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  std::optional<QrSymbol> best;
  int best_score = 0;
  try {
    const std::vector<qrcodegen::QrSegment> segments{qrcodegen::QrSegment::makeBytes(data)};
    for (int mask = 0; mask < 8; ++mask) {
      // The final false forbids a higher correction level when there is room, so the symbol stays
      // at MEDIUM. The length does not depend on the mask, so oversized data throws on the first
      // pass.
      const auto code =
          qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::MEDIUM, 1, 40, mask, false);
      QrSymbol symbol{code.getSize(), code.getVersion(), mask, {}};
      symbol.dark.reserve(static_cast<std::size_t>(symbol.size * symbol.size));
      for (int y = 0; y < symbol.size; ++y)
        for (int x = 0; x < symbol.size; ++x) symbol.dark.push_back(code.getModule(x, y));
      const int score = qr_penalty(symbol);
      // The strict comparison keeps the earlier, lower mask on equal scores.
      if (!best || score < best_score) {
        best = std::move(symbol);
        best_score = score;
      }
    }
  } catch (const qrcodegen::data_too_long&) {
    return std::nullopt;
  }
  return best;
}

// Sums four penalties: long runs, finder-like windows, 2x2 blocks and dark/light imbalance. The
// size must be positive, because the module count is a divisor below.
int qr_penalty(const QrSymbol& s) {
  const int n = s.size;
  int score = 0;
  auto line_score = [&](auto module) {
    for (int a = 0; a < n; ++a) {
      int run = 1;
      // The extra step at b == n closes the last run of the line; the b < n test comes first so
      // that no module outside the symbol is read.
      for (int b = 1; b <= n; ++b) {
        if (b < n && module(a, b) == module(a, b - 1)) {
          ++run;
        } else {
          // A run of 5 costs 3 and each further module 1 more, so a run of 7 costs 5.
          if (run >= 5) score += run - 2;
          run = 1;
        }
      }
      // Finder-like windows of 11 modules inside the symbol.
      static constexpr bool kCore[7] = {true, false, true, true, true, false, true};
      for (int b = 0; b + 11 <= n; ++b) {
        // Here "after" means the 7-module core followed by 4 light modules, and "before" means 4
        // light modules followed by the core.
        bool before = true, after = true;
        for (int k = 0; k < 11; ++k) {
          const bool m = module(a, b + k);
          const bool want_after = k < 7 ? kCore[k] : false;
          const bool want_before = k < 4 ? false : kCore[k - 4];
          after = after && m == want_after;
          before = before && m == want_before;
        }
        if (after) score += 40;
        if (before) score += 40;
      }
    }
  };
  line_score([&](int row, int column) { return s.at(row, column); });
  // Swapping the coordinates makes the same scan run down the columns.
  line_score([&](int column, int row) { return s.at(row, column); });
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      // Blocks may overlap: a 3x3 area of one colour holds four of them and costs 12.
      const bool c = s.at(y, x);
      if (s.at(y, x + 1) == c && s.at(y + 1, x) == c && s.at(y + 1, x + 1) == c) score += 3;
    }
  long dark = 0;
  for (bool d : s.dark) dark += d ? 1 : 0;
  const long total = static_cast<long>(n) * n;
  // Costs 10 for each full 5 percentage points away from half dark. With 441 modules, 243 dark
  // ones give 450 / 441 = 1, so 10, while 240 give 390 / 441 = 0.
  score += static_cast<int>(10 * (std::labs(20 * dark - 10 * total) / total));
  return score;
}

std::string qr_svg(const QrSymbol& s) {
  // Adds a light margin of 4 modules on each side, hence the + 4 on the coordinates below; a
  // 21-module symbol gets a view box of 29.
  const int n = s.size + 8;
  std::string out = fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {0} {0}" shape-rendering="crispEdges">)"
      R"(<rect width="{0}" height="{0}" fill="#fff"/><path d=")",
      n);
  for (int y = 0; y < s.size; ++y) {
    for (int x = 0; x < s.size;) {
      if (!s.at(y, x)) {
        ++x;
        continue;
      }
      // Joins neighbouring dark modules of a row into one rectangle: seven from the top left
      // corner become "M4 4h7v1h-7z". The first module is known to be dark, so w is at least 1 and
      // x moves on.
      int w = 0;
      while (x + w < s.size && s.at(y, x + w)) ++w;
      out += fmt::format("M{} {}h{}v1h-{}z", x + 4, y + 4, w, w);
      x += w;
    }
  }
  out += R"(" fill="#000"/></svg>)";
  return out;
}

std::optional<std::string> encode_qr_svg(std::string_view bytes) {
  auto symbol = encode_qr_symbol(bytes);
  if (!symbol) return std::nullopt;
  return qr_svg(*symbol);
}

void replace_unsafe_file_name_chars(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because with a signed char the bytes from 0x80 up would be negative and fall under
    // c < 0x20.
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F arrive in UTF-8 as C2 80..C2 9F.
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // The two bytes give one '_'. Other pairs starting with C2, such as C2 A0, are copied
      // unchanged.
      out += '_';
      ++i;
      continue;
    }
    const bool unsafe = c < 0x20 || c == 0x7f || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' ||
                        c == '>' || c == '?' || c == '\\' || c == '|';
    out += unsafe ? '_' : static_cast<char>(c);
  }
}

}  // namespace vestrano::ksef
