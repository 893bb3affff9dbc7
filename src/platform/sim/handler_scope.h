#pragma once
// Marks the stretch in which the simulated PC itself runs an interrupt handler, so that the
// platform calls that handler makes are not taken for the program's own next step.

namespace kvelit::platform::sim {

class HandlerScope {
 public:
  explicit HandlerScope(int& depth) : depth_(depth) { ++depth_; }
  ~HandlerScope() { --depth_; }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  int& depth_;
};

}  // namespace kvelit::platform::sim
