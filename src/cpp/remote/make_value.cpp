/*
 * Turns a key's value or bound into a heap-allocated message for a response, logging the
 * allocation unless the caller asks for quiet.
 */
#include "make_value.h"

#include <QDebug>
#include <cmath>

namespace remote {

void LogValueAllocation(const char *type_name) {
  qDebug() << "Alloc called, typeid(T).name()==" << type_name;
}

zandel::v4::Value *MakeKeyValue(const KeyValue &value, bool quiet) {
  if (quiet) return new zandel::v4::Value(ToMessage(value));
  if (const bool *b = std::get_if<bool>(&value)) return MakeValue(*b);
  if (const int32_t *i = std::get_if<int32_t>(&value)) return MakeValue(*i);
  return MakeValue(std::get<float>(value));
}

zandel::v4::Value *MakeBoundValue(double bound, ValueType type, bool quiet) {
  if (type == ValueType::kInt) {
    // llround picks the nearest integer, so a bound of 2.9999 becomes 3, where a plain cast would
    // give 2.
    return MakeKeyValue(KeyValue(static_cast<int32_t>(std::llround(bound))), quiet);
  }
  return MakeKeyValue(KeyValue(static_cast<float>(bound)), quiet);
}

}  // namespace remote
