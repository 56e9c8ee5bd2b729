#pragma once
// Values of the remote answers, made on the heap for the response to own
// (set_allocated_value and its kin hand them over).
#include "key_value.h"
#include "orvanta_remote.pb.h"

namespace remote {

template <typename T>
struct ValueTypeName;
template <>
struct ValueTypeName<int32_t> {
  static constexpr const char *kName = "int";
};
template <>
struct ValueTypeName<float> {
  static constexpr const char *kName = "float";
};
template <>
struct ValueTypeName<bool> {
  static constexpr const char *kName = "bool";
};

// Logs the allocation line, "Alloc called, typeid(T).name()==" and the
// type's name ("int", "float", "bool"), on the debug stream.
void LogValueAllocation(const char *type_name);

// A new Value holding `x`, with the allocation line. Any thread.
template <typename T>
zandel::v4::Value *MakeValue(T x) {
  LogValueAllocation(ValueTypeName<T>::kName);
  auto *value = new zandel::v4::Value(ToMessage(KeyValue(x)));
  return value;
}

// A new Value holding `value`; with the allocation line unless `quiet`.
zandel::v4::Value *MakeKeyValue(const KeyValue &value, bool quiet);
// A bound of a numeric key in the key's type (int or float).
zandel::v4::Value *MakeBoundValue(double bound, ValueType type, bool quiet);

}  // namespace remote
