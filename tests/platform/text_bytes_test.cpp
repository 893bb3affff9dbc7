// The scans for bytes below 20h that the screen and the line reader share: every length up to
// a few words, with the one byte below 20h at every place, and bytes from 80h up, which are
// glyphs like any other from 20h up.

#include "platform/text_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kvelit::platform {
namespace {

TEST(TextBytes, AllFrom20hFindsTheOneControlByteAtEveryPlaceOfEveryLength) {
  for (std::size_t length = 0; length <= 24; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(static_cast<char>(i % 2 == 0 ? 'a' + i : 0x80 + i));  // high bytes too
    }
    EXPECT_TRUE(allFrom20h(text.data(), text.size())) << "length " << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const std::uint8_t below :
           {std::uint8_t{0x00}, std::uint8_t{0x09}, std::uint8_t{0x1F}}) {
        std::string marked = text;
        marked[at] = static_cast<char>(below);
        EXPECT_FALSE(allFrom20h(marked.data(), marked.size()))
            << "length " << length << ", byte " << int{below} << " at " << at;
      }
    }
  }
}

TEST(TextBytes, WordsFrom20hStopsBeforeTheWordThatHoldsAControlByte) {
  const std::string text =
      "abcdefgh"
      "ijklmnop"
      "qr\rstuvw"
      "xyz";
  EXPECT_EQ(wordsFrom20h(text.data(), text.size()), 16U);
  EXPECT_EQ(wordsFrom20h(text.data(), 15), 8U);  // a word that would pass the end is not read
  EXPECT_EQ(wordsFrom20h("\x20\x20\x20\x20\x20\x20\x20\x20", 8), 8U);
}

}  // namespace
}  // namespace kvelit::platform
