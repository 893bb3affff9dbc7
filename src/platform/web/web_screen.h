#pragma once
// The PC's screen and keyboard in the page: the video BIOS keeps the text screen in memory that
// the page's script reads and draws at each frame (the layout of `ScreenForPage`), and the
// keyboard BIOS takes the keys the page collected, in the order typed.

#include <array>
#include <cstdint>

#include "platform/keyboard_bios.h"
#include "platform/video_bios.h"
#include "web_events.h"

namespace kvelit::platform::web {

inline constexpr int screenRows = 25;
inline constexpr int widestRow = 80;

// What the page's script reads, word by word from its address (web/page.js knows the layout):
// the cells' address, the columns, the cursor's row and column (from 0), its start and stop
// scan lines, the video mode and the border.
struct ScreenForPage {
  std::uint32_t cells = 0;
  std::int32_t columns = widestRow;
  std::int32_t cursorRow = 0;
  std::int32_t cursorColumn = 0;
  std::int32_t cursorStart = 6;
  std::int32_t cursorStop = 7;
  std::int32_t mode = 3;
  std::int32_t border = 0;
};

class WebScreen final : public VideoBios, public KeyboardBios {
 public:
  WebScreen(WebEvents& events, std::uint8_t initialMode);
  ~WebScreen() override;
  WebScreen(const WebScreen&) = delete;
  WebScreen& operator=(const WebScreen&) = delete;

  // --- video BIOS ---
  std::uint8_t getVideoMode() override;
  void setVideoMode(std::uint8_t mode) override;
  void setCursorShape(std::uint8_t startLine, std::uint8_t stopLine) override;
  void setCursorPosition(std::uint8_t row, std::uint8_t column) override;
  void scrollUp(std::uint8_t lines, std::uint8_t fillAttribute, std::uint8_t topRow,
                std::uint8_t leftColumn, std::uint8_t bottomRow, std::uint8_t rightColumn) override;
  void writeCharacter(std::uint8_t code, std::uint8_t attribute, std::uint16_t count) override;
  void setBorder(std::uint8_t value) override;
  TextPage& textPage() override { return page_; }

  // --- keyboard BIOS ---
  // Waits up to about 50 ms for a key.
  bool keyAvailable() override;
  Key readKey() override;

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(shown_.columns) +
           static_cast<std::size_t>(column);
  }

  WebEvents& events_;
  std::array<VideoCell, static_cast<std::size_t>(screenRows) * widestRow> cells_{};
  ScreenForPage shown_;
  bool changed_ = true;  // the page compares the cells itself; kept for the program's writes
  TextPage page_;
};

}  // namespace kvelit::platform::web
