#include "support/json_value.h"

#include <charconv>
#include <stdexcept>

#include "infra/text_utils.h"

namespace quorix::test {

class JsonParser {
 public:
  explicit JsonParser(std::string_view s) : s_(s) {}

  JsonValue Document() {
    JsonValue v = Value();
    SkipSpace();
    if (pos_ != s_.size()) Fail("trailing characters");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(pos_));
  }
  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }
  bool Consume(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  void Expect(char c) {
    SkipSpace();
    if (pos_ >= s_.size() || s_[pos_] != c) Fail(std::string("expected '") + c + "'");
    ++pos_;
  }

  JsonValue Value() {
    SkipSpace();
    if (pos_ >= s_.size()) Fail("unexpected end");
    JsonValue v;
    const char c = s_[pos_];
    if (c == '{') {
      v.type_ = JsonValue::Type::Object;
      ++pos_;
      SkipSpace();
      if (pos_ < s_.size() && s_[pos_] == '}') {
        ++pos_;
        return v;
      }
      while (true) {
        SkipSpace();
        std::string key = String();
        Expect(':');
        v.object_.emplace_back(std::move(key), Value());
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.type_ = JsonValue::Type::Array;
      ++pos_;
      SkipSpace();
      if (pos_ < s_.size() && s_[pos_] == ']') {
        ++pos_;
        return v;
      }
      while (true) {
        v.array_.push_back(Value());
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.type_ = JsonValue::Type::String;
      v.string_ = String();
      return v;
    }
    if (Consume("true")) {
      v.type_ = JsonValue::Type::Bool;
      v.bool_ = true;
      return v;
    }
    if (Consume("false")) {
      v.type_ = JsonValue::Type::Bool;
      return v;
    }
    if (Consume("null")) return v;
    v.type_ = JsonValue::Type::Number;
    size_t end = pos_;
    while (end < s_.size() && std::string_view("+-0123456789.eE").find(s_[end]) != std::string_view::npos)
      ++end;
    const char* first = s_.data() + pos_;
    auto [p, ec] = std::from_chars(first, s_.data() + end, v.number_);
    if (ec != std::errc() || p != s_.data() + end || end == pos_) Fail("bad number");
    pos_ = end;
    return v;
  }

  char32_t Hex4() {
    if (pos_ + 4 > s_.size()) Fail("short \\u escape");
    char32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[pos_++];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= static_cast<char32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= static_cast<char32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= static_cast<char32_t>(h - 'A' + 10);
      else
        Fail("bad \\u escape");
    }
    return v;
  }

  std::string String() {
    if (pos_ >= s_.size() || s_[pos_] != '"') Fail("expected a string");
    ++pos_;
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) Fail("unterminated string");
      const char c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) Fail("unterminated escape");
      const char e = s_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          char32_t cp = Hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF && Consume("\\u")) {
            const char32_t low = Hex4();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          Fail("bad escape");
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

JsonValue JsonValue::Parse(std::string_view text) { return JsonParser(text).Document(); }

static std::runtime_error TypeError(const char* want) {
  return std::runtime_error(std::string("JSON value is not ") + want);
}

bool JsonValue::AsBool() const {
  if (type_ != Type::Bool) throw TypeError("a boolean");
  return bool_;
}
double JsonValue::AsNumber() const {
  if (type_ != Type::Number) throw TypeError("a number");
  return number_;
}
const std::string& JsonValue::AsString() const {
  if (type_ != Type::String) throw TypeError("a string");
  return string_;
}
const std::vector<JsonValue>& JsonValue::AsArray() const {
  if (type_ != Type::Array) throw TypeError("an array");
  return array_;
}
const std::vector<std::pair<std::string, JsonValue>>& JsonValue::AsObject() const {
  if (type_ != Type::Object) throw TypeError("an object");
  return object_;
}

const JsonValue* JsonValue::Find(std::string_view key) const {
  if (type_ != Type::Object) return nullptr;
  for (const auto& [k, v] : object_)
    if (k == key) return &v;
  return nullptr;
}

const JsonValue& JsonValue::operator[](std::string_view key) const {
  const JsonValue* v = Find(key);
  if (!v) throw std::runtime_error("JSON object has no key '" + std::string(key) + "'");
  return *v;
}

const JsonValue& JsonValue::operator[](size_t i) const {
  const auto& a = AsArray();
  if (i >= a.size()) throw std::runtime_error("JSON array index out of range");
  return a[i];
}

size_t JsonValue::size() const {
  if (type_ == Type::Array) return array_.size();
  if (type_ == Type::Object) return object_.size();
  throw TypeError("an array or object");
}

}  // namespace quorix::test
