// The line editor: a line of up to 255 characters typed, echoed and edited in place on the
// screen, from the output position on.

#include <algorithm>
#include <array>
#include <optional>

#include "console/keyboard_entry.h"
#include "console/screen.h"
#include "console/tones.h"
#include "platform/pc_keys.h"

namespace kvelit::console {

namespace {

// Each line holds at most 255 characters, and enter stores a zero after them, so the buffer needs
// room for 256 bytes.
constexpr unsigned maxLength = 255;
constexpr std::uint8_t blank = 0x20;
constexpr std::uint8_t tabCode = 0x09;
// putScreenChar moves the output position on these two codes without writing a cell, so moving
// along the line leaves the typed text on the screen intact.
constexpr std::uint8_t screenRight = 28;
constexpr std::uint8_t screenLeft = 29;

enum class Action : std::uint8_t {
  eraseToEnd,
  goToEnd,
  eraseLine,
  moveRight,
  moveLeft,
  enter,
  breakRequest,
  toggleInsert,
  backspace,
  deleteCharacter,
  refuse,
};

// Whether a key leaves insert mode before it acts.
enum class Insert : std::uint8_t { leave, keep };

struct KeyRow {
  std::uint8_t code;
  Action action;
  Insert insert;
};

// Searched in this order; codes not listed are typed characters.
constexpr std::array<KeyRow, 17> keyTable{{
    {0x05, Action::eraseToEnd, Insert::leave},
    {0x0E, Action::goToEnd, Insert::leave},
    {0x1B, Action::eraseLine, Insert::leave},
    {0x1C, Action::moveRight, Insert::leave},
    {0x1D, Action::moveLeft, Insert::leave},
    {0x0D, Action::enter, Insert::leave},
    {0x03, Action::breakRequest, Insert::leave},
    {0x12, Action::toggleInsert, Insert::keep},
    {0x08, Action::backspace, Insert::keep},
    {0x7F, Action::deleteCharacter, Insert::keep},
    {0x06, Action::refuse, Insert::keep},
    {0x02, Action::refuse, Insert::keep},
    {0x1E, Action::refuse, Insert::keep},
    {0x1F, Action::refuse, Insert::keep},
    {0x0B, Action::refuse, Insert::keep},
    {0x0C, Action::refuse, Insert::keep},
    {0x0A, Action::refuse, Insert::keep},
}};

struct ExtendedKey {
  std::uint8_t scanCode;
  std::uint8_t code;
};

// Keys that carry no character: their scan code gives the key-table code.
constexpr std::array<ExtendedKey, 14> extendedKeyTable{{
    {platform::pc::scan::left, 0x1D},
    {platform::pc::scan::right, 0x1C},
    {platform::pc::scan::enter, 0x0A},  // the Enter key when it brings no character
    {platform::pc::scan::ctrlRight, 0x06},
    {platform::pc::scan::ctrlLeft, 0x02},
    {platform::pc::scan::ctrlPageDown, 0x01},
    {platform::pc::scan::insert, 0x12},
    {platform::pc::scan::del, 0x7F},
    {platform::pc::scan::end, 0x0E},
    {platform::pc::scan::ctrlEnd, 0x05},
    {platform::pc::scan::home, 0x0B},
    {platform::pc::scan::ctrlHome, 0x0C},
    {platform::pc::scan::up, 0x1E},
    {platform::pc::scan::down, 0x1F},
}};

// Returns nullopt for a scan code without an entry; actOnKey answers that with the warble and
// leaves insert mode as it was.
std::optional<std::uint8_t> codeOfExtendedKey(std::uint8_t scanCode) {
  const auto* found =
      std::find_if(extendedKeyTable.begin(), extendedKeyTable.end(),
                   [&](const ExtendedKey& key) { return key.scanCode == scanCode; });
  if (found == extendedKeyTable.end()) {
    return std::nullopt;
  }
  return found->code;
}

}  // namespace

// Edits one line from the current output position until enter. The start is taken here, so a
// prompt must already be printed. Positions in entry_ are screen positions, and index and length
// count characters in the buffer, with index never above length.
void KeyboardEntry::editLine() {
  // onScroll moves the start row only while this flag is set. The destructor clears it even when
  // an error leaves editLine, so later scrolls do not touch a finished entry.
  struct EditingScope {
    bool& editing;
    explicit EditingScope(bool& flag) : editing(flag) { editing = true; }
    ~EditingScope() { editing = false; }
    EditingScope(const EditingScope&) = delete;
    EditingScope& operator=(const EditingScope&) = delete;
  } scope(editing_);

  entry_.start = outputPosition();
  entry_.end = entry_.start;
  entry_.length = 0;
  entry_.index = 0;
  for (;;) {
    screen_.showCursor(insertMode_);
    const auto key = waitForKey();
    screen_.hideCursor();
    if (actOnKey(key) == KeyResult::lineEnded) {
      return;
    }
  }
}

// Turns a key into an action in two steps: a key without a character first gets a code from its
// scan code, then keyTable picks the action. A code found in neither row is typed, so tabs arrive
// at typeCharacter too.
KeyboardEntry::KeyResult KeyboardEntry::actOnKey(platform::Key key) {
  auto code = key.character;
  if (code == 0) {
    const auto translated = codeOfExtendedKey(key.scanCode);
    if (!translated) {
      tones_.errorWarble();
      return KeyResult::goOn;
    }
    code = *translated;
  }
  const auto* row = std::find_if(keyTable.begin(), keyTable.end(),
                                 [&](const KeyRow& candidate) { return candidate.code == code; });
  if (row == keyTable.end()) {
    typeCharacter(code);
    return KeyResult::goOn;
  }
  // Done before the action, so enter, the cursor moves and the erasures end insert mode, while
  // backspace and delete keep it.
  if (row->insert == Insert::leave) {
    insertMode_ = false;
  }
  switch (row->action) {
    case Action::eraseToEnd:
      eraseToEnd();
      break;
    case Action::goToEnd:
      goToEnd();
      break;
    case Action::eraseLine:
      eraseLine();
      break;
    case Action::moveRight:
      moveRight();
      break;
    case Action::moveLeft:
      moveLeft();
      break;
    case Action::enter:
      entry_.lineBuffer[entry_.length] = 0;
      return KeyResult::lineEnded;
    case Action::breakRequest:
      // This call does not return, so control never falls into the insert toggle below.
      breakControl_.exitOnBreak();  // ends the program
    case Action::toggleInsert:
      insertMode_ = !insertMode_;
      break;
    case Action::backspace:
      backspace();
      break;
    case Action::deleteCharacter:
      // At the end of the line there is no character to remove, and deleteUnderCursor needs one.
      if (entry_.index < entry_.length) {
        deleteUnderCursor();
      }
      break;
    case Action::refuse:
      tones_.errorWarble();
      break;
  }
  return KeyResult::goOn;
}

// With length 10 and index 4, six blanks cover the tail, the cursor goes back to where it was, and
// the length becomes 4.
void KeyboardEntry::eraseToEnd() {
  const auto cursor = outputPosition();
  writeBlanks(entry_.length - entry_.index);
  moveTo(cursor);
  entry_.end = cursor;
  entry_.length = entry_.index;
}

void KeyboardEntry::goToEnd() {
  moveTo(entry_.end);
  entry_.index = entry_.length;
}

// The blanks must start at the line's first cell and they move the output position, hence a move
// to the start both before and after them.
void KeyboardEntry::eraseLine() {
  moveTo(entry_.start);
  writeBlanks(entry_.length);
  moveTo(entry_.start);
  entry_.length = 0;
  entry_.index = 0;
  entry_.end = entry_.start;
}

void KeyboardEntry::moveRight() {
  if (entry_.index < entry_.length) {
    ++entry_.index;
    screen_.putScreenChar(screenRight);
  }
}

void KeyboardEntry::moveLeft() {
  if (entry_.index > 0) {
    --entry_.index;
    screen_.putScreenChar(screenLeft);
  }
}

// Stepping left first puts the index below the length, which is what deleteUnderCursor requires.
void KeyboardEntry::backspace() {
  if (entry_.index == 0) {
    return;
  }
  moveLeft();
  deleteUnderCursor();
}

// Closes the gap in the buffer and redraws the tail. With "abcd" and index 1 the buffer becomes
// "acd", "cd" is drawn from the cursor on, and the blank wipes the old "d". Requires index below
// length.
void KeyboardEntry::deleteUnderCursor() {
  auto& buffer = entry_.lineBuffer;
  const auto begin = buffer.begin() + entry_.index;
  const auto end = buffer.begin() + entry_.length;
  std::copy(begin + 1, end, begin);
  --entry_.length;
  // Kept in a member, not a local, so that onScroll can move it up if the redraw scrolls the
  // screen.
  redrawCursor_ = outputPosition();
  for (auto at = begin; at != buffer.begin() + entry_.length; ++at) {
    screen_.putScreenChar(*at);
  }
  screen_.putScreenChar(blank);
  moveTo(*redrawCursor_);
  redrawCursor_.reset();
  entry_.end = oneColumnLeft(entry_.end);
}

void KeyboardEntry::typeCharacter(std::uint8_t character) {
  if (character == tabCode) {
    typeTab();
    return;
  }
  // Overwriting stays possible in a full line up to its last character, but inserting is refused
  // anywhere in it, as it would push the length past 255.
  if (entry_.index == maxLength || (insertMode_ && entry_.length == maxLength)) {
    tones_.errorWarble();
    return;
  }
  if (insertMode_ && entry_.index < entry_.length) {
    insertCharacter(character);
    return;
  }
  entry_.lineBuffer[entry_.index] = character;
  screen_.putScreenChar(character);
  ++entry_.index;
  // Overwriting inside the line changes neither its length nor its end; only a character added at
  // the end does.
  if (entry_.index > entry_.length) {
    entry_.length = entry_.index;
    entry_.end = outputPosition();
  }
}

// Opens a gap at the cursor and redraws the tail. With "ac", index 1 and a typed "b", "c" moves
// up, "b" and "c" are drawn, and the cursor returns to "c" with index 2.
void KeyboardEntry::insertCharacter(std::uint8_t character) {
  auto& buffer = entry_.lineBuffer;
  const auto at = buffer.begin() + entry_.index;
  const auto end = buffer.begin() + entry_.length;
  // The ranges overlap with the target higher, so copying runs from the back; a forward copy would
  // overwrite characters not yet moved. The caller has ensured that the length is below 255.
  std::copy_backward(at, end, end + 1);
  *at = character;
  ++entry_.length;
  screen_.putScreenChar(character);
  // Taken after the new character is drawn, so it already reflects a scroll caused by that one;
  // onScroll corrects it for scrolls during the tail.
  redrawCursor_ = outputPosition();
  for (auto rest = at + 1; rest != buffer.begin() + entry_.length; ++rest) {
    screen_.putScreenChar(*rest);
  }
  entry_.end = outputPosition();
  moveTo(*redrawCursor_);
  redrawCursor_.reset();
  ++entry_.index;
}

// Types blanks instead of storing a tab: 7 from column 1, which leads to column 8, and 8 from
// column 8. They overwrite or insert as typed characters do.
void KeyboardEntry::typeTab() {
  const unsigned blanks = 8U - screen_.state().cursorColumn % 8U;
  // The tab is refused whole when the length and the blanks together reach 255, so the loop cannot
  // stop halfway at the length limit.
  if (entry_.length + blanks >= maxLength) {
    tones_.errorWarble();
    return;
  }
  for (unsigned typed = 0; typed < blanks; ++typed) {
    typeCharacter(blank);
  }
}

void KeyboardEntry::writeBlanks(unsigned count) {
  for (unsigned written = 0; written < count; ++written) {
    screen_.putScreenChar(blank);
  }
}

void KeyboardEntry::moveTo(ScreenPosition position) {
  screen_.locate(position.row, position.column);
}

ScreenPosition KeyboardEntry::outputPosition() const {
  return ScreenPosition{screen_.state().cursorRow, screen_.state().cursorColumn};
}

// Computes the step that code 29 makes on the screen, without moving the cursor: with 80 columns,
// row 5 column 1 becomes row 4 column 80. Row 1 column 1 stays.
ScreenPosition KeyboardEntry::oneColumnLeft(ScreenPosition position) const {
  if (position.column > 1) {
    --position.column;
  } else if (position.row > 1) {
    --position.row;
    position.column = screen_.state().screenWidth;
  }
  return position;
}

}  // namespace kvelit::console
