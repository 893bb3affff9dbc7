#include "platform/linux/terminal/linux_terminal_capabilities.h"

#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/linux/codeset/cp437_locale.h"
#include "platform/linux/codeset/locale_codeset.h"

namespace kvelit::platform::linux_host {

namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool contains(const char* text, std::string_view part) {
  return text != nullptr && std::string_view(text).find(part) != std::string_view::npos;
}

const char* orNull(const std::string& value) {
  return value.empty() ? nullptr : value.c_str();
}

// Terminfo strings may carry padding ("$<5>"), which only the delay-based output of tputs
// understands; terminals of today need none.
std::string withoutPadding(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      const std::size_t end = text.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

// A string capability of the terminal set up last; empty when it has none.
std::string stringCapability(const char* name) {
  // tigetstr takes a non-const name in older declarations.
  const char* value = ::tigetstr(const_cast<char*>(name));               // NOLINT
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {  // NOLINT
    return "";
  }
  return withoutPadding(value);
}

std::string expanded(const std::string& capability, int first, int second) {
  const char* result = ::tiparm(capability.c_str(), first, second);
  return result != nullptr ? withoutPadding(result) : "";
}

}  // namespace

TerminalEnvironment TerminalEnvironment::fromProcess() {
  return TerminalEnvironment{environmentValue("COLORTERM"), environmentValue("TMUX"),
                             environmentValue("TERM"), localeCodeset(), environmentValue("STY")};
}

void TerminalCapabilities::appendMoveTo(std::string& sink, int row, int column) const {
  if (cursorAddress == "\x1b[%i%p1%d;%p2%dH") {  // the usual one, without the interpreter
    sink += "\x1b[";
    sink += std::to_string(row + 1);
    sink += ';';
    sink += std::to_string(column + 1);
    sink += 'H';
    return;
  }
  sink += expanded(cursorAddress, row, column);
}

std::string TerminalCapabilities::setScrollRegion(int top, int bottom) const {
  return scrollRegion.empty() ? "" : expanded(scrollRegion, top, bottom);
}

ColourMode colourModeFor(const char* colorterm, const char* tmux, int colours) {
  if (contains(colorterm, "truecolor") || contains(colorterm, "24bit") ||
      (tmux != nullptr && *tmux != '\0')) {
    return ColourMode::trueColour;
  }
  if (colours >= 256) {
    return ColourMode::cube256;
  }
  if (colours >= 16) {
    return ColourMode::ansi16;
  }
  return colours >= 8 ? ColourMode::ansi8 : ColourMode::monochrome;
}

TerminalCapabilities capabilitiesFor(const TerminalEnvironment& environment) {
  TerminalCapabilities capabilities;
  const bool linuxConsole = environment.term.starts_with("linux");
  capabilities.dialect = linuxConsole ? CursorDialect::linuxConsole : CursorDialect::xterm;
  if (environment.term.empty()) {
    capabilities.addressable = false;
    return capabilities;
  }
  const std::string noColorterm;
  const std::string& colorterm =
      environment.insideGnuScreen() ? noColorterm : environment.colorterm;
  int status = 0;
  if (::setupterm(environment.term.c_str(), STDOUT_FILENO, &status) != 0) {
    // No description here (an entry of a newer terminal, missing on this system): the ANSI
    // sequences, and the colours its name promises.
    capabilities.colours = colourModeFor(orNull(colorterm), orNull(environment.tmux),
                                         contains(environment.term.c_str(), "256color") ? 256 : 16);
    return capabilities;
  }
  capabilities.cursorAddress = stringCapability("cup");
  capabilities.addressable = !capabilities.cursorAddress.empty();
  capabilities.scrollRegion = stringCapability("csr");
  capabilities.clear = stringCapability("clear");
  if (!linuxConsole) {
    // The Linux console keeps its own codes: its civis and cnorm also set the cursor's shape,
    // which the program sets itself.
    capabilities.hideCursor = stringCapability("civis");
    capabilities.showCursor = stringCapability("cnorm");
    // DECSCUSR where the description has it (Ss), or inside tmux, which passes it on.
    if (stringCapability("Ss").empty() && environment.tmux.empty()) {
      capabilities.dialect = CursorDialect::none;
    }
  }
  if (capabilities.hideCursor.empty() || capabilities.showCursor.empty()) {
    capabilities.hideCursor.clear();
    capabilities.showCursor.clear();
  }
  capabilities.clearToEnd = stringCapability("ed");
  if (capabilities.clear.empty()) {
    capabilities.appendMoveTo(capabilities.clear, 0, 0);
    capabilities.clear += capabilities.clearToEnd;
  }
  capabilities.metaMode = !stringCapability("rmm").empty();
  capabilities.colours = colourModeFor(orNull(colorterm), orNull(environment.tmux),
                                       ::tigetnum(const_cast<char*>("colors")));  // NOLINT
  ::del_curterm(::set_curterm(nullptr));
  return capabilities;
}

}  // namespace kvelit::platform::linux_host
