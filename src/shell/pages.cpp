/*
 * Builds Content-Security-Policy texts and the refusal pages. Inline scripts are allowed by the
 * SHA-256 of their exact text, so a policy fits only the HTML it was computed from. For the
 * program's pages the blocks are cut out of the given HTML; for refusal pages the hashes come from
 * the same constants that are put into the markup. Refusal pages are built once for each refusal
 * and language, then picked by the Accept-Language header.
 */
#include "shell/pages.hpp"

#include <openssl/sha.h>

#include <array>
#include <cctype>
#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "core/base64.hpp"

namespace vestrano::shell {
namespace {

// "'sha256-<base64>'": the source expression that allows one inline script
// or style block.
std::string hash_source(std::string_view text) {
  // The digest is 32 raw bytes and may contain zeros, so it goes to the encoder with an explicit
  // length. The browser hashes everything between the tags, so even one added space or newline in
  // the block changes the result.
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return "'sha256-" + base64::encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) + "'";
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The contents of every inline block `<tag …>…</tag>` (blocks with a "src"
// attribute are not inline).
std::vector<std::string_view> inline_blocks(std::string_view html, std::string_view tag) {
  // Folding changes no lengths, so offsets found in the lower-case copy are valid in `html`. The
  // results are views into `html`, which must outlive them, and `tag` must be given in lower case.
  const std::string folded = lower_ascii(html);
  const std::string open = "<" + std::string(tag);
  const std::string close = "</" + std::string(tag);
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while ((pos = folded.find(open, pos)) != std::string::npos) {
    const std::size_t after_name = pos + open.size();
    // The name has to end here: a search for "script" must not take "<scripted>" for a script tag.
    if (after_name < folded.size() && folded[after_name] != '>' && !std::isspace(static_cast<unsigned char>(folded[after_name]))) {
      pos = after_name;
      continue;
    }
    const std::size_t tag_end = folded.find('>', after_name);
    // An unfinished tag or a missing closing tag ends the search; blocks found before it are still
    // returned.
    if (tag_end == std::string::npos) break;
    const std::size_t end = folded.find(close, tag_end + 1);
    if (end == std::string::npos) break;
    const std::string_view attributes = std::string_view(folded).substr(after_name, tag_end - after_name);
    // For "<script>a()</script>" tag_end is 7 and end is 11, so the block is the 3 characters from
    // 8: "a()".
    if (attributes.find("src=") == std::string_view::npos) out.push_back(html.substr(tag_end + 1, end - tag_end - 1));
    pos = end + close.size();
  }
  return out;
}

struct Texts {
  std::string_view title;
  std::string_view what;
  std::string_view todo;
};

// [refusal][0 = Polish, 1 = English]
constexpr Texts kTexts[2][2] = {
    {{"Ten link już wygasł",
      "Link, który otwiera Vestrano, działa tylko raz i tylko przez krótki czas. Ten został już użyty albo jest za stary.",
      "Uruchom Vestrano jeszcze raz (z menu programów albo poleceniem vestrano): działający program otworzy nowe "
      "okno z ważnym linkiem. Tę kartę możesz zamknąć."},
     {"This link has expired",
      "The link that opens Vestrano works only once and only for a short time. This one has already been used or is too old.",
      "Start Vestrano again (from the applications menu or with the vestrano command): the running program opens a new "
      "window with a fresh link. You can close this tab."}},
    {{"Brak połączenia z programem",
      "Ta karta nie jest połączona z działającym programem Vestrano. Program mógł zostać zamknięty albo uruchomiony ponownie.",
      "Uruchom Vestrano (z menu programów albo poleceniem vestrano): program sam otworzy nowe okno. Tę kartę możesz zamknąć."},
     {"Not connected to the program",
      "This tab is not connected to a running Vestrano. The program may have been closed or restarted.",
      "Start Vestrano (from the applications menu or with the vestrano command): it opens a new window by itself. You "
      "can close this tab."}},
};

// Hashed and inserted into the page from this one constant, so an edit here changes markup and
// policy together. It is passed to fmt as an argument, which leaves its braces alone.
constexpr std::string_view kStyle =
    "html,body{margin:0;height:100%;background:#0a0a0f;color:#e2e8f0;font-family:system-ui,\"Segoe UI\",sans-serif}"
    "html.light,html.light body{background:#f3f4f7;color:#1e293b}"
    "main{max-width:34rem;margin:0 auto;padding:18vh 1.5rem 2rem}"
    "h1{font-size:1.35rem;margin:0 0 1rem}p{line-height:1.55;margin:0 0 .8rem;color:#94a3b8}"
    "html.light p{color:#475569}p.todo{color:inherit;font-weight:600}";

// Shows the block of the language chosen in the program (kept by the front
// end in the origin's storage) and its theme.
constexpr std::string_view kScript =
    "(function(){try{var s=window.localStorage,l=s.getItem(\"vestrano:language\");"
    "if(s.getItem(\"vestrano:theme\")===\"light\")document.documentElement.classList.add(\"light\");"
    "if(l!==\"pl\"&&l!==\"en\")return;document.documentElement.lang=l;"
    "var b=document.querySelectorAll(\"[data-lang]\");"
    "for(var i=0;i<b.length;i++)b[i].hidden=b[i].getAttribute(\"data-lang\")!==l;}catch(e){}})();";

RefusalPage make_page(SessionRefusal refusal, std::string_view language) {
  const auto& texts = kTexts[refusal == SessionRefusal::UsedLaunchCode ? 0 : 1];
  // Both languages are in every page and the one not preferred is hidden, so the script can switch
  // without another request. The texts go in unescaped and must hold no HTML markup.
  auto block = [&](std::string_view lang, const Texts& t) {
    return fmt::format("<section data-lang=\"{}\"{}><h1>{}</h1><p>{}</p><p class=\"todo\">{}</p></section>", lang,
                       lang == language ? "" : " hidden", t.title, t.what, t.todo);
  };
  RefusalPage page;
  page.html = fmt::format(
      "<!doctype html><html lang=\"{}\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Vestrano</title>"
      "<style>{}</style></head><body><main>{}{}</main><script>{}</script></body></html>",
      language, kStyle, block("pl", texts[0]), block("en", texts[1]), kScript);
  // With default-src 'none' only these two hashed blocks take effect; an external file, picture or
  // further inline block added to the page would be refused until the policy names it.
  page.security_policy =
      fmt::format("default-src 'none'; script-src {}; style-src {}; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
                  hash_source(kScript), hash_source(kStyle));
  return page;
}

}  // namespace

std::string page_security_policy(std::string_view html, std::uint16_t port) {
  std::string scripts = "'self'";
  // Without inline scripts the list stays 'self' alone. `port` must be the one the page's
  // WebSocket uses, because connect-src names that address in full.
  for (auto block : inline_blocks(html, "script")) scripts += " " + hash_source(block);
  // Styles may be inline: components and editors set them at run time, and a
  // style cannot run code. Pictures may come from loopback hosts under either
  // name (a local picture server, the demo's fakes, which hand out stored
  // offer images under "localhost" because marketplaces take only host names).
  return fmt::format(
      "default-src 'self'; script-src {}; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https: "
      "http://127.0.0.1:* http://localhost:*; font-src 'self' data:; media-src 'self' blob:; connect-src 'self' ws://127.0.0.1:{}; "
      "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
      scripts, port);
}

std::string_view asset_security_policy() {
  // `sandbox` without any allow- token blocks scripts and gives an opened document an opaque
  // origin, apart from the program's own storage.
  return "default-src 'none'; img-src 'self' data:; media-src 'self'; style-src 'unsafe-inline'; sandbox";
}

std::string_view preferred_language(std::string_view accept_language) {
  std::string_view best = "pl";
  // Below any accepted weight, so the first usable language wins. For "de,en-US;q=0.8,pl;q=0.5",
  // "de" is passed over, "en" is taken at 0.8, and "pl" at 0.5 does not replace it.
  double best_q = -1;
  while (!accept_language.empty()) {
    auto comma = accept_language.find(',');
    auto item = accept_language.substr(0, comma);
    accept_language = comma == std::string_view::npos ? std::string_view{} : accept_language.substr(comma + 1);
    auto semi = item.find(';');
    auto tag = item.substr(0, semi);
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    // An entry without a q parameter has full weight.
    double q = 1;
    if (semi != std::string_view::npos) {
      auto params = item.substr(semi + 1);
      if (auto qpos = params.find("q="); qpos != std::string_view::npos) {
        auto value = params.substr(qpos + 2);
        double parsed = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        // A weight that cannot be parsed counts as 0, which the test below treats as a language
        // not wanted.
        q = ec == std::errc{} ? parsed : 0;
      }
    }
    auto primary = lower_ascii(tag.substr(0, tag.find('-')));
    // The strict comparison keeps the earlier language on equal weights. `best` is set to a
    // literal because `primary` ends with this round of the loop.
    if ((primary == "pl" || primary == "en") && q > best_q && q > 0) {
      best = primary == "pl" ? "pl" : "en";
      best_q = q;
    }
  }
  return best;
}

const RefusalPage& refusal_page(SessionRefusal refusal, std::string_view accept_language) {
  // Built at the first call, with initialization guarded by the language against concurrent
  // callers; the returned reference stays valid afterwards. Rows and columns follow kTexts: used
  // code before no session, Polish before English.
  static const RefusalPage pages[2][2] = {
      {make_page(SessionRefusal::UsedLaunchCode, "pl"), make_page(SessionRefusal::UsedLaunchCode, "en")},
      {make_page(SessionRefusal::NoSession, "pl"), make_page(SessionRefusal::NoSession, "en")},
  };
  const int r = refusal == SessionRefusal::UsedLaunchCode ? 0 : 1;
  return pages[r][preferred_language(accept_language) == "pl" ? 0 : 1];
}

}  // namespace vestrano::shell
