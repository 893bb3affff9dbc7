// Out of memory, as a limit on the address space (prlimit --as) makes it: at every size around
// the least with which a split gets through (where its buffers for reading and writing must be
// had), the run either splits the whole input or ends telling "Out of memory" with status 1,
// never an abort; and whatever it leaves are complete pieces, as the budget gives them.

#include <gtest/gtest.h>

#include <string>

#include "crash_safe_checks.h"
#include "piped_run.h"

namespace kvelit::e2e::faults {
namespace {

[[maybe_unused]] constexpr int step = 64;  // KiB

[[maybe_unused]] const Input& fourMegabytes() {
  static const Input input = generatedInput(std::size_t{4} * 1024 * 1024, 43);
  return input;
}

struct Outcome {
  int status = 0;
  std::string told;
};

[[maybe_unused]] Outcome splitWithin(const TemporaryDirectory& folder, int kib) {
  for (const auto& [number, bytes] : pieceEntries(folder.path())) {
    std::filesystem::remove(folder.path() / pieceName(number));
  }
  PipedRun run(folder.path(), {.keys = "DATA\nTXT\n\n",
                               .launcher = {"prlimit", "--as=" + std::to_string(kib * 1024)}});
  const int status = run.wait();
  return {status, run.standardError()};
}

TEST(OutOfMemory, IsToldAtEverySizeAndLeavesOnlyCompletePieces) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs far more address space than any of these limits";
#else
  TemporaryDirectory folder;
  folder.write("DATA.TXT", fourMegabytes().text);
  const auto expected = pieceTexts(fourMegabytes().lines);
  // The least size (to a step) with which the split gets through.
  int low = 2048;
  int high = 65536;
  ASSERT_EQ(splitWithin(folder, high).status, 0) << "no split even with " << high << " KiB";
  while (high - low > step) {
    const int middle = (low + high) / 2 / step * step;
    (splitWithin(folder, middle).status == 0 ? high : low) = middle;
  }
  int told = 0;
  for (int kib = high + step; kib >= high - 6 * step; kib -= step) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    const Outcome outcome = splitWithin(folder, kib);
    if (outcome.status == 127) {
      continue;  // the dynamic loader itself found no room: the program never started
    }
    EXPECT_EQ(outcome.told.find("terminate"), std::string::npos) << outcome.told;
    const auto pieces = pieceEntries(folder.path());
    const std::size_t count = expectSeriesFrom(pieces, 1, expected, outcome.status == 0);
    EXPECT_EQ(count, pieces.size());
    EXPECT_EQ(entriesBesidePieces(folder.path()), std::set<std::string>{"DATA.TXT"});
    if (outcome.status != 0) {
      EXPECT_EQ(outcome.status, 1);
      EXPECT_NE(outcome.told.find("kvelit: Out of memory\n"), std::string::npos) << outcome.told;
      ++told;
    }
  }
  EXPECT_GT(told, 0) << "no size below " << high << " KiB ran out of memory";
  EXPECT_EQ(folder.read("DATA.TXT"), fourMegabytes().text);
#endif
}

}  // namespace
}  // namespace kvelit::e2e::faults
