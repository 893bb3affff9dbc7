#pragma once
// The PC video BIOS (interrupt 10h functions 00h, 01h, 02h, 06h, 09h, 0Bh, 0Fh), page 0 only.
// Rows and columns are counted from 0 here, as the BIOS counts them.

#include <cstddef>
#include <cstdint>

namespace kvelit::platform {

inline constexpr std::uint8_t cursorHiddenBit = 0x20;  // bit 5 of the start scan line

// One cell of the text page: a character code and its attribute byte, as the PC keeps them.
struct VideoCell {
  std::uint8_t character = 0x20;
  std::uint8_t attribute = 0x07;
  bool operator==(const VideoCell&) const = default;
};

// Page 0 as memory the program writes itself, as a PC program writes the text buffer of its
// display adapter: the cells, row by row, and the hardware cursor, with a change mark that the
// program sets after writing so that the host shows what changed. Writing a cell here is what
// service 09h does to it, and setting the cursor here what service 02h does. The host owns it
// and keeps it current across mode changes; it stays where it is for the host's life.
struct TextPage {
  VideoCell* cells = nullptr;  // row r, column c (from 0) at r * rowStride + c
  std::size_t rowStride = 0;
  int* cursorRow = nullptr;  // from 0, as the BIOS counts
  int* cursorColumn = nullptr;
  bool* changed = nullptr;
};

class VideoBios {
 public:
  VideoBios() = default;
  VideoBios(const VideoBios&) = delete;
  VideoBios& operator=(const VideoBios&) = delete;
  virtual ~VideoBios() = default;

  // 0Fh: the current video mode.
  virtual std::uint8_t getVideoMode() = 0;
  // 00h: sets the mode and clears the display.
  virtual void setVideoMode(std::uint8_t mode) = 0;
  // 01h: cursor scan lines; bit 5 of `startLine` set hides the cursor.
  virtual void setCursorShape(std::uint8_t startLine, std::uint8_t stopLine) = 0;
  // 02h: moves the hardware cursor.
  virtual void setCursorPosition(std::uint8_t row, std::uint8_t column) = 0;
  // 06h: scrolls the window up by `lines` rows, filling with blanks in `fillAttribute`;
  // 0 lines blanks the whole window.
  virtual void scrollUp(std::uint8_t lines, std::uint8_t fillAttribute, std::uint8_t topRow,
                        std::uint8_t leftColumn, std::uint8_t bottomRow,
                        std::uint8_t rightColumn) = 0;
  // 09h: writes `count` cells of code and attribute from the cursor on; the cursor stays.
  virtual void writeCharacter(std::uint8_t code, std::uint8_t attribute, std::uint16_t count) = 0;
  // 0Bh sub-function 0: the border (overscan) colour.
  virtual void setBorder(std::uint8_t value) = 0;

  // The text page as memory (above).
  virtual TextPage& textPage() = 0;
};

}  // namespace kvelit::platform
