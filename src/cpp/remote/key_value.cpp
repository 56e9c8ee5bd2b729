/*
 * Converts key values between the protobuf message, the internal variant and the text used in
 * answers. ReadValue and ToMessage are opposites, and neither converts between types.
 */
#include "key_value.h"

#include <cstdio>

namespace remote {

const char *TypeName(ValueType type) {
  switch (type) {
    case ValueType::kBool:
      return "bool";
    case ValueType::kInt:
      return "int";
    case ValueType::kFloat:
      return "float";
  }
  return "";
}

ValueType TypeOf(const KeyValue &value) {
  if (std::holds_alternative<bool>(value)) return ValueType::kBool;
  if (std::holds_alternative<int32_t>(value)) return ValueType::kInt;
  return ValueType::kFloat;
}

// The alternative must match exactly: an int_value of 1 for a float key gives none and is not
// widened to 1.0.
std::optional<KeyValue> ReadValue(const zandel::v4::Value &message, ValueType type) {
  using Kind = zandel::v4::Value::KindCase;
  switch (type) {
    case ValueType::kBool:
      if (message.kind_case() == Kind::kBoolValue) return KeyValue(message.bool_value());
      break;
    case ValueType::kInt:
      if (message.kind_case() == Kind::kIntValue) return KeyValue(message.int_value());
      break;
    case ValueType::kFloat:
      if (message.kind_case() == Kind::kFloatValue) return KeyValue(message.float_value());
      break;
  }
  return std::nullopt;
}

zandel::v4::Value ToMessage(const KeyValue &value) {
  zandel::v4::Value message;
  if (const bool *b = std::get_if<bool>(&value)) {
    message.set_bool_value(*b);
  } else if (const int32_t *i = std::get_if<int32_t>(&value)) {
    message.set_int_value(*i);
  } else {
    // Float is the last alternative left here; a fourth type in KeyValue would make std::get
    // throw.
    message.set_float_value(std::get<float>(value));
  }
  return message;
}

std::string IntText(int64_t value) { return std::to_string(value); }

std::string FloatText(double value) {
  // The first call only measures, so large values are not cut off. For 1.0 it returns 8, the
  // buffer gets 9 characters to hold the terminating null, and the resize drops that null again.
  const int length = std::snprintf(nullptr, 0, "%.6f", value);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.6f", value);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace remote
