#pragma once
// What a run must leave on the disk however it ended: under every name of the form of a piece
// a complete piece (whole records, the end byte, before it whole lines), holding exactly what
// the budget gives that piece; nothing else new in the folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "faults_fixture.h"

namespace kvelit::e2e::faults {

// The entries named BASE.000 to BASE.999, by number.
inline std::map<int, std::string> pieceEntries(const std::filesystem::path& directory,
                                               const std::string& base = "DATA") {
  std::map<int, std::string> pieces;
  const std::regex pattern(base + R"(\.([0-9]{3}))");
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::smatch match;
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, match, pattern)) {
      pieces[std::stoi(match[1].str())] = readFile(entry.path()).value_or("");
    }
  }
  return pieces;
}

// The other entries of the folder, by name.
inline std::set<std::string> entriesBesidePieces(const std::filesystem::path& directory,
                                                 const std::string& base = "DATA") {
  std::set<std::string> names;
  const std::regex pattern(base + R"(\.([0-9]{3}))");
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, pattern)) {
      names.insert(name);
    }
  }
  return names;
}

inline ::testing::AssertionResult isCompletePiece(const std::string& bytes) {
  if (bytes.empty() || bytes.size() % 128 != 0) {
    return ::testing::AssertionFailure() << bytes.size() << " bytes: not whole records";
  }
  const auto end = bytes.find(endByte);
  if (end == std::string::npos) {
    return ::testing::AssertionFailure() << "no end byte";
  }
  if (end > 0 && (end < 2 || bytes.compare(end - 2, 2, "\r\n") != 0)) {
    return ::testing::AssertionFailure() << "the last line is cut";
  }
  return ::testing::AssertionSuccess();
}

// The pieces numbered `first` on, in order and without a gap, are the input's pieces from its
// start, each exactly as the budget gives it: all of them when `whole`. Every piece entry is
// complete. Gives how many there are from `first` on.
inline std::size_t expectSeriesFrom(const std::map<int, std::string>& pieces, int first,
                                    const std::vector<std::string>& expected, bool whole) {
  for (const auto& [number, bytes] : pieces) {
    EXPECT_TRUE(isCompletePiece(bytes)) << pieceName(number);
  }
  std::size_t count = 0;
  for (auto at = pieces.find(first);
       at != pieces.end() && at->first == first + static_cast<int>(count); ++at, ++count) {
    if (count >= expected.size()) {
      ADD_FAILURE() << pieceName(at->first) << ": more pieces than the input gives";
      break;
    }
    EXPECT_TRUE(at->second == pieceFile(expected[count]))
        << pieceName(at->first) << " is not piece " << count + 1 << " of the input";
  }
  if (whole) {
    EXPECT_EQ(count, expected.size()) << "pieces from " << pieceName(first) << " on";
  }
  return count;
}

}  // namespace kvelit::e2e::faults
