#pragma once
// The values of the dotted keys: every key has one type, bool, int (32-bit)
// or float (32-bit), the same for Get and Set; and the number texts of the
// answers (ints in decimal, floats with six decimals in fixed notation).
// Pure: no Qt, no state; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "orvanta_remote.pb.h"

namespace remote {

enum class ValueType { kBool, kInt, kFloat };

// A value of one of the three types.
using KeyValue = std::variant<bool, int32_t, float>;

// "bool", "int" or "float".
const char *TypeName(ValueType type);
ValueType TypeOf(const KeyValue &value);

// The value `message` holds when its alternative is `type`; none for another
// alternative, string_value, or no alternative at all.
std::optional<KeyValue> ReadValue(const zandel::v4::Value &message, ValueType type);
// The message with the alternative of the value's type set.
zandel::v4::Value ToMessage(const KeyValue &value);

// "-1224", "10".
std::string IntText(int64_t value);
// Six decimals in fixed notation: "1.000000", "0.001000"; "nan", "inf".
std::string FloatText(double value);

}  // namespace remote
