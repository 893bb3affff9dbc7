#pragma once
// What the whole-run tests of the real program share: generated DOS text inputs, the pieces
// the program must write for them, and shell lines run in a work directory.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace kvelit::e2e {

// `count` lines of `length` characters, every one different.
inline std::vector<std::string> numberedLines(int count, std::size_t length) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) {
    std::string line = "line " + std::to_string(n) + " ";
    while (line.size() < length) {
      line += static_cast<char>('a' + (line.size() * 7 + static_cast<std::size_t>(n)) % 26);
    }
    line.resize(length);
    lines.push_back(line);
  }
  return lines;
}

inline std::string withLineEnds(const std::vector<std::string>& lines, std::size_t from,
                                std::size_t count) {
  std::string text;
  for (std::size_t i = from; i < from + count; ++i) {
    text += lines[i];
    text += "\r\n";
  }
  return text;
}

// A piece: its lines with CR LF, the end-of-file byte, and the last record filled from the
// record before it (zero bytes in a piece of one record).
inline std::string piece(const std::vector<std::string>& lines, std::size_t from,
                         std::size_t count) {
  std::string content = withLineEnds(lines, from, count) + '\x1a';
  const std::size_t used = content.size();
  const std::size_t whole = (used + 127) / 128 * 128;
  content.resize(whole, '\0');
  if (whole > 128) {
    for (std::size_t at = used; at < whole; ++at) {
      content[at] = content[at - 128];
    }
  }
  return content;
}

inline std::string progressRow(const std::string& pieceName, int recordsRead, int bytesInPiece) {
  return "Creating " + pieceName + "     " + std::to_string(recordsRead) + " Records read,  " +
         std::to_string(bytesInPiece) + "  Bytes written";
}

// A word for sh: the text in single quotes.
inline std::string shellWord(const std::string& text) {
  std::string result = "'";
  for (const char c : text) {
    if (c == '\'') {
      result += "'\\''";
    } else {
      result += c;
    }
  }
  return result + "'";
}

// Runs a line of sh in a directory; its standard output and status.
inline CommandResult runShell(const std::filesystem::path& directory, const std::string& line) {
  return runCommand({"sh", "-c", "cd " + shellWord(directory.string()) + " && " + line});
}

}  // namespace kvelit::e2e
