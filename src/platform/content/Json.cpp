#include "platform/content/Json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <tuple>
#include <utility>
#include <fstream>
#include <nlohmann/json.hpp>
#include <memory>
#include <sstream>
#include <unordered_set>
#include <vector>

namespace pr {

namespace {

// Builds the Value tree straight from the parser's events: no intermediate DOM, and
// duplicate keys (which a DOM would silently collapse) are caught.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit ValueBuilder(Value& root) : root_(root) {}

  bool null() override { return Put(Value()); }
  bool boolean(bool b) override { return Put(Value(b)); }
  bool number_integer(number_integer_t n) override { return Put(Value(static_cast<double>(n))); }
  bool number_unsigned(number_unsigned_t n) override { return Put(Value(static_cast<double>(n))); }
  bool number_float(number_float_t n, const string_t&) override { return Put(Value(static_cast<double>(n))); }
  bool string(string_t& s) override { return Put(Value(std::move(s))); }
  bool binary(binary_t&) override { return Fail("binary values are not supported"); }

  bool start_object(std::size_t) override { return OpenContainer(Value::Object()); }
  bool key(string_t& k) override {
    Open& top = stack_.back();
    auto& members = top.value->Members();
    // Small objects are searched; large ones (a hostile file) get a set, so a file with a
    // huge object cannot make the duplicate test quadratic.
    if (!top.keys && members.size() >= kSearchLimit) {
      top.keys = std::make_unique<std::unordered_set<std::string>>();
      for (const auto& m : members) top.keys->insert(m.first);
    }
    const bool twice = top.keys ? !top.keys->insert(k).second : top.value->Find(k) != nullptr;
    if (twice) return Fail("key '" + k + "' appears twice in one object");
    members.emplace_back(std::move(k), Value());
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return OpenContainer(Value::Array()); }
  bool end_array() override { return Close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // The library's text reads "[json.exception.parse_error.101] parse error at line 3,
    // column 5: syntax error ..."; keep the part after the position, which we add ourselves.
    std::string what = ex.what();
    const std::size_t col = what.find("column ");
    if (col != std::string::npos) {
      const std::size_t colon = what.find(": ", col);
      if (colon != std::string::npos) what = what.substr(colon + 2);
    }
    // Faults without a position ("number overflow parsing '1e999'") come with the
    // library's own tag; say them in our words.
    if (const std::size_t q = what.find("number overflow parsing '"); q != std::string::npos) {
      const std::size_t start = q + 25;
      const std::size_t end = what.find('\'', start);
      const std::string token = what.substr(start, end == std::string::npos ? std::string::npos : end - start);
      back_ = token.size();  // the parser has read past the number: point at its start
      what = "the number " + token + " is too large to be a number";
    } else if (what.rfind("[json.exception.", 0) == 0) {
      const std::size_t close = what.find("] ");
      if (close != std::string::npos) what = what.substr(close + 2);
    }
    reason_ = what;
    return false;
  }

  const std::string& reason() const { return reason_; }
  std::size_t back() const { return back_; }

 private:
  // The slot the next value goes into: the root, the last key's value, or a new array item.
  Value* Slot() {
    if (stack_.empty()) return &root_;
    Value& top = *stack_.back().value;
    if (top.IsArray()) {
      top.Items().emplace_back();
      return &top.Items().back();
    }
    return &top.Members().back().second;
  }
  bool Put(Value v) {
    *Slot() = std::move(v);
    return true;
  }
  bool OpenContainer(Value v) {
    if (static_cast<int>(stack_.size()) >= kMaxJsonDepth)
      return Fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    Value* slot = Slot();
    *slot = std::move(v);
    stack_.push_back(Open{slot, nullptr});
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }
  bool Fail(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  struct Open {
    Value* value;  // stays valid: only the top container grows
    std::unique_ptr<std::unordered_set<std::string>> keys;
  };
  static constexpr std::size_t kSearchLimit = 32;

  Value& root_;
  std::vector<Open> stack_;  // containers being filled
  std::string reason_;
  std::size_t back_ = 0;
};

// 1-based line and column of a byte offset.
std::string PositionOf(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A character iterator that publishes how far the parser has read, so faults found in
// the event handler (duplicate key, depth) get a position too.
struct CountingIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p = nullptr;
  const char* begin = nullptr;
  std::size_t* readTo = nullptr;

  reference operator*() const { return *p; }
  CountingIterator& operator++() {
    ++p;
    *readTo = static_cast<std::size_t>(p - begin);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p == o.p; }
  bool operator!=(const CountingIterator& o) const { return p != o.p; }
};

// The parse of content that is well formed, several times quicker than the general
// parser's events. It gives up (false) on anything it does not take exactly as the general
// parser would (a \u escape, a byte-order mark, a malformed number, a duplicate key, any
// fault), and the general parser then reads the text from the start and says what is wrong.
class FastParser {
  // Byte classes, looked up once per byte instead of compared several times.
  enum : unsigned char { kPlain = 1, kSpace = 2 };
  static constexpr auto kClass = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[c] = kPlain;
    t['"'] = t['\\'] = 0;
    t[' '] = kPlain | kSpace;
    t['\n'] = t['\r'] = t['\t'] = kSpace;
    return t;
  }();
  static bool Is(char c, unsigned char what) { return kClass[static_cast<unsigned char>(c)] & what; }

 public:
  explicit FastParser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool Parse(Value& out) {
    SkipSpace();
    Value root;
    const auto place = [&root](auto&&... args) -> Value& {
      root = Value(std::forward<decltype(args)>(args)...);
      return root;
    };
    if (!ParseValue(place, 0)) return false;
    SkipSpace();
    if (p_ != end_) return false;
    out = std::move(root);
    return true;
  }

 private:
  // Loops run on a local pointer: a store to the member per byte would be kept because
  // the bytes read could alias it.
  void SkipSpace() {
    const char* p = p_;
    while (p < end_ && Is(*p, kSpace)) ++p;
    p_ = p;
  }
  bool Literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // `place(args...)` makes the value where it belongs (a list item, a member, the root) from
  // the arguments of a Value constructor, so no value is made first and moved there.
  template <typename Place>
  bool ParseValue(const Place& place, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        if (depth >= kMaxJsonDepth) return false;
        return ParseMembers(place(Value::Object()), depth);
      case '[':
        if (depth >= kMaxJsonDepth) return false;
        return ParseItems(place(Value::Array()), depth);
      case '"': {
        std::string s;
        if (!ParseString(s)) return false;
        place(std::move(s));
        return true;
      }
      case 't':
        if (!Literal("true")) return false;
        place(true);
        return true;
      case 'f':
        if (!Literal("false")) return false;
        place(false);
        return true;
      case 'n':
        if (!Literal("null")) return false;
        place();
        return true;
      default: {
        double d = 0;
        if (!ParseNumber(d)) return false;
        place(d);
        return true;
      }
    }
  }

  // The entries of a list or an object up to `close`, past its opening bracket: `entry`
  // reads one (false: give up); `first` runs once before the first, so empty ones stay bare.
  template <typename First, typename Entry>
  bool ParseEntries(char close, const First& first, const Entry& entry) {
    ++p_;
    SkipSpace();
    if (p_ < end_ && *p_ == close) {
      ++p_;
      return true;
    }
    first();
    for (;;) {
      if (!entry()) return false;
      SkipSpace();
      if (p_ == end_) return false;
      if (*p_ == close) {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      SkipSpace();
    }
  }

  bool ParseMembers(Value& out, int depth) {
    auto& members = out.Members();
    std::string key;
    const auto place = [&](auto&&... args) -> Value& {
      return members
          .emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                        std::forward_as_tuple(std::forward<decltype(args)>(args)...))
          .second;
    };
    return ParseEntries(
        '}', [&] { members.reserve(4); },
        [&] {
          if (p_ == end_ || *p_ != '"') return false;
          key.clear();
          if (!ParseString(key)) return false;
          // Duplicates are for the general parser to name; large objects are left to it too.
          if (members.size() >= kSearchLimit) return false;
          for (const auto& m : members)
            if (m.first == key) return false;
          SkipSpace();
          if (p_ == end_ || *p_ != ':') return false;
          ++p_;
          SkipSpace();
          return ParseValue(place, depth + 1);
        });
  }

  bool ParseItems(Value& out, int depth) {
    auto& items = out.Items();
    const auto place = [&items](auto&&... args) -> Value& {
      return items.emplace_back(std::forward<decltype(args)>(args)...);
    };
    return ParseEntries(
        ']', [&] { items.reserve(4); }, [&] { return ParseValue(place, depth + 1); });
  }

  // Bytes from p_ that form one well-formed UTF-8 character past ASCII (0 when they do not).
  std::size_t Utf8Length() const {
    const auto at = [&](std::ptrdiff_t i) { return p_ + i < end_ ? static_cast<unsigned char>(p_[i]) : 0u; };
    const auto in = [](unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
    const unsigned c = at(0);
    if (in(c, 0xC2, 0xDF)) return in(at(1), 0x80, 0xBF) ? 2 : 0;
    if (in(c, 0xE0, 0xEF)) {
      const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (in(c, 0xF0, 0xF4)) {
      const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
  }

  bool ParseString(std::string& out) {
    ++p_;  // the opening quote
    for (;;) {
      const char* run = p_;
      const char* p = p_;
      while (p < end_ && Is(*p, kPlain)) ++p;
      p_ = p;
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const std::size_t n = Utf8Length();
        if (n == 0) return false;
        out.append(p_, n);
        p_ += n;
        continue;
      }
      // An escape.
      if (++p_ == end_) return false;
      switch (*p_) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return false;  // \u and faults
      }
      ++p_;
    }
  }

  // As the general parser reads numbers: a whole number as a 64-bit integer (signed when
  // negative), anything else, or a whole number past 64 bits, as a double; then a double.
  bool ParseNumber(double& out) {
    const char* start = p_;
    const char* q = p_;
    const auto digit = [&](const char* at) { return at < end_ && *at >= '0' && *at <= '9'; };
    if (q < end_ && *q == '-') ++q;
    if (!digit(q)) return false;
    if (*q == '0') {
      ++q;
    } else {
      while (digit(q)) ++q;
    }
    bool whole = true;
    if (q < end_ && *q == '.') {
      whole = false;
      ++q;
      if (!digit(q)) return false;
      while (digit(q)) ++q;
    }
    if (q < end_ && (*q == 'e' || *q == 'E')) {
      whole = false;
      ++q;
      if (q < end_ && (*q == '+' || *q == '-')) ++q;
      if (!digit(q)) return false;
      while (digit(q)) ++q;
    }
    p_ = q;
    if (whole) {
      if (*start == '-') {
        std::int64_t n = 0;
        const auto r = std::from_chars(start, q, n);
        if (r.ec == std::errc() && r.ptr == q) {
          out = static_cast<double>(n);
          return true;
        }
      } else {
        std::uint64_t n = 0;
        const auto r = std::from_chars(start, q, n);
        if (r.ec == std::errc() && r.ptr == q) {
          out = static_cast<double>(n);
          return true;
        }
      }
    }
    double d = 0;
    const auto r = std::from_chars(start, q, d);
    if (r.ec != std::errc() || r.ptr != q || !std::isfinite(d)) return false;
    out = d;
    return true;
  }

  static constexpr std::size_t kSearchLimit = 32;
  const char* p_;
  const char* end_;
};

}  // namespace

bool ParseJsonText(std::string_view text, const std::string& fileName, Value& out, std::string& error) {
  {
    Value fast;
    if (FastParser(text).Parse(fast)) {
      out = std::move(fast);
      return true;
    }
  }
  Value root;
  ValueBuilder builder(root);
  try {
    // Plain pointers on the way that nearly always succeeds; a failure is parsed again
    // with a counting iterator to learn where it stopped.
    if (nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                  nlohmann::json::input_format_t::json, true)) {
      out = std::move(root);
      return true;
    }
    Value scratch;
    ValueBuilder again(scratch);
    std::size_t readTo = 0;
    const CountingIterator first{text.data(), text.data(), &readTo};
    const CountingIterator last{text.data() + text.size(), text.data(), &readTo};
    nlohmann::json::sax_parse(first, last, &again, nlohmann::json::input_format_t::json, true);
    // The parser has consumed the offending character; point at it.
    std::size_t at = readTo > 0 ? readTo - 1 : 0;
    at = at >= again.back() ? at - again.back() : 0;
    error = fileName + ": " + PositionOf(text, at) + ": " + again.reason();
  } catch (const std::exception& ex) {
    error = fileName + ": " + ex.what();
  }
  return false;
}

bool ParseJsonFile(const std::string& path, Value& out, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    // A directory opens as a stream on Linux and then reads as empty text.
    error = path + ": is a directory, not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open the file";
    return false;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    error = path + ": cannot read the file";
    return false;
  }
  return ParseJsonText(buf.str(), path, out, error);
}

}  // namespace pr
