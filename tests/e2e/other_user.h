#pragma once
// Runs of the real program as an ordinary user (65534), from a root test process. That user
// must reach the program: a checkout under a private folder (/root is mode 700) would keep it
// out, so such runs take a copy of the program in a scratch folder anyone may enter.

#include <optional>
#include <string>
#include <vector>

namespace kvelit::e2e {

inline constexpr unsigned nobodyId = 65534;

// A file of the build (the program, the fault shim) as user 65534 can reach it: its own path
// when that user reaches it, otherwise a copy made once for the test process. Empty, with the
// reason in `whyNot`, when the test process is not root, setpriv is missing or no copy can be
// made.
std::optional<std::string> reachableByNobody(const std::string& file,
                                             std::string* whyNot = nullptr);
inline std::optional<std::string> programForNobody(std::string* whyNot = nullptr) {
  return reachableByNobody(KVELIT_BINARY, whyNot);
}

// The words that run a command as user 65534 with no supplementary groups.
std::vector<std::string> asNobody();

}  // namespace kvelit::e2e
