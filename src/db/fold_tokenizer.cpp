#include "db/fold_tokenizer.hpp"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <utf8proc.h>

#include "core/search_text.hpp"

namespace vestrano::db {

namespace {

constexpr const char* kName = "vestrano_fold";
constexpr const char* kDefaultNext = "unicode61";

// One instance: the tokenizer it hands the folded text to.
struct FoldTokenizer {
  fts5_tokenizer next{};
  Fts5Tokenizer* next_instance = nullptr;
};

// The text folded, and for each of its bytes where the code point it came
// from begins and ends in the text as given.
struct Folded {
  std::string text;
  std::vector<int> starts;
  std::vector<int> ends;
};

// One code point of `length` bytes at `at`, folded by the one fold itself,
// so that the index can never fold otherwise than the lists that fold
// their text.
void fold_code_point_with_offsets(std::string_view text, std::size_t at, std::size_t length, Folded& out) {
  fold_search_into(out.text, text.substr(at, length));
  out.starts.resize(out.text.size(), static_cast<int>(at));
  out.ends.resize(out.text.size(), static_cast<int>(at + length));
}

void fold_with_offsets(std::string_view text, Folded& out) {
  out.text.reserve(text.size());
  out.starts.reserve(text.size());
  out.ends.reserve(text.size());
  const auto* base = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    // A run of ASCII is folded in one call: where each of its bytes gave
    // one byte, the offsets follow the run byte by byte (a name of
    // megabytes is one long run); otherwise a code point at a time.
    std::size_t run_end = at;
    while (run_end < text.size() && static_cast<unsigned char>(text[run_end]) < 0x80) ++run_end;
    if (run_end > at) {
      const std::size_t before = out.text.size();
      fold_search_into(out.text, text.substr(at, run_end - at));
      if (out.text.size() - before == run_end - at) {
        out.starts.resize(out.text.size());
        out.ends.resize(out.text.size());
        int* starts = out.starts.data() + before;
        int* ends = out.ends.data() + before;
        for (std::size_t i = 0; i < run_end - at; ++i) {
          starts[i] = static_cast<int>(at + i);
          ends[i] = static_cast<int>(at + i + 1);
        }
      } else {
        out.text.resize(before);
        for (std::size_t i = at; i < run_end; ++i) fold_code_point_with_offsets(text, i, 1, out);
      }
      at = run_end;
      continue;
    }
    std::size_t length = 1;
    utf8proc_int32_t cp;
    const auto n = utf8proc_iterate(base + at, static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
    if (n > 0) length = static_cast<std::size_t>(n);
    fold_code_point_with_offsets(text, at, length, out);
    at += length;
  }
}

struct TokenContext {
  void* caller;
  int (*token)(void*, int, const char*, int, int, int);
  const Folded* folded;
};

int forward_token(void* context, int flags, const char* token, int size, int start, int end) {
  const auto* ctx = static_cast<const TokenContext*>(context);
  const auto& f = *ctx->folded;
  const int count = static_cast<int>(f.text.size());
  // Offsets into the folded text, turned into those of the text as given:
  // from where the first byte's code point begins to where the last one's ends.
  const int given_start = start >= 0 && start < count ? f.starts[static_cast<std::size_t>(start)]
                          : count > 0                 ? f.ends.back()
                                                      : 0;
  const int given_end = end > 0 && end <= count ? f.ends[static_cast<std::size_t>(end - 1)] : given_start;
  return ctx->token(ctx->caller, flags, token, size, given_start, given_end < given_start ? given_start : given_end);
}

int fold_create(void* api_pointer, const char** args, int count, Fts5Tokenizer** out) {
  auto* api = static_cast<fts5_api*>(api_pointer);
  const char* next_name = count > 0 ? args[0] : kDefaultNext;
  if (std::strcmp(next_name, kName) == 0) return SQLITE_ERROR;  // folding twice would name itself for ever
  void* next_data = nullptr;
  auto made = std::unique_ptr<FoldTokenizer>(new (std::nothrow) FoldTokenizer());
  if (!made) return SQLITE_NOMEM;
  if (int rc = api->xFindTokenizer(api, next_name, &next_data, &made->next); rc != SQLITE_OK) return rc;
  if (int rc = made->next.xCreate(next_data, count > 0 ? args + 1 : args, count > 0 ? count - 1 : 0,
                                  &made->next_instance);
      rc != SQLITE_OK)
    return rc;
  *out = reinterpret_cast<Fts5Tokenizer*>(made.release());
  return SQLITE_OK;
}

void fold_delete(Fts5Tokenizer* instance) {
  auto* tokenizer = reinterpret_cast<FoldTokenizer*>(instance);
  if (tokenizer == nullptr) return;
  if (tokenizer->next_instance != nullptr) tokenizer->next.xDelete(tokenizer->next_instance);
  delete tokenizer;
}

int fold_tokenize(Fts5Tokenizer* instance, void* caller, int flags, const char* text, int size,
                  int (*token)(void*, int, const char*, int, int, int)) {
  auto* tokenizer = reinterpret_cast<FoldTokenizer*>(instance);
  Folded folded;
  try {
    fold_with_offsets(std::string_view(text == nullptr ? "" : text, text == nullptr ? 0 : static_cast<std::size_t>(size)),
                      folded);
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
  TokenContext ctx{caller, token, &folded};
  return tokenizer->next.xTokenize(tokenizer->next_instance, &ctx, flags, folded.text.data(),
                                   static_cast<int>(folded.text.size()), forward_token);
}

fts5_api* fts5_api_of(sqlite3* handle) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  (void)sqlite3_step(stmt);  // the answer is the pointer written, not the row
  sqlite3_finalize(stmt);
  return api;
}

}  // namespace

int register_fold_tokenizer(sqlite3* handle) {
  fts5_api* api = fts5_api_of(handle);
  if (api == nullptr) return SQLITE_ERROR;
  fts5_tokenizer tokenizer{fold_create, fold_delete, fold_tokenize};
  return api->xCreateTokenizer(api, kName, api, &tokenizer, nullptr);
}

}  // namespace vestrano::db
