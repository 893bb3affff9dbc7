/*
 * Keeps the text screen as a flat array of cells and answers the video and keyboard BIOS calls
 * from it. Each call first turns to `events_`, then changes the cells or the fields of `shown_`,
 * which the page reads through `screenShown`. That pointer leads to the live object during a run
 * and to file-level copies after it, so the page never follows a pointer into a destroyed screen.
 */
#include "web_screen.h"

#include <emscripten.h>

#include <algorithm>

#include "web_keys.h"

namespace kvelit::platform::web {

namespace {

constexpr double keyPollWait = 50.0;
constexpr double keyWait = 1000.0;

// The screen the page draws: the one of the run in progress, and after it the last one.
const ScreenForPage* screenShown = nullptr;
ScreenForPage lastScreen;
std::array<VideoCell, static_cast<std::size_t>(screenRows) * widestRow> lastCells{};

}  // namespace

WebScreen::WebScreen(WebEvents& events, std::uint8_t initialMode) : events_(events) {
  shown_.cells = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(cells_.data()));
  // The text page points straight into `cells_` and the cursor fields, so writes through it show
  // without a BIOS call. It must be built before `setVideoMode`, which corrects its stride: in
  // mode 1 the 80 given here becomes 40.
  page_ = TextPage{cells_.data(), widestRow, &shown_.cursorRow, &shown_.cursorColumn, &changed_};
  setVideoMode(initialMode);
  screenShown = &shown_;
}

WebScreen::~WebScreen() {
  // The screen stays in the page when the run is over.
  lastCells = cells_;
  lastScreen = shown_;
  // The copied struct still holds the address of the dying object's cells, so it is redirected to
  // the copy.
  lastScreen.cells = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(lastCells.data()));
  screenShown = &lastScreen;
}

std::uint8_t WebScreen::getVideoMode() {
  events_.service();
  return static_cast<std::uint8_t>(shown_.mode);
}

void WebScreen::setVideoMode(std::uint8_t mode) {
  events_.service();
  shown_.mode = mode;
  shown_.columns = mode <= 1 ? 40 : widestRow;
  cells_.fill(VideoCell{});
  shown_.cursorRow = 0;
  shown_.cursorColumn = 0;
  shown_.cursorStart = mode == 7 ? 11 : 6;
  shown_.cursorStop = mode == 7 ? 12 : 7;
  // The stride must match `index`, which packs rows by the current columns: at 40 columns, row 2,
  // column 3 is cell 83.
  page_.rowStride = static_cast<std::size_t>(shown_.columns);
}

void WebScreen::setCursorShape(std::uint8_t startLine, std::uint8_t stopLine) {
  events_.service();
  shown_.cursorStart = startLine;
  shown_.cursorStop = stopLine;
}

void WebScreen::setCursorPosition(std::uint8_t row, std::uint8_t column) {
  events_.service();
  shown_.cursorRow = row;
  shown_.cursorColumn = column;
}

void WebScreen::scrollUp(std::uint8_t lines, std::uint8_t fillAttribute, std::uint8_t topRow,
                         std::uint8_t leftColumn, std::uint8_t bottomRow,
                         std::uint8_t rightColumn) {
  events_.breathe();
  const int top = topRow;
  const int left = leftColumn;
  const int bottom = std::min<int>(bottomRow, screenRows - 1);
  const int right = std::min<int>(rightColumn, shown_.columns - 1);
  if (top > bottom || left > right) {
    return;
  }
  const int height = bottom - top + 1;
  // Zero lines, or at least the window's height, blanks the whole window. With rows 5 to 10 and 2
  // lines, rows 5 to 8 take rows 7 to 10, and rows 9 and 10 are filled. Going downwards reads each
  // source row before it is overwritten.
  const int by = lines == 0 || lines >= height ? height : lines;
  const std::ptrdiff_t width = std::ptrdiff_t{right} - left + 1;
  for (int row = top; row <= bottom; ++row) {
    const auto target = cells_.begin() + static_cast<std::ptrdiff_t>(index(row, left));
    if (row + by <= bottom) {
      const auto source = cells_.begin() + static_cast<std::ptrdiff_t>(index(row + by, left));
      std::copy(source, source + width, target);
    } else {
      std::fill(target, target + width, VideoCell{0x20, fillAttribute});
    }
  }
}

void WebScreen::writeCharacter(std::uint8_t code, std::uint8_t attribute, std::uint16_t count) {
  events_.breathe();
  if (shown_.cursorColumn >= shown_.columns || shown_.cursorRow >= screenRows) {
    return;  // a cursor parked beyond the screen writes nothing
  }
  // A long count runs on into the following rows and is cut at the screen's end: at 80 columns,
  // row 24, column 78, a count of 5 fills cells 1998 and 1999. The cursor stays put.
  const std::size_t first = index(shown_.cursorRow, shown_.cursorColumn);
  const std::size_t end =
      std::min(first + count, static_cast<std::size_t>(screenRows * shown_.columns));
  std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(first),
            cells_.begin() + static_cast<std::ptrdiff_t>(end), VideoCell{code, attribute});
}

void WebScreen::setBorder(std::uint8_t value) {
  events_.service();
  shown_.border = value;
}

bool WebScreen::keyAvailable() {
  events_.service();
  if (page::keyWaiting()) {
    return true;
  }
  events_.wait(keyPollWait);
  return page::keyWaiting();
}

Key WebScreen::readKey() {
  for (;;) {
    events_.service();
    if (const auto typed = page::takeKey()) {
      return pcKeyOf(*typed);
    }
    // The wait can end without a key, so the loop looks again.
    events_.wait(keyWait);
  }
}

}  // namespace kvelit::platform::web

// The page's script finds the screen here, at each frame.
extern "C" EMSCRIPTEN_KEEPALIVE const kvelit::platform::web::ScreenForPage* kvelit_screen() {
  return kvelit::platform::web::screenShown;
}
