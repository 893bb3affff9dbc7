/*
 * Turns a PC text attribute byte into one complete SGR escape sequence, appended to the caller's
 * string. The colour mode decides how the two colours are written: as ANSI numbers, as indexes
 * into the 256-colour cube or as RGB values from the VGA palette. Nothing is kept between calls,
 * so skipping a sequence already in force is left to the renderer.
 */
#include "renderer_colours.h"

#include <array>
#include <cstdlib>

namespace kvelit::platform::linux_host {

namespace {

struct Rgb {
  int red;
  int green;
  int blue;
};

// The VGA text palette, by PC colour number.
constexpr std::array<Rgb, 16> vgaPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// ANSI numbers the colours red, green, blue where the PC numbers them blue, green, red.
constexpr std::array<int, 8> ansiOf{0, 4, 2, 6, 1, 5, 3, 7};

constexpr int lightGrey = 7;

// The level of the 256-colour cube (0, 95, 135, 175, 215, 255) nearest to an intensity.
int cubeLevel(int intensity) {
  constexpr std::array<int, 6> levels{0, 95, 135, 175, 215, 255};
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    // The strict comparison keeps the lower level on a tie. 170 gives 3, as 175 is nearer than
    // 135.
    if (std::abs(levels[static_cast<std::size_t>(i)] - intensity) <
        std::abs(levels[static_cast<std::size_t>(best)] - intensity)) {
      best = i;
    }
  }
  return best;
}

// Takes 0 to 15, unchecked. The cube starts at index 16: colour 6 (170, 85, 0) has levels 3, 1, 0
// and gives 16 + 108 + 6 + 0 = 130.
int cubeIndex(int colour) {
  const Rgb& c = vgaPalette[static_cast<std::size_t>(colour)];
  return 16 + 36 * cubeLevel(c.red) + 6 * cubeLevel(c.green) + cubeLevel(c.blue);
}

void appendNumber(std::string& sink, int value) {
  sink += std::to_string(value);
}

void appendRgb(std::string& sink, int colour) {
  const Rgb& c = vgaPalette[static_cast<std::size_t>(colour)];
  appendNumber(sink, c.red);
  sink += ';';
  appendNumber(sink, c.green);
  sink += ';';
  appendNumber(sink, c.blue);
}

// Drops the intensity bit, so 12 and 4 both give 1; callers express brightness themselves.
int ansi(int colour) {
  return ansiOf[static_cast<std::size_t>(colour & 7)];
}

}  // namespace

void appendColours(ColourMode mode, std::uint8_t attribute, std::string& sink) {
  const int foreground = attribute & 0x0F;
  // Bit 7 means blinking here, not a bright background, so backgrounds stay within 0 to 7.
  const int background = (attribute >> 4U) & 0x07;
  const bool bright = foreground >= 8;
  // The leading 0 resets first, otherwise bold, reverse or blinking from the previous attribute
  // would carry over.
  sink += "\x1b[0";
  switch (mode) {
    case ColourMode::monochrome:
      // Light on dark as the terminal's own colours; the PC's dark on light grey reversed.
      if (bright) {
        sink += ";1";
      }
      // 0x70 is reversed, but 0x77 and 0x7F are not.
      if (background == lightGrey && (foreground & 7) != lightGrey) {
        sink += ";7";
      }
      break;
    case ColourMode::ansi8:
      if (bright) {
        sink += ";1";
      }
      sink += ';';
      appendNumber(sink, 30 + ansi(foreground));
      sink += ';';
      appendNumber(sink, 40 + ansi(background));
      break;
    case ColourMode::ansi16:
      sink += ';';
      // Attribute 0x1E gives 93 and 44: yellow on blue.
      appendNumber(sink, (bright ? 90 : 30) + ansi(foreground));
      sink += ';';
      appendNumber(sink, 40 + ansi(background));
      break;
    case ColourMode::cube256:
      sink += ";38;5;";
      appendNumber(sink, cubeIndex(foreground));
      sink += ";48;5;";
      appendNumber(sink, cubeIndex(background));
      break;
    case ColourMode::trueColour:
      sink += ";38;2;";
      appendRgb(sink, foreground);
      sink += ";48;2;";
      appendRgb(sink, background);
      break;
  }
  if ((attribute & 0x80U) != 0) {
    sink += ";5";
  }
  sink += 'm';
}

}  // namespace kvelit::platform::linux_host
