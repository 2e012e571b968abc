// See Json.h.
#include "journal/Json.h"

#include <cstdio>
#include <limits>

namespace vorn {

namespace {

void DumpString(const std::string& text, std::string& out) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast to unsigned char keeps bytes from 0x80 up, which are negative as char, from
        // counting as controls.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Recursive descent over the text; a nesting deeper than any record's is refused.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The whole text must be one value with only blanks after it; "{}x" fails at the x.
  Json Document() {
    Json value = Value(0);
    Blanks();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  static constexpr int MaxDepth = 32;

  [[noreturn]] void Fail(const std::string& what) const {
    throw EJsonFormat("not JSON at byte " + std::to_string(at_) + ": " + what);
  }
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  // Compares a literal without a bound check of its own: substr clips at the end, so "tru" at the
  // end of the text simply does not match.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  Json Value(int depth) {
    // The top value is depth 0 and each array or object adds one, so a value at depth 33 is
    // refused before it is read, bounding the recursion.
    if (depth > MaxDepth) Fail("nested too deeply");
    Blanks();
    if (at_ >= text_.size()) Fail("value missing");
    const char c = text_[at_];
    if (c == '{') return ObjectValue(depth);
    if (c == '[') return ArrayValue(depth);
    if (c == '"') return Json(String());
    // A word only has to begin here; what follows, as in "truex", is refused by the caller's next
    // Take or by Document.
    if (Word("true")) return Json(true);
    if (Word("false")) return Json(false);
    if (Word("null")) return Json();
    if (c == '-' || (c >= '0' && c <= '9')) return Json(Number());
    Fail("unexpected character");
  }

  Json ObjectValue(int depth) {
    Expect('{');
    Json object = Json::Object();
    // An empty object returns here; after a comma a member name is required, so a trailing comma
    // as in {"a":1,} fails with "member name missing".
    if (Take('}')) return object;
    do {
      Blanks();
      if (at_ >= text_.size() || text_[at_] != '"') Fail("member name missing");
      std::string key = String();
      // Set would silently replace a repeated member, so duplicates are refused here instead.
      if (object.Find(key)) Fail("member \"" + key + "\" twice");
      Expect(':');
      object.Set(key, Value(depth + 1));
    } while (Take(','));
    Expect('}');
    return object;
  }

  Json ArrayValue(int depth) {
    Expect('[');
    Json array = Json::Array();
    if (Take(']')) return array;
    do {
      array.Push(Value(depth + 1));
    } while (Take(','));
    Expect(']');
    return array;
  }

  int64_t Number() {
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9') Fail("digit missing");
    // A zero may only stand alone: "0" and "-0" give 0, "01" fails.
    if (text_[at_] == '0' && at_ + 1 < text_.size() && text_[at_ + 1] >= '0' && text_[at_ + 1] <= '9')
      Fail("leading zero");
    uint64_t value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      const unsigned digit = static_cast<unsigned>(text_[at_++] - '0');
      // Refuses the digit that would pass the int64 maximum, checked before multiplying so nothing
      // wraps. With value 922337203685477580, digit 7 still fits and gives the maximum, while
      // digit 8 fails because (max - 8) / 10 is 922337203685477579.
      if (value > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - digit) / 10) Fail("number too large");
      value = value * 10 + digit;
    }
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) Fail("not a whole number");
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  }

  unsigned Hex4() {
    if (at_ + 4 > text_.size()) Fail("short escape");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
      else Fail("bad escape");
    }
    return value;
  }

  // Encodes one code point in one to four bytes; 0xE9, for example, gives 0xC3 0xA9.
  static void AppendUtf8(unsigned code, std::string& out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string String() {
    ++at_;  // the opening quote
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) Fail("text not closed");
      const char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in text");
      // Control bytes must come escaped; bytes from 0x20 up, UTF-8 sequences included, are copied
      // as they are without checking.
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) Fail("text not closed");
      switch (text_[at_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = Hex4();
          if (code >= 0xD800 && code < 0xDC00 && Word("\\u")) {
            const unsigned low = Hex4();
            if (low < 0xDC00 || low >= 0xE000) Fail("bad surrogate pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xD800 && code < 0xE000) {
            Fail("lone surrogate");
          }
          AppendUtf8(code, out);
          break;
        }
        default: Fail("bad escape");
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

// Makes this value an object whatever it was before, then scans linearly, so members keep the
// order of their first Set and a repeated key keeps its place.
Json& Json::Set(const std::string& key, Json value) {
  type_ = Type::Object;
  for (auto& member : members_) {
    if (member.first == key) {
      member.second = std::move(value);
      return *this;
    }
  }
  members_.emplace_back(key, std::move(value));
  return *this;
}

// Likewise turns the value into an array before appending.
Json& Json::Push(Json value) {
  type_ = Type::Array;
  items_.push_back(std::move(value));
  return *this;
}

// The pointer points into members_, so a later Set that adds a member may leave it dangling.
const Json* Json::Find(std::string_view key) const {
  for (const auto& member : members_) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

std::string Json::Dump() const {
  std::string out;
  DumpTo(out);
  return out;
}

void Json::DumpTo(std::string& out) const {
  switch (type_) {
    case Type::Null: out += "null"; return;
    case Type::Bool: out += bool_ ? "true" : "false"; return;
    // Numbers are whole, so std::to_string gives the same digits Parse reads back.
    case Type::Number: out += std::to_string(number_); return;
    case Type::String: DumpString(text_, out); return;
    case Type::Array: {
      out += '[';
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) out += ',';
        items_[i].DumpTo(out);
      }
      out += ']';
      return;
    }
    case Type::Object: {
      out += '{';
      for (size_t i = 0; i < members_.size(); ++i) {
        if (i > 0) out += ',';
        DumpString(members_[i].first, out);
        out += ':';
        members_[i].second.DumpTo(out);
      }
      out += '}';
      return;
    }
  }
}

Json Json::Parse(std::string_view text) { return Parser(text).Document(); }

}  // namespace vorn
