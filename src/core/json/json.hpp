#pragma once
// The strict JSON record codec.
//
// A record, enumeration or tagged union is an ordinary C++ type plus one
// declaration; one generic engine reads and writes every declared type:
//
//   struct Money { std::int64_t amountMinor = 0; std::string currency; };
//   JSON_RECORD(Money, amountMinor, currency)
//
//   auto m = json::read<Money>(text);      // Expected<Money, JsonError>
//   std::string s = json::write_text(*m);  // {"amountMinor":-500,"currency":"PLN"}
//
// Declarations (placed in the namespace of the declared type):
//   JSON_RECORD(Type, member, (member, "key"), ...)   keys = member names unless given
//   JSON_RECORD_OBJECT_ONLY(Type, ...)                read from objects only
//   JSON_RECORD_SHORT_ARRAY(Type, ...)                the array form may leave out
//                                                     members at the end (read as missing)
//   JSON_RECORD_NULLABLE_TAIL(Type, ...)              the same, for nullable (Tri) members only
//   JSON_RECORD_ARRAY_PREFIX(Type, n, ...)            the array form holds the first n members;
//                                                     the (optional) rest come from objects only
//   JSON_RECORD_NAMED(Type, "struct variant A::B", ...)  own text in failure messages
//   JSON_ENUM(Type, (Value, "text"), ...)
//   JSON_ENUM_OTHER(Type, CatchAll, (Value, "text"), ...)  unknown texts read as CatchAll
//   JSON_TAGGED_UNION(Type, "kind", "nameOfAlt0", "nameOfAlt1", ...)   Type is a std::variant
//   JSON_TAGGED_UNION_FALLBACK(Type, "kind", "nameOfAlt0", ...)  the last alternative is
//       untagged: read when the tagged reading fails, written by its own codec
//   JSON_UNTAGGED_UNION(Type)   Type is a std::variant; the first alternative that reads wins
// A union declared on an alias of std::variant is found through its alternatives'
// namespace; when those are std types (bool, std::string), derive a struct from the
// variant instead (`struct V : std::variant<bool, std::string> { using variant::variant; };`).
//
// Member types fix presence and the write rule:
//   T                  required; missing -> "missing field `k`"
//   std::optional<T>   missing or null -> none; written as null
//   Opt<T, OmitNone>   same, but the key is left out when none (Opt<T, OmitEmpty>:
//                      also when the value is empty)
//   Def<T, W, N>       missing -> the member's initial value; null refused unless
//                      N = NullAsDefault; W: Always, OmitEmpty, OmitFalse, OmitDefault
//   Tri<T>             missing, null and a value kept apart and written back so
//   Nullable<T>        the key must be present; null -> none; written as null
//   EnumOrIndex<E>     an enumeration read from its text, its object form or its
//                      position (a JSON integer from 0); written as its text
//   Flatten<T>         the object's other keys read as T (record, tagged union or
//                      map); T's members written inline; the record reads objects only
//
// Values: bool, integers (only JSON integers within the width), double (integers
// taken), std::string, std::vector<T>, std::map<std::string or enum, T>,
// std::optional<T>, nlohmann::json (sorted keys) and nlohmann::ordered_json.
//
// Entry points:
//   read<T>(std::string_view text)        whole text; duplicate keys of a record refused;
//                                         messages end in " at line L column C"
//   read<T>(const nlohmann::json& value)  messages without position
//   write_text(v) / write_text_to(out, v) compact, keys in declared order
//   to_value(v) / write_value_to(out, v)  nlohmann::json (sorted keys)
//   enum_text(e), enum_from_text<E>(s), enum_values<E>()  also for database codes
// JsonError converts to AppError (kind Json).
//
// Reading follows the messages and positions of the JSON reader the front end
// and the stored data were made with ("missing field `x` at line 1 column 2").
// Custom types plug in by specialising `vestrano::json::Codec<T>` with
//   static bool read(Reader&, T&);  static void write(Writer&, const T&);
// using the Reader's typed reads and failures (see the Decimal example in the tests).
// `to_value` and reading from a value need <nlohmann/json.hpp> at the call site.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/app_error.hpp"
#include "core/expected.hpp"
#include "core/json/for_each.hpp"

namespace vestrano::json {

// A reading failure: the reader's full message, position included.
struct JsonError {
  std::string message;

  AppError to_app_error() const { return AppError::json(message); }
  operator AppError() const { return to_app_error(); }  // NOLINT(google-explicit-constructor)
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <class T>
using JsonResult = Expected<T, JsonError>;

// ---------------------------------------------------------------------------
// Reader and writer interfaces (implemented over text and over nlohmann values)

enum class Token : std::uint8_t { Null, Bool, Number, String, Array, Object };

// A JSON number as read: a non-negative integer, a negative integer or a float.
struct Number {
  enum class Form : std::uint8_t { Unsigned, Negative, Float };
  Form form = Form::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// An opaque reading position, for reading one value twice.
struct Mark {
  const void* ptr = nullptr;
  std::size_t size = 0;
  int depth = 0;
  bool first = false;
  const void* node = nullptr;  // the innermost open container and how far it was read
  std::size_t index = 0;
};

class Reader {
 public:
  virtual ~Reader() = default;

  // The kind of the next value, without taking it.
  virtual bool peek(Token& token) = 0;
  // Takes the next value when it is null.
  virtual bool take_null(bool& was_null) = 0;
  // Typed scalars: another kind of value fails as "invalid type: …, expected <expected>".
  virtual bool read_bool(bool& out, std::string_view expected) = 0;
  virtual bool read_number(Number& out, std::string_view expected) = 0;
  // The view stays valid until the next string is read.
  virtual bool read_string(std::string_view& out, std::string_view expected) = 0;

  virtual bool begin_array() = 0;                 // the next value is an array
  virtual bool next_element(bool& more) = 0;      // before each element
  virtual bool end_array() = 0;                   // after next_element said no more
  virtual bool end_array_exact() = 0;             // a fixed-length array ends here
  virtual bool begin_object() = 0;                // the next value is an object
  virtual bool next_key(bool& more, std::string_view& key) = 0;
  virtual bool colon() = 0;                       // between a key and its value
  virtual bool end_object() = 0;                  // after next_key said no more
  virtual bool skip() = 0;                        // skips one value, checking it
  // After the one member of an enumeration's object form: the object must end here.
  virtual bool end_single_member() = 0;
  virtual bool read_value(nlohmann::json& out) = 0;
  virtual bool read_value(nlohmann::ordered_json& out) = 0;

  virtual Mark mark() const = 0;
  virtual void rewind(const Mark& m) = 0;
  virtual bool from_text() const = 0;

  // Failures. Each returns false so that codecs can `return r.fail_…(…)`.
  // Takes the next value to describe it: "invalid type: string \"x\", expected i64".
  bool invalid_type(std::string_view expected);
  bool fail_invalid_type(std::string_view found, std::string_view expected);
  bool fail_invalid_value(std::string_view found, std::string_view expected);
  bool fail_unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
  bool fail_missing_field(std::string_view key);
  bool fail_duplicate_field(std::string_view key);
  bool fail_invalid_length(std::size_t length, std::string_view expected);
  // A message placed at the current position of the text.
  bool fail_here(std::string message);
  // A message placed at the next character of the text.
  bool fail_peek(std::string message);
  // A message that takes the position of the enclosing record or list.
  bool fail_custom(std::string message);
  // Leaving a record or list after a failure inside it.
  bool close_failed(bool array);
  // Gives a failure without a position the current one.
  void position_error_here() {
    if (!positioned_) fix_position();
  }

  // Values read twice (tagged and untagged unions) report no positions of their own.
  void enter_buffered() { ++buffered_; }
  void leave_buffered() { --buffered_; }
  bool buffered() const { return buffered_ > 0; }
  // Enumerations and unions read from a parsed value (or twice) follow the value rules.
  bool value_rules() const { return !from_text() || buffered(); }

  JsonError error() const;
  void clear_error() {
    message_.clear();
    positioned_ = false;
  }

  static std::string describe(const Number& n);
  static std::string describe_string(std::string_view s);

 protected:
  // Takes the next value and returns its description; false on a syntax error.
  virtual bool describe_next(std::string& found) = 0;
  // Fixes the error's position at the current point of the text.
  virtual void fix_position() = 0;
  // Fixes the error's position just after the next character of the text.
  virtual void fix_position_next() = 0;
  // The end of a failed record or list as the text reader sees it.
  virtual void close_after_failure(bool array) = 0;

  std::string message_;
  bool positioned_ = false;
  std::size_t line_ = 0;
  std::size_t column_ = 0;
  int buffered_ = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void null() = 0;
  virtual void boolean(bool v) = 0;
  virtual void integer(std::int64_t v) = 0;
  virtual void unsigned_integer(std::uint64_t v) = 0;
  virtual void number(double v) = 0;  // non-finite numbers are written as null
  virtual void string(std::string_view v) = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void begin_object() = 0;
  virtual void key(std::string_view k) = 0;
  virtual void end_object() = 0;
  virtual void value(const nlohmann::json& v) = 0;
  virtual void value(const nlohmann::ordered_json& v) = 0;
};

// ---------------------------------------------------------------------------
// Member wrappers and write policies

struct Always {
  template <class T>
  static constexpr bool omit(const T&) { return false; }
};
struct OmitEmpty {
  template <class T>
  static bool omit(const T& v) { return v.empty(); }
};
struct OmitFalse {
  static bool omit(bool v) { return !v; }
};
struct OmitNone {
  template <class T>
  static bool omit(const T& v) { return !v.has_value(); }
};
struct OmitDefault {
  template <class T>
  static bool omit(const T& v) { return v == T{}; }
};

struct NullRefused {};
struct NullAsDefault {};

// Optional member: missing or null -> none; written by W (null by default).
template <class T, class W = Always>
struct Opt : std::optional<T> {
  using std::optional<T>::optional;
  using std::optional<T>::operator=;
  Opt() = default;
  Opt(const std::optional<T>& o) : std::optional<T>(o) {}  // NOLINT
  Opt(std::optional<T>&& o) : std::optional<T>(std::move(o)) {}  // NOLINT
  // std::optional leaves out its value assignment for scalars, which makes
  // `opt = 42` ambiguous between the copy and move assignments here.
  Opt& operator=(const T& v) {
    this->emplace(v);
    return *this;
  }
  Opt& operator=(T&& v) {
    this->emplace(std::move(v));
    return *this;
  }
  // Without it, comparing two members is ambiguous among std::optional's
  // comparison templates and their rewritten forms.
  friend bool operator==(const Opt& a, const Opt& b) {
    return static_cast<const std::optional<T>&>(a) == static_cast<const std::optional<T>&>(b);
  }
  friend bool operator==(const Opt& a, const T& b) { return a.has_value() && *a == b; }
};

// Required member that may be null: must be present, null -> none.
template <class T>
struct Nullable : std::optional<T> {
  using std::optional<T>::optional;
  using std::optional<T>::operator=;
  Nullable() = default;
  Nullable(const std::optional<T>& o) : std::optional<T>(o) {}  // NOLINT
  Nullable(std::optional<T>&& o) : std::optional<T>(std::move(o)) {}  // NOLINT
};

namespace detail {
// A value wrapped for its member rule; converts to and from the value.
template <class T>
struct Boxed {
  T value{};

  Boxed() = default;
  Boxed(const T& v) : value(v) {}  // NOLINT
  Boxed(T&& v) : value(std::move(v)) {}  // NOLINT
  template <class U>
    requires std::is_constructible_v<T, U&&> && (!std::is_base_of_v<Boxed, std::remove_cvref_t<U>>) &&
             (!std::is_same_v<std::remove_cvref_t<U>, T>)
  Boxed(U&& v) : value(std::forward<U>(v)) {}  // NOLINT
  operator T&() & { return value; }  // NOLINT
  operator const T&() const& { return value; }  // NOLINT
  T& operator*() { return value; }
  const T& operator*() const { return value; }
  T* operator->() { return &value; }
  const T* operator->() const { return &value; }
};
}  // namespace detail

// Member with a default: missing -> keeps its initial value.
template <class T, class W = Always, class N = NullRefused>
struct Def : detail::Boxed<T> {
  using detail::Boxed<T>::Boxed;
  Def() = default;
  friend bool operator==(const Def& a, const Def& b) { return a.value == b.value; }
};

// An enumeration that may also be given by its position in the declaration
// (0 for the first value); required like a plain member, written as its text.
template <class E>
struct EnumOrIndex : detail::Boxed<E> {
  using detail::Boxed<E>::Boxed;
  EnumOrIndex() = default;
  friend bool operator==(const EnumOrIndex& a, const EnumOrIndex& b) { return a.value == b.value; }
  friend bool operator==(const EnumOrIndex& a, E b) { return a.value == b; }
};

// Tri-state member: key missing, null, or a value; each written back as it came.
template <class T>
class Tri {
 public:
  enum class State : std::uint8_t { Missing, Null, Value };

  Tri() = default;
  Tri(const T& v) : state_(State::Value), value_(v) {}  // NOLINT
  Tri(T&& v) : state_(State::Value), value_(std::move(v)) {}  // NOLINT
  static Tri null() {
    Tri t;
    t.state_ = State::Null;
    return t;
  }

  State state() const { return state_; }
  bool is_missing() const { return state_ == State::Missing; }
  bool is_null() const { return state_ == State::Null; }
  bool has_value() const { return state_ == State::Value; }
  const T& value() const { return value_; }
  T& value() { return value_; }
  const T* get() const { return has_value() ? &value_ : nullptr; }

  void set_missing() {
    state_ = State::Missing;
    value_ = T{};
  }
  void set_null() {
    state_ = State::Null;
    value_ = T{};
  }
  T& emplace() {
    state_ = State::Value;
    value_ = T{};
    return value_;
  }
  friend bool operator==(const Tri& a, const Tri& b) {
    return a.state_ == b.state_ && (a.state_ != State::Value || a.value_ == b.value_);
  }

 private:
  State state_ = State::Missing;
  T value_{};
};

// Flattened member: the enclosing object's other keys are read as T (a record,
// a tagged union or a map of texts to values) and T's members are written inline.
// A record with a flattened member is read from objects only.
template <class T>
struct Flatten : detail::Boxed<T> {
  using detail::Boxed<T>::Boxed;
  Flatten() = default;
  friend bool operator==(const Flatten& a, const Flatten& b) { return a.value == b.value; }
};

// ---------------------------------------------------------------------------
// Codecs

template <class T>
struct Codec;  // specialise for custom types

namespace detail {

template <class C, class M>
struct Field {
  std::string_view key;
  M C::*ptr;
};
template <class F>
struct FieldMember;
template <class C, class M>
struct FieldMember<Field<C, M>> {
  using type = M;
};
template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*ptr) {
  return {key, ptr};
}

// How a record reads a JSON array: not at all, with every member in declared
// order, or cut short at the end (the members left out count as missing).
enum class ArrayForm : std::uint8_t { None, Full, Short, NullableTail };

// The array form of a record holds only its first `members` members, in
// declared order; the members after them (optional ones) are read from the
// object form alone.
struct ArrayPrefix {
  std::size_t members;
};

template <class C, class... F>
struct RecordDesc {
  std::string_view expecting;  // "struct Money"
  ArrayForm array_form;
  std::tuple<F...> fields;
  std::size_t array_members = sizeof...(F);  // how many members the array form holds
};
template <class C, class... F>
constexpr RecordDesc<C, F...> record(std::string_view expecting, ArrayForm array_form, F... fields) {
  return {expecting, array_form, std::tuple<F...>{fields...}};
}
template <class C, class... F>
constexpr RecordDesc<C, F...> record(std::string_view expecting, bool array_form, F... fields) {
  return {expecting, array_form ? ArrayForm::Full : ArrayForm::None, std::tuple<F...>{fields...}};
}
template <class C, class... F>
constexpr RecordDesc<C, F...> record(std::string_view expecting, ArrayPrefix prefix, F... fields) {
  return {expecting, ArrayForm::Full, std::tuple<F...>{fields...}, prefix.members};
}

template <class D>
struct DescFields;
template <class C, class... F>
struct DescFields<RecordDesc<C, F...>> {
  using type = std::tuple<F...>;
};
template <class T, std::size_t I>
using member_t = typename FieldMember<
    std::tuple_element_t<I, typename DescFields<decltype(vestrano_json_record(static_cast<T*>(nullptr)))>::type>>::type;

template <class E>
struct EnumEntry {
  E value;
  std::string_view text;
};
template <class E, std::size_t N>
struct EnumDesc {
  std::array<EnumEntry<E>, N> entries;
  int other;  // index of the catch-all entry, or -1
};
template <class E, class... X>
constexpr EnumDesc<E, sizeof...(X)> enumeration(int other, X... entries) {
  return {{EnumEntry<E>{entries.value, entries.text}...}, other};
}
template <class E>
constexpr int enum_index(std::initializer_list<EnumEntry<E>> entries, E v) {
  int i = 0;
  for (const auto& e : entries) {
    if (e.value == v) return i;
    ++i;
  }
  return -1;
}

template <std::size_t N>
struct UnionDesc {
  std::string_view name;
  std::string_view tag;
  std::array<std::string_view, N> names;
  bool fallback;  // the alternative after the named ones is untagged
};
template <class... S>
constexpr UnionDesc<sizeof...(S)> tagged_union(std::string_view name, std::string_view tag, bool fallback,
                                               S... names) {
  return {name, tag, {std::string_view(names)...}, fallback};
}

constexpr std::string_view last_name(std::string_view s) {
  auto p = s.rfind(':');
  return p == std::string_view::npos ? s : s.substr(p + 1);
}

// Calls f(std::integral_constant<size_t, I>) for the runtime index i < N.
template <std::size_t N, class F>
bool with_index(std::size_t i, F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool ok = false;
    (void)((i == I ? (ok = f(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
    return ok;
  }(std::make_index_sequence<N>{});
}

template <class T>
concept Described = requires(T* p) { vestrano_json_record(p); };
template <class T>
concept DescribedEnum = requires(T* p) { vestrano_json_enum(p); };
template <class T>
concept DescribedUnion = requires(T* p) { vestrano_json_union(p); };
template <class T>
concept DescribedUntagged = requires(T* p) { vestrano_json_untagged(p); };

struct UntaggedDesc {
  std::string_view name;
};

template <class... A>
std::variant<A...>& as_variant(std::variant<A...>& v) {
  return v;
}
template <class... A>
const std::variant<A...>& as_variant(const std::variant<A...>& v) {
  return v;
}

// Integer names in failure messages.
template <class T>
constexpr std::string_view int_name() {
  if constexpr (std::is_signed_v<T>) {
    if constexpr (sizeof(T) == 1) return "i8";
    else if constexpr (sizeof(T) == 2) return "i16";
    else if constexpr (sizeof(T) == 4) return "i32";
    else return "i64";
  } else {
    if constexpr (sizeof(T) == 1) return "u8";
    else if constexpr (sizeof(T) == 2) return "u16";
    else if constexpr (sizeof(T) == 4) return "u32";
    else return "u64";
  }
}

// Keys that a reader of part of an object passes over: the enclosing record's own
// keys (for a flattened member) and a union's tag.
struct SkipKeys {
  std::span<const std::string_view> keys;
  std::string_view tag;
  bool contains(std::string_view k) const {
    if (!tag.empty() && k == tag) return true;
    for (auto own : keys)
      if (own == k) return true;
    return false;
  }
};

template <class M>
struct IsFlatten : std::false_type {};
template <class T>
struct IsFlatten<Flatten<T>> : std::true_type {};

// Reads and writes the inline part of a flattened member (defined below the codecs).
template <class T>
struct Flat;

bool read_integer(Reader& r, Number& n, std::string_view name, std::int64_t min, std::uint64_t max);
bool read_double(Reader& r, double& out, std::string_view name);
bool read_std_string(Reader& r, std::string& out);
bool find_enum_text(std::span<const std::string_view> texts, std::string_view text, std::size_t& index);
bool read_enum(Reader& r, std::span<const std::string_view> texts, int other, std::size_t& index);
// A union's tag; a value read twice also takes the alternative's index.
bool read_tag(Reader& r, std::span<const std::string_view> names, std::size_t& index);
std::size_t find_key(std::span<const std::string_view> keys, std::string_view key, std::size_t hint);

// Type-erased entry points (json.cpp).
using ReadFn = bool (*)(Reader&, void*);
using WriteFn = void (*)(Writer&, const void*);
std::optional<JsonError> run_read_text(std::string_view text, ReadFn fn, void* out);
std::optional<JsonError> run_read_value(const nlohmann::json& value, ReadFn fn, void* out);
void run_write_text(std::string& out, WriteFn fn, const void* value);
void run_write_value(nlohmann::json& out, WriteFn fn, const void* value);

}  // namespace detail

template <>
struct Codec<bool> {
  static bool read(Reader& r, bool& out) { return r.read_bool(out, "a boolean"); }
  static void write(Writer& w, bool v) { w.boolean(v); }
};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
struct Codec<T> {
  static bool read(Reader& r, T& out) {
    Number n;
    if (!detail::read_integer(r, n, detail::int_name<T>(), static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                              static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
      return false;
    out = n.form == Number::Form::Unsigned ? static_cast<T>(n.u) : static_cast<T>(n.i);
    return true;
  }
  static void write(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>) w.integer(v);
    else w.unsigned_integer(v);
  }
};

template <class T>
  requires std::is_floating_point_v<T>
struct Codec<T> {
  static bool read(Reader& r, T& out) {
    double d;
    if (!detail::read_double(r, d, sizeof(T) == 4 ? "f32" : "f64")) return false;
    out = static_cast<T>(d);
    return true;
  }
  static void write(Writer& w, T v) { w.number(static_cast<double>(v)); }
};

template <>
struct Codec<std::string> {
  static bool read(Reader& r, std::string& out) { return detail::read_std_string(r, out); }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

// Written only: constant texts.
template <>
struct Codec<std::string_view> {
  static void write(Writer& w, std::string_view v) { w.string(v); }
};

template <>
struct Codec<nlohmann::json> {
  static bool read(Reader& r, nlohmann::json& out) { return r.read_value(out); }
  static void write(Writer& w, const nlohmann::json& v) { w.value(v); }
};
template <>
struct Codec<nlohmann::ordered_json> {
  static bool read(Reader& r, nlohmann::ordered_json& out) { return r.read_value(out); }
  static void write(Writer& w, const nlohmann::ordered_json& v) { w.value(v); }
};

template <class T>
struct Codec<std::optional<T>> {
  static bool read(Reader& r, std::optional<T>& out) {
    bool was_null = false;
    if (!r.take_null(was_null)) return false;
    if (was_null) {
      out.reset();
      return true;
    }
    return Codec<T>::read(r, out.emplace());
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) Codec<T>::write(w, *v);
    else w.null();
  }
};
template <class T, class W>
struct Codec<Opt<T, W>> : Codec<std::optional<T>> {};
template <class T>
struct Codec<Nullable<T>> : Codec<std::optional<T>> {};

template <class T, class W, class N>
struct Codec<Def<T, W, N>> {
  static bool read(Reader& r, Def<T, W, N>& out) {
    if constexpr (std::is_same_v<N, NullAsDefault>) {
      bool was_null = false;
      if (!r.take_null(was_null)) return false;
      if (was_null) {
        out.value = T{};
        return true;
      }
    }
    return Codec<T>::read(r, out.value);
  }
  static void write(Writer& w, const Def<T, W, N>& v) { Codec<T>::write(w, v.value); }
};

template <class T>
struct Codec<Tri<T>> {
  static bool read(Reader& r, Tri<T>& out) {
    bool was_null = false;
    if (!r.take_null(was_null)) return false;
    if (was_null) {
      out.set_null();
      return true;
    }
    return Codec<T>::read(r, out.emplace());
  }
  static void write(Writer& w, const Tri<T>& v) {
    if (v.has_value()) Codec<T>::write(w, v.value());
    else w.null();
  }
};

template <class T, class A>
struct Codec<std::vector<T, A>> {
  static bool read(Reader& r, std::vector<T, A>& out) {
    Token t;
    if (!r.peek(t)) return false;
    if (t != Token::Array) return r.invalid_type("a sequence");
    if (!r.begin_array()) return false;
    out.clear();
    for (;;) {
      bool more = false;
      if (!r.next_element(more)) return false;
      if (!more) break;
      if constexpr (std::is_same_v<T, bool>) {
        bool b = false;
        if (!Codec<bool>::read(r, b)) return r.close_failed(true);
        out.push_back(b);
      } else {
        if (!Codec<T>::read(r, out.emplace_back())) return r.close_failed(true);
      }
    }
    return r.end_array();
  }
  static void write(Writer& w, const std::vector<T, A>& v) {
    w.begin_array();
    for (const auto& e : v) Codec<T>::write(w, e);
    w.end_array();
  }
};

// Map keys: texts, or enumerations written as their texts.
template <class K>
struct MapKey;
template <>
struct MapKey<std::string> {
  static bool read(Reader&, std::string_view text, std::string& out) {
    out.assign(text);
    return true;
  }
  static std::string_view text(const std::string& k) { return k; }
};

template <class K, class T, class C, class A>
struct Codec<std::map<K, T, C, A>> {
  static bool read(Reader& r, std::map<K, T, C, A>& out) {
    Token t;
    if (!r.peek(t)) return false;
    if (t != Token::Object) return r.invalid_type("a map");
    if (!r.begin_object()) return false;
    out.clear();
    for (;;) {
      bool more = false;
      std::string_view k;
      if (!r.next_key(more, k)) return false;
      if (!more) break;
      K key{};
      if (!MapKey<K>::read(r, k, key)) return r.close_failed(false);
      if (!r.colon()) return false;
      T value{};
      if (!Codec<T>::read(r, value)) return r.close_failed(false);
      out.insert_or_assign(std::move(key), std::move(value));
    }
    return r.end_object();
  }
  static void write(Writer& w, const std::map<K, T, C, A>& v) {
    w.begin_object();
    for (const auto& [k, e] : v) {
      w.key(MapKey<K>::text(k));
      Codec<T>::write(w, e);
    }
    w.end_object();
  }
};

// How a record member is read when its key is missing and whether it is written.
template <class M>
struct MemberRule {
  static constexpr bool seq_default = false;
  static constexpr bool seq_missing = false;
  static bool missing(M&) { return false; }
  static bool omit(const M&) { return false; }
};
template <class T>
struct MemberRule<std::optional<T>> {
  static constexpr bool seq_default = false;
  static constexpr bool seq_missing = false;
  static bool missing(std::optional<T>& m) {
    m.reset();
    return true;
  }
  static bool omit(const std::optional<T>&) { return false; }
};
template <class T, class W>
struct MemberRule<Opt<T, W>> {
  static constexpr bool seq_default = false;
  static constexpr bool seq_missing = false;
  static bool missing(Opt<T, W>& m) {
    m.reset();
    return true;
  }
  // OmitNone leaves the key out when there is no value; the value policies
  // (OmitEmpty, OmitFalse, OmitDefault) also when the value is empty, false or default.
  static bool omit(const Opt<T, W>& m) {
    if constexpr (std::is_same_v<W, Always>) return false;
    else if constexpr (std::is_same_v<W, OmitNone>) return !m.has_value();
    else return !m.has_value() || W::omit(*m);
  }
};
template <class T, class W, class N>
struct MemberRule<Def<T, W, N>> {
  static constexpr bool seq_default = true;
  static constexpr bool seq_missing = false;
  static bool missing(Def<T, W, N>&) { return true; }
  static bool omit(const Def<T, W, N>& m) { return W::omit(m.value); }
};
template <class T>
struct MemberRule<Tri<T>> {
  static constexpr bool seq_default = false;
  static constexpr bool seq_missing = true;
  static bool missing(Tri<T>& m) {
    m.set_missing();
    return true;
  }
  static bool omit(const Tri<T>& m) { return m.is_missing(); }
};

template <class T>
struct MemberRule<Flatten<T>> {
  static constexpr bool seq_default = false;
  static constexpr bool seq_missing = false;
  static bool missing(Flatten<T>&) { return true; }
  static bool omit(const Flatten<T>&) { return false; }
};

// Records.
template <detail::Described T>
struct Codec<T> {
  static constexpr auto desc = vestrano_json_record(static_cast<T*>(nullptr));
  static constexpr std::size_t N = std::tuple_size_v<decltype(desc.fields)>;
  template <std::size_t... I>
  static constexpr std::array<std::string_view, N> make_keys(std::index_sequence<I...>) {
    return {std::get<I>(desc.fields).key...};
  }
  static constexpr std::array<std::string_view, N> keys = make_keys(std::make_index_sequence<N>{});
  template <std::size_t I>
  using MemberType = detail::member_t<T, I>;
  template <std::size_t... I>
  static constexpr std::array<bool, N> make_flat(std::index_sequence<I...>) {
    return {detail::IsFlatten<MemberType<I>>::value...};
  }
  static constexpr std::array<bool, N> flat = make_flat(std::make_index_sequence<N>{});
  static constexpr std::size_t flat_count = [] {
    std::size_t n = 0;
    for (bool f : flat) n += f ? 1 : 0;
    return n;
  }();
  // The keys of the members that are not flattened.
  static constexpr std::array<std::string_view, N - flat_count> own_keys = [] {
    std::array<std::string_view, N - flat_count> k{};
    std::size_t j = 0;
    for (std::size_t i = 0; i < N; ++i)
      if (!flat[i]) k[j++] = keys[i];
    return k;
  }();

  static bool read(Reader& r, T& out) {
    Token t;
    if (!r.peek(t)) return false;
    if (t == Token::Object) return read_object(r, out, {});
    if (t == Token::Array && desc.array_form != detail::ArrayForm::None && flat_count == 0) {
      if (!r.begin_array()) return false;
      return read_elements(r, out) && r.end_array_exact();
    }
    return r.invalid_type(desc.expecting);
  }

  // Reads the object form; the keys in `skip` belong to someone else.
  static bool read_object(Reader& r, T& out, const detail::SkipKeys& skip) {
    Mark start = r.mark();
    if (!r.begin_object()) return false;
    std::array<bool, N == 0 ? 1 : N> seen{};
    std::size_t hint = 0;
    for (;;) {
      bool more = false;
      std::string_view key;
      if (!r.next_key(more, key)) return false;
      if (!more) break;
      std::size_t i = detail::find_key(keys, key, hint);
      if (i >= N || flat[i] || skip.contains(key)) {
        if (!r.colon() || !r.skip()) return false;
        continue;
      }
      if (seen[i]) {
        r.fail_duplicate_field(keys[i]);
        return r.close_failed(false);
      }
      seen[i] = true;
      hint = i + 1;
      if (!r.colon()) return false;
      bool ok = detail::with_index<N>(i, [&](auto c) { return read_member<decltype(c)::value>(r, out); });
      if (!ok) return r.close_failed(false);
    }
    if constexpr (flat_count == 0) {
      if (!complete(r, out, seen, std::make_index_sequence<N>{})) return r.close_failed(false);
      return r.end_object();
    } else {
      bool at_brace = true;
      if (!complete_flat(r, out, seen, start, at_brace, std::make_index_sequence<N>{})) {
        if (at_brace) return r.close_failed(false);
        r.position_error_here();
        return false;
      }
      return !at_brace || r.end_object();
    }
  }

  // Reads the members from an array whose '[' is taken; the caller ends the array.
  static bool read_elements(Reader& r, T& out) {
    bool ended = false;
    if (!read_all_elements(r, out, ended, std::make_index_sequence<N>{})) return r.close_failed(true);
    return true;
  }

  static void write(Writer& w, const T& v) {
    w.begin_object();
    write_members(w, v);
    w.end_object();
  }
  static void write_members(Writer& w, const T& v) { write_all(w, v, std::make_index_sequence<N>{}); }

 private:
  template <class Seen, std::size_t... I>
  static bool complete(Reader& r, T& out, const Seen& seen, std::index_sequence<I...>) {
    return ((seen[I] || MemberRule<MemberType<I>>::missing(out.*(std::get<I>(desc.fields).ptr)) ||
             r.fail_missing_field(keys[I])) &&
            ...);
  }
  // Missing members in declared order; a flattened member reads the object again
  // from `start`, after which the reader stands behind the object.
  template <class Seen, std::size_t... I>
  static bool complete_flat(Reader& r, T& out, const Seen& seen, const Mark& start, bool& at_brace,
                            std::index_sequence<I...>) {
    return (complete_one<I>(r, out, seen, start, at_brace) && ...);
  }
  template <std::size_t I, class Seen>
  static bool complete_one(Reader& r, T& out, const Seen& seen, const Mark& start, bool& at_brace) {
    auto& m = out.*(std::get<I>(desc.fields).ptr);
    using M = MemberType<I>;
    if constexpr (detail::IsFlatten<M>::value) {
      r.rewind(start);
      r.enter_buffered();
      bool ok = detail::Flat<std::remove_cvref_t<decltype(m.value)>>::read(r, m.value, detail::SkipKeys{own_keys, {}});
      r.leave_buffered();
      r.rewind(start);
      r.skip();
      at_brace = false;
      return ok;
    } else {
      return seen[I] || MemberRule<M>::missing(m) || r.fail_missing_field(keys[I]);
    }
  }
  template <std::size_t... I>
  static bool read_all_elements(Reader& r, T& out, bool& ended, std::index_sequence<I...>) {
    return (read_element<I>(r, out, ended) && ...);
  }
  template <std::size_t... I>
  static void write_all(Writer& w, const T& v, std::index_sequence<I...>) {
    (write_member<I>(w, v), ...);
  }
  template <std::size_t I>
  static bool read_member(Reader& r, T& out) {
    if constexpr (detail::IsFlatten<MemberType<I>>::value) return false;  // never keyed
    else return Codec<MemberType<I>>::read(r, out.*(std::get<I>(desc.fields).ptr));
  }
  template <std::size_t I>
  static bool read_element(Reader& r, T& out, bool& ended) {
    using M = MemberType<I>;
    if constexpr (detail::IsFlatten<M>::value) return false;  // such records have no array form
    else return read_element_of<I>(r, out, ended);
  }
  template <std::size_t I>
  static bool read_element_of(Reader& r, T& out, bool& ended) {
    auto& m = out.*(std::get<I>(desc.fields).ptr);
    using M = MemberType<I>;
    // A member past the array form's prefix is not in the array: it reads as
    // missing, and the array ends after the prefix.
    if constexpr (I >= desc.array_members) return MemberRule<M>::missing(m);
    if (!ended) {
      bool more = false;
      if (!r.next_element(more)) return false;
      ended = !more;
    }
    if (ended) {
      if (MemberRule<M>::seq_default) return true;
      // Where the record allows it, a nullable member may be left off the end
      // of the array form: it reads as missing.
      if constexpr (MemberRule<M>::seq_missing)
        if (desc.array_form == detail::ArrayForm::NullableTail) return MemberRule<M>::missing(m);
      if (desc.array_form == detail::ArrayForm::Short && MemberRule<M>::missing(m)) return true;
      std::string expected(desc.expecting);
      expected += " with ";
      expected += std::to_string(desc.array_members);
      expected += desc.array_members == 1 ? " element" : " elements";
      return r.fail_invalid_length(I, expected);
    }
    return Codec<M>::read(r, m);
  }
  template <std::size_t I>
  static void write_member(Writer& w, const T& v) {
    const auto& m = v.*(std::get<I>(desc.fields).ptr);
    if constexpr (detail::IsFlatten<MemberType<I>>::value) {
      detail::Flat<std::remove_cvref_t<decltype(m.value)>>::write(w, m.value);
    } else {
      if (MemberRule<MemberType<I>>::omit(m)) return;
      w.key(std::get<I>(desc.fields).key);
      Codec<MemberType<I>>::write(w, m);
    }
  }
};

// Enumerations of texts.
template <detail::DescribedEnum E>
struct Codec<E> {
  static constexpr auto desc = vestrano_json_enum(static_cast<E*>(nullptr));
  static constexpr std::size_t N = desc.entries.size();
  static constexpr auto texts = [] {
    std::array<std::string_view, N> t{};
    for (std::size_t i = 0; i < N; ++i) t[i] = desc.entries[i].text;
    return t;
  }();

  static bool read(Reader& r, E& out) {
    std::size_t i = 0;
    if (!detail::read_enum(r, texts, desc.other, i)) return false;
    out = desc.entries[i].value;
    return true;
  }
  static void write(Writer& w, E v) { w.string(text(v)); }
  static std::string_view text(E v) {
    for (const auto& e : desc.entries)
      if (e.value == v) return e.text;
    return {};
  }
  static std::optional<E> parse(std::string_view s) {
    std::size_t i = 0;
    if (detail::find_enum_text(texts, s, i)) return desc.entries[i].value;
    if (desc.other >= 0) return desc.entries[static_cast<std::size_t>(desc.other)].value;
    return std::nullopt;
  }
};

template <detail::DescribedEnum E>
struct Codec<EnumOrIndex<E>> {
  static bool read(Reader& r, EnumOrIndex<E>& out) {
    Token t;
    if (!r.peek(t)) return false;
    if (t != Token::Number) return Codec<E>::read(r, out.value);
    Number n;
    if (!r.read_number(n, "")) return false;
    if (n.form != Number::Form::Unsigned) return r.fail_invalid_type(Reader::describe(n), "variant identifier");
    if (n.u >= Codec<E>::N)
      return r.fail_invalid_value(Reader::describe(n), "variant index 0 <= i < " + std::to_string(Codec<E>::N));
    out.value = Codec<E>::desc.entries[static_cast<std::size_t>(n.u)].value;
    return true;
  }
  static void write(Writer& w, const EnumOrIndex<E>& v) { Codec<E>::write(w, v.value); }
};

template <detail::DescribedEnum E>
struct MapKey<E> {
  static bool read(Reader& r, std::string_view text, E& out) {
    std::size_t i = 0;
    if (detail::find_enum_text(Codec<E>::texts, text, i)) {
      out = Codec<E>::desc.entries[i].value;
      return true;
    }
    if (Codec<E>::desc.other >= 0) {
      out = Codec<E>::desc.entries[static_cast<std::size_t>(Codec<E>::desc.other)].value;
      return true;
    }
    return r.fail_unknown_variant(text, Codec<E>::texts);
  }
  static std::string_view text(E k) { return Codec<E>::text(k); }
};

namespace detail {
// Reads a value more than once: `attempts(start)` tries the alternatives, each from
// `start`; when none fits, the union's own message replaces theirs.
template <class F>
bool read_alternatives(Reader& r, std::string_view name, F&& attempts) {
  Mark start = r.mark();
  if (!r.skip()) return false;
  Mark end = r.mark();
  r.enter_buffered();
  bool ok = attempts(start);
  r.leave_buffered();
  r.rewind(end);
  if (ok) return true;
  r.clear_error();
  std::string message("data did not match any variant of untagged enum ");
  message += name;
  return r.fail_custom(std::move(message));
}
}  // namespace detail

// Untagged unions: the first alternative, in order, that reads the value.
template <detail::DescribedUntagged U>
struct Codec<U> {
  static constexpr auto desc = vestrano_json_untagged(static_cast<U*>(nullptr));
  using Variant = std::remove_cvref_t<decltype(detail::as_variant(std::declval<U&>()))>;
  static constexpr std::size_t Size = std::variant_size_v<Variant>;
  template <std::size_t I>
  using Alt = std::variant_alternative_t<I, Variant>;

  static bool read(Reader& r, U& out) {
    return detail::read_alternatives(r, desc.name, [&](const Mark& start) {
      return try_all(r, out, start, std::make_index_sequence<Size>{});
    });
  }
  static void write(Writer& w, const U& v) {
    const Variant& var = detail::as_variant(v);
    detail::with_index<Size>(var.index(), [&](auto c) { return write_alt<decltype(c)::value>(w, var); });
  }

 private:
  template <std::size_t... I>
  static bool try_all(Reader& r, U& out, const Mark& start, std::index_sequence<I...>) {
    return (try_one<I>(r, out, start) || ...);
  }
  template <std::size_t I>
  static bool try_one(Reader& r, U& out, const Mark& start) {
    r.rewind(start);
    return Codec<Alt<I>>::read(r, detail::as_variant(out).template emplace<I>());
  }
  template <std::size_t I>
  static bool write_alt(Writer& w, const Variant& var) {
    Codec<Alt<I>>::write(w, std::get<I>(var));
    return true;
  }
};

// Tagged unions: std::variant (or a type derived from one) of records.
template <detail::DescribedUnion U>
struct Codec<U> {
  static constexpr auto desc = vestrano_json_union(static_cast<U*>(nullptr));
  using Variant = std::remove_cvref_t<decltype(detail::as_variant(std::declval<U&>()))>;
  static constexpr std::size_t Named = desc.names.size();
  static constexpr std::size_t Size = std::variant_size_v<Variant>;
  static_assert(Size == Named + (desc.fallback ? 1 : 0), "every alternative of a tagged union needs its tag");
  template <std::size_t I>
  using Alt = std::variant_alternative_t<I, Variant>;

  static bool read(Reader& r, U& out) {
    if constexpr (!desc.fallback) {
      return read_tagged(r, out, {});
    } else {
      // The tagged alternatives first, then the untagged one.
      return detail::read_alternatives(r, desc.name, [&](const Mark& start) {
        r.rewind(start);
        if (read_tagged(r, out, {})) return true;
        r.rewind(start);
        return Codec<Alt<Named>>::read(r, emplace<Named>(out));
      });
    }
  }

  static void write(Writer& w, const U& v) {
    const Variant& var = detail::as_variant(v);
    detail::with_index<Size>(var.index(), [&](auto c) {
      constexpr std::size_t I = decltype(c)::value;
      if constexpr (I < Named) {
        w.begin_object();
        write_alt_members<I>(w, var);
        w.end_object();
      } else {
        Codec<Alt<I>>::write(w, std::get<I>(var));
      }
      return true;
    });
  }

  // The tag and the alternative's members, inside an object the caller opened.
  static void write_members(Writer& w, const U& v) {
    const Variant& var = detail::as_variant(v);
    detail::with_index<Named>(var.index(), [&](auto c) {
      write_alt_members<decltype(c)::value>(w, var);
      return true;
    });
  }

  // Reads the union from the object at hand, passing over the keys in `outer`.
  static bool read_tagged(Reader& r, U& out, const detail::SkipKeys& outer) {
    Token t;
    if (!r.peek(t)) return false;
    std::string expecting("internally tagged enum ");
    expecting += desc.name;
    if (t == Token::Array) return read_array(r, out);
    if (t != Token::Object) return r.invalid_type(expecting);
    // First pass: find the tag wherever it stands.
    Mark start = r.mark();
    if (!r.begin_object()) return false;
    std::optional<std::size_t> index;
    for (;;) {
      bool more = false;
      std::string_view key;
      if (!r.next_key(more, key)) return false;
      if (!more) break;
      if (key == desc.tag && !outer.contains(key)) {
        if (index) {
          r.fail_duplicate_field(desc.tag);
          return r.close_failed(false);
        }
        std::size_t i = 0;
        if (!r.colon() || !detail::read_tag(r, desc.names, i)) return r.close_failed(false);
        index = i;
      } else if (!r.colon() || !r.skip()) {
        return false;
      }
    }
    if (!index) {
      r.fail_missing_field(desc.tag);
      return r.close_failed(false);
    }
    if (!r.end_object()) return false;
    // Second pass: the alternative's members.
    Mark end = r.mark();
    r.rewind(start);
    r.enter_buffered();
    detail::SkipKeys skip{outer.keys, desc.tag};
    bool ok = detail::with_index<Named>(*index, [&](auto c) { return read_alt_object<decltype(c)::value>(r, out, skip); });
    r.leave_buffered();
    if (!ok) r.rewind(end);
    return ok;
  }

 private:
  template <std::size_t I>
  static Alt<I>& emplace(U& out) {
    return detail::as_variant(out).template emplace<I>();
  }
  template <std::size_t I>
  static bool read_alt_object(Reader& r, U& out, const detail::SkipKeys& skip) {
    return Codec<Alt<I>>::read_object(r, emplace<I>(out), skip);
  }
  template <std::size_t I>
  static void write_alt_members(Writer& w, const Variant& var) {
    w.key(desc.tag);
    w.string(desc.names[I]);
    Codec<Alt<I>>::write_members(w, std::get<I>(var));
  }
  template <std::size_t I>
  static bool read_alt_elements(Reader& r, U& out) {
    return Codec<Alt<I>>::read_elements(r, emplace<I>(out)) && r.end_array_exact();
  }

  static bool read_array(Reader& r, U& out) {
    if (!r.begin_array()) return false;
    bool more = false;
    if (!r.next_element(more)) return false;
    if (!more) {
      r.fail_missing_field(desc.tag);
      return r.close_failed(true);
    }
    std::size_t i = 0;
    if (!detail::read_tag(r, desc.names, i)) return r.close_failed(true);
    // The other elements are checked first, then read as the alternative's members.
    Mark rest = r.mark();
    for (;;) {
      if (!r.next_element(more)) return false;
      if (!more) break;
      if (!r.skip()) return false;
    }
    if (!r.end_array()) return false;
    Mark end = r.mark();
    r.rewind(rest);
    r.enter_buffered();
    bool ok = detail::with_index<Named>(i, [&](auto c) { return read_alt_elements<decltype(c)::value>(r, out); });
    r.leave_buffered();
    if (!ok) r.rewind(end);
    return ok;
  }
};

namespace detail {
template <Described T>
struct Flat<T> {
  static bool read(Reader& r, T& out, const SkipKeys& skip) { return Codec<T>::read_object(r, out, skip); }
  static void write(Writer& w, const T& v) { Codec<T>::write_members(w, v); }
};
template <DescribedUnion U>
struct Flat<U> {
  static bool read(Reader& r, U& out, const SkipKeys& skip) { return Codec<U>::read_tagged(r, out, skip); }
  static void write(Writer& w, const U& v) { Codec<U>::write_members(w, v); }
};
template <class V, class C, class A>
struct Flat<std::map<std::string, V, C, A>> {
  static bool read(Reader& r, std::map<std::string, V, C, A>& out, const SkipKeys& skip) {
    if (!r.begin_object()) return false;
    out.clear();
    for (;;) {
      bool more = false;
      std::string_view k;
      if (!r.next_key(more, k)) return false;
      if (!more) break;
      if (skip.contains(k)) {
        if (!r.colon() || !r.skip()) return false;
        continue;
      }
      std::string key(k);
      V value{};
      if (!r.colon() || !Codec<V>::read(r, value)) return false;
      out.insert_or_assign(std::move(key), std::move(value));
    }
    return r.end_object();
  }
  static void write(Writer& w, const std::map<std::string, V, C, A>& v) {
    for (const auto& [k, e] : v) {
      w.key(k);
      Codec<V>::write(w, e);
    }
  }
};
}  // namespace detail

// ---------------------------------------------------------------------------
// Entry points

template <class T>
JsonResult<T> read(std::string_view text) {
  T value{};
  if (auto e = detail::run_read_text(
          text, [](Reader& r, void* p) { return Codec<T>::read(r, *static_cast<T*>(p)); }, &value))
    return std::unexpected(std::move(*e));
  return value;
}
template <class T>
JsonResult<T> read(const char* text) {
  return read<T>(std::string_view(text));
}
template <class T>
JsonResult<T> read(const std::string& text) {
  return read<T>(std::string_view(text));
}
// Reads from a parsed value; messages carry no position.
template <class T>
JsonResult<T> read(const nlohmann::json& value) {
  T out{};
  if (auto e = detail::run_read_value(
          value, [](Reader& r, void* p) { return Codec<T>::read(r, *static_cast<T*>(p)); }, &out))
    return std::unexpected(std::move(*e));
  return out;
}

// Compact text, keys in declared order.
template <class T>
void write_text_to(std::string& out, const T& value) {
  detail::run_write_text(
      out, [](Writer& w, const void* p) { Codec<T>::write(w, *static_cast<const T*>(p)); }, &value);
}
template <class T>
std::string write_text(const T& value) {
  std::string out;
  write_text_to(out, value);
  return out;
}
// A value (objects with sorted keys).
template <class T>
void write_value_to(nlohmann::json& out, const T& value) {
  detail::run_write_value(
      out, [](Writer& w, const void* p) { Codec<T>::write(w, *static_cast<const T*>(p)); }, &value);
}
template <class T, class J = nlohmann::json>
J to_value(const T& value) {
  J out;
  write_value_to(out, value);
  return out;
}

// The most arrays and objects a JSON text may hold open at once, for both
// readers (records and plain values): a text deeper than this is refused as
// unreadable. Peers nest a few levels, a description a dozen or two; a
// reader that recurses per level stays far inside a thread's stack, and so
// does every walk over a value once it is read (writing it, masking it).
inline constexpr std::size_t kMaxNesting = 127;

// Outside text whose shape is not declared, parsed into the plain value
// nlohmann::json::parse(text, nullptr, false) gives, at about the cost of a
// copy of the text (value_text.cpp); a NUL byte anywhere, or a text nested
// deeper than kMaxNesting, makes the value discarded too. (nlohmann's reader
// takes a NUL for the end of the input and so accepts "1\0garbage" as 1;
// JSON text never holds one.)
nlohmann::json parse_value_text(std::string_view text);

// The text of an enumeration value, and the value of a text.
template <detail::DescribedEnum E>
std::string_view enum_text(E v) {
  return Codec<E>::text(v);
}
template <detail::DescribedEnum E>
std::optional<E> enum_from_text(std::string_view s) {
  return Codec<E>::parse(s);
}
// Every value of an enumeration, in declared order.
template <detail::DescribedEnum E>
constexpr auto enum_values() {
  std::array<E, Codec<E>::N> out{};
  for (std::size_t i = 0; i < Codec<E>::N; ++i) out[i] = Codec<E>::desc.entries[i].value;
  return out;
}

}  // namespace vestrano::json

// ---------------------------------------------------------------------------
// Declaration macros

#define VJ_DETAIL_SECOND_(a, b, ...) b
#define VJ_DETAIL_SECOND(...) VJ_DETAIL_SECOND_(__VA_ARGS__)
#define VJ_DETAIL_IS_PAREN_PROBE(...) ~, 1
#define VJ_DETAIL_IS_PAREN(x) VJ_DETAIL_SECOND(VJ_DETAIL_IS_PAREN_PROBE x, 0, ~)
#define VJ_DETAIL_CAT_(a, b) a##b
#define VJ_DETAIL_CAT(a, b) VJ_DETAIL_CAT_(a, b)

#define VJ_DETAIL_FIELD(x) VJ_DETAIL_CAT(VJ_DETAIL_FIELD_, VJ_DETAIL_IS_PAREN(x))(x)
#define VJ_DETAIL_FIELD_0(x) ::vestrano::json::detail::field(#x, &vj_Self::x)
#define VJ_DETAIL_FIELD_1(x) VJ_DETAIL_FIELD_KEYED x
#define VJ_DETAIL_FIELD_KEYED(m, key) ::vestrano::json::detail::field(key, &vj_Self::m)

#define VJ_DETAIL_RECORD(Type, expecting, array_form, ...)                                       \
  [[maybe_unused]] constexpr auto vestrano_json_record(Type*) {                                  \
    using vj_Self [[maybe_unused]] = Type;                                                       \
    return ::vestrano::json::detail::record<Type>(expecting, array_form __VA_OPT__(, )           \
                                                      __VA_OPT__(VJ_DETAIL_FOR_EACH(VJ_DETAIL_FIELD, __VA_ARGS__))); \
  }

// A record; each entry is a member (key = its name) or (member, "key").
#define JSON_RECORD(Type, ...) VJ_DETAIL_RECORD(Type, "struct " #Type, true, __VA_ARGS__)
#define JSON_RECORD_KEYS(Type, ...) JSON_RECORD(Type, __VA_ARGS__)
// A record read from objects only (no array form).
#define JSON_RECORD_OBJECT_ONLY(Type, ...) VJ_DETAIL_RECORD(Type, "struct " #Type, false, __VA_ARGS__)
// A record whose array form may end early: the members left out read as missing
// (empty for optional members; a required member left out fails the length).
#define JSON_RECORD_SHORT_ARRAY(Type, ...) \
  VJ_DETAIL_RECORD(Type, "struct " #Type, ::vestrano::json::detail::ArrayForm::Short, __VA_ARGS__)
// A record whose array form may end early where every member left out is
// nullable (`Tri<T>`): those read as missing; any other member left out fails.
#define JSON_RECORD_NULLABLE_TAIL(Type, ...) \
  VJ_DETAIL_RECORD(Type, "struct " #Type, ::vestrano::json::detail::ArrayForm::NullableTail, __VA_ARGS__)
// A record whose array form holds only its first `count` members; the members
// after them must be optional (they are read from the object form alone).
#define JSON_RECORD_ARRAY_PREFIX(Type, count, ...) \
  VJ_DETAIL_RECORD(Type, "struct " #Type, ::vestrano::json::detail::ArrayPrefix{count}, __VA_ARGS__)
// A record whose failure messages name it by `expecting` (e.g. "struct variant Place::Door").
#define JSON_RECORD_NAMED(Type, expecting, ...) VJ_DETAIL_RECORD(Type, expecting, true, __VA_ARGS__)

#define VJ_DETAIL_ENUM_ENTRY(x) VJ_DETAIL_ENUM_ENTRY_I x
#define VJ_DETAIL_ENUM_ENTRY_I(v, text) ::vestrano::json::detail::EnumEntry<vj_Self>{vj_Self::v, text}

// An enumeration of texts: JSON_ENUM(Type, (Value, "text"), ...).
#define JSON_ENUM(Type, ...)                                                                        \
  [[maybe_unused]] constexpr auto vestrano_json_enum(Type*) {                                       \
    using vj_Self = Type;                                                                           \
    return ::vestrano::json::detail::enumeration<Type>(-1, VJ_DETAIL_FOR_EACH(VJ_DETAIL_ENUM_ENTRY, __VA_ARGS__)); \
  }
// An enumeration whose unknown texts read as `Other` (itself one of the listed values).
#define JSON_ENUM_OTHER(Type, Other, ...)                                                           \
  [[maybe_unused]] constexpr auto vestrano_json_enum(Type*) {                                       \
    using vj_Self = Type;                                                                           \
    return ::vestrano::json::detail::enumeration<Type>(                                             \
        ::vestrano::json::detail::enum_index<Type>({VJ_DETAIL_FOR_EACH(VJ_DETAIL_ENUM_ENTRY, __VA_ARGS__)}, \
                                                   vj_Self::Other),                                 \
        VJ_DETAIL_FOR_EACH(VJ_DETAIL_ENUM_ENTRY, __VA_ARGS__));                                     \
  }

// A tagged union over a std::variant: the tag key, then one name per alternative in order.
#define JSON_TAGGED_UNION(Type, tag, ...)                                                       \
  [[maybe_unused]] constexpr auto vestrano_json_union(Type*) {                                  \
    return ::vestrano::json::detail::tagged_union(::vestrano::json::detail::last_name(#Type), tag, \
                                                  false, __VA_ARGS__);                          \
  }
// An untagged union over a std::variant: the first alternative that reads the value.
#define JSON_UNTAGGED_UNION(Type)                                                            \
  [[maybe_unused]] constexpr auto vestrano_json_untagged(Type*) {                            \
    return ::vestrano::json::detail::UntaggedDesc{::vestrano::json::detail::last_name(#Type)}; \
  }
// The same, with one more alternative at the end that is read without a tag when no
// tagged alternative fits, and written by its own codec.
#define JSON_TAGGED_UNION_FALLBACK(Type, tag, ...)                                              \
  [[maybe_unused]] constexpr auto vestrano_json_union(Type*) {                                  \
    return ::vestrano::json::detail::tagged_union(::vestrano::json::detail::last_name(#Type), tag, \
                                                  true, __VA_ARGS__);                           \
  }

// Explicit instantiation of a declared type's entry points (reading from text
// and from a value, writing text and a value), so that the engine is compiled
// for the type once instead of in every source that reads or writes it. Both go at global
// scope with the type's full name: JSON_EXTERN(ns::Type) in the family's
// header after the declarations, JSON_INSTANTIATE(ns::Type) in the family's
// one source file (which includes <nlohmann/json.hpp>).
#define JSON_EXTERN(Type) VJ_DETAIL_EXPLICIT(extern, Type)
#define JSON_INSTANTIATE(Type) VJ_DETAIL_EXPLICIT(, Type)
#define VJ_DETAIL_EXPLICIT(ext, Type)                                                                   \
  ext template ::vestrano::json::JsonResult<Type> vestrano::json::read<Type>(std::string_view);        \
  ext template ::vestrano::json::JsonResult<Type> vestrano::json::read<Type>(const nlohmann::json&);   \
  ext template void vestrano::json::write_text_to<Type>(std::string&, const Type&);                  \
  ext template void vestrano::json::write_value_to<Type>(nlohmann::json&, const Type&)
