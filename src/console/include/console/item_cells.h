#pragma once
// The one writer of cells into the text page, for every run of glyphs the screen writes: a
// text's codes from where they are, an integer's digits from a register, each exactly over its
// own cells.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "console/integer_form.h"
#include "platform/video_bios.h"

#if defined(__SSE2__) && !defined(KVELIT_PORTABLE)
#include <emmintrin.h>
#endif

namespace kvelit::console {

class ItemCells {
 public:
  ItemCells(platform::VideoCell* cells, std::uint8_t attribute)
      : cells_(cells),
#if defined(__SSE2__) && !defined(KVELIT_PORTABLE)
        attributes_(_mm_set1_epi8(static_cast<char>(attribute))),
#endif
        attribute_(attribute) {
    static_assert(sizeof(platform::VideoCell) == 2, "a cell is its code and its attribute");
  }

  // `size` glyph codes as the cells from `at` on. From four codes up they go out as two
  // stores of four or eight cells that overlap where the size is not a multiple.
  void glyphs(std::size_t at, const char* codes, std::size_t size) {
    constexpr std::size_t eight = 8;
    constexpr std::size_t four = 4;
    if (size >= eight) {
      for (std::size_t done = 0; done + eight < size; done += eight) {
        eightCells(at + done, codes + done);
      }
      eightCells(at + size - eight, codes + size - eight);
    } else if (size >= four) {
      fourCells(at, loadFour(codes));
      fourCells(at + size - four, loadFour(codes + size - four));
    } else {
      for (std::size_t next = 0; next < size; ++next) {
        oneCell(at + next, codes[next]);
      }
    }
  }

  // The print form of a prepared integer (`IntegerForm::size` cells) from `at` on.
  void form(std::size_t at, const IntegerForm& integer) {
    constexpr std::size_t word = sizeof(std::uint64_t);
    constexpr std::size_t four = 4;
    const char sign = integer.value < 0 ? '-' : ' ';
    if (integer.magnitude >= oneWordBelow) {
      // Rare (a count past 10^8): its digits made where they go, out of line, so that the
      // usual forms stay in registers.
      largeForm(cells_ + at, attribute_, integer.magnitude, integer.size, sign);
      return;
    }
    const std::size_t size = integer.size;
    if (size <= word) {
      // Sign, digits and blank as the codes of one word: the whole form in two stores.
      const std::uint64_t codes = static_cast<unsigned char>(sign) | integer.codes << 8U |
                                  std::uint64_t{' '} << (8U * (size - 1));
      if (size >= four) {
        fourCells(at, static_cast<std::uint32_t>(codes));
        fourCells(at + size - four, static_cast<std::uint32_t>(codes >> (8U * (size - four))));
      } else {
        for (std::size_t next = 0; next < size; ++next) {
          oneCell(at + next, static_cast<char>(codes >> (8U * next)));
        }
      }
      return;
    }
    // Seven or eight digits.
    const std::size_t digits = size - 2;
    oneCell(at, sign);
    fourCells(at + 1, static_cast<std::uint32_t>(integer.codes));
    fourCells(at + 1 + digits - four,
              static_cast<std::uint32_t>(integer.codes >> (8U * (digits - four))));
    oneCell(at + size - 1, ' ');
  }

 private:
  // Given no `this`, so that the writer of the usual forms stays in registers.
  static void largeForm(platform::VideoCell* cells, std::uint8_t attribute, std::uint64_t magnitude,
                        std::size_t size, char sign);

  static std::uint32_t loadFour(const char* codes) {
    std::uint32_t four = 0;
    std::memcpy(&four, codes, sizeof four);
    return four;
  }

  void oneCell(std::size_t at, char code) {
    cells_[at] = platform::VideoCell{static_cast<std::uint8_t>(code), attribute_};
  }

  // Four codes, the first in the lowest byte.
  void fourCells(std::size_t at, std::uint32_t codes) {
#if defined(__SSE2__) && !defined(KVELIT_PORTABLE)
    const __m128i four = _mm_cvtsi32_si128(static_cast<int>(codes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells_ + at), _mm_unpacklo_epi8(four, attributes_));
#else
    std::uint64_t spread = codes;
    spread = (spread | spread << 16U) & 0x0000'FFFF'0000'FFFFU;
    spread = (spread | spread << 8U) & 0x00FF'00FF'00FF'00FFU;
    spread |= attribute_ * 0x0100'0100'0100'0100U;
    // A cell is trivially copyable (its member defaults only make it non-trivial to build), so
    // its bytes may be set at once.
    static_assert(std::is_trivially_copyable_v<platform::VideoCell>);
    std::memcpy(static_cast<void*>(cells_ + at), &spread, sizeof spread);
#endif
  }

  void eightCells(std::size_t at, const char* codes) {
#if defined(__SSE2__) && !defined(KVELIT_PORTABLE)
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells_ + at),
                     _mm_unpacklo_epi8(eight, attributes_));
#else
    fourCells(at, loadFour(codes));
    fourCells(at + 4, loadFour(codes + 4));
#endif
  }

  platform::VideoCell* cells_;
#if defined(__SSE2__) && !defined(KVELIT_PORTABLE)
  __m128i attributes_;
#endif
  std::uint8_t attribute_;
};

}  // namespace kvelit::console
