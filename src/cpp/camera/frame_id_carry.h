#pragma once
// A frame counter carried on past its wrap: GigE Vision 1.x cameras count
// frames 1 to 65535 (0 is never used) and start again at 1, so the ids handed
// on count up through a whole stream; a larger raw id is a 64-bit counter
// (GigE Vision 2 extended ids) and passes as it is. A buffer without its id
// (0, its leader lost) keeps 0. Pure: the caller's thread only.
#include <cstdint>

namespace zandel_sdk {

class FrameIdCarry {
 public:
  // A new stream: the next id starts the count afresh.
  void Reset() { last_raw_ = carried_ = 0; }
  // The carried id of a buffer whose raw id is raw.
  uint64_t Carry(uint64_t raw) {
    if (raw == 0) return 0;
    if (carried_ == 0 || raw > kWrap || last_raw_ > kWrap) {
      carried_ = raw;
    } else {
      carried_ += raw >= last_raw_ ? raw - last_raw_ : raw + kWrap - last_raw_;
    }
    last_raw_ = raw;
    return carried_;
  }

 private:
  static constexpr uint64_t kWrap = 65535;
  uint64_t last_raw_ = 0;
  uint64_t carried_ = 0;
};

}  // namespace zandel_sdk
