// The small JSON the installation journal is written in: objects keep their
// members in the order given, numbers are whole (counts, sizes, releases),
// texts are UTF-8. Written compact, on one line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

// Raised for text that is not JSON of this kind.
class EJsonFormat : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Json {
 public:
  enum class Type { Null, Bool, Number, String, Array, Object };

  Json() = default;
  Json(bool value) : type_(Type::Bool), bool_(value) {}  // NOLINT: a value is a JSON value
  Json(int64_t value) : type_(Type::Number), number_(value) {}  // NOLINT
  Json(int value) : Json(static_cast<int64_t>(value)) {}  // NOLINT
  Json(std::string value) : type_(Type::String), text_(std::move(value)) {}  // NOLINT
  Json(const char* value) : Json(std::string(value)) {}  // NOLINT
  static Json Array() { return Json(Type::Array); }
  static Json Object() { return Json(Type::Object); }

  Type Kind() const { return type_; }
  bool AsBool() const { return bool_; }
  int64_t AsNumber() const { return number_; }
  const std::string& AsString() const { return text_; }
  const std::vector<Json>& Items() const { return items_; }
  const std::vector<std::pair<std::string, Json>>& Members() const { return members_; }

  // An object's member: replaced when the key is there, added at the end
  // otherwise. Returns the object, for chains.
  Json& Set(const std::string& key, Json value);
  // An array's new last item.
  Json& Push(Json value);
  // An object's member, or null.
  const Json* Find(std::string_view key) const;
  bool Empty() const { return items_.empty() && members_.empty(); }

  std::string Dump() const;
  static Json Parse(std::string_view text);

 private:
  explicit Json(Type type) : type_(type) {}
  void DumpTo(std::string& out) const;

  Type type_ = Type::Null;
  bool bool_ = false;
  int64_t number_ = 0;
  std::string text_;
  std::vector<Json> items_;
  std::vector<std::pair<std::string, Json>> members_;
};

}  // namespace vorn
