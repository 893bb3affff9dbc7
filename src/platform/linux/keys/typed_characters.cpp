#include "platform/linux/keys/typed_characters.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <cwchar>
#include <utility>

#include "platform/linux/codeset/cp437.h"

namespace kvelit::platform::linux_host {

namespace {

static_assert(sizeof(wchar_t) == 4, "the converter's wide characters are UCS-4 code points");

const auto noConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT: iconv's own failure value

// No character of any set takes more bytes than this; a longer run is no character.
constexpr std::size_t longestCharacter = 8;

iconv_t openConverter(std::string_view codeset) {
  iconv_t converter = ::iconv_open("WCHAR_T", std::string(codeset).c_str());
  if (converter == noConverter) {
    converter = ::iconv_open("WCHAR_T", "UTF-8");
  }
  return converter;
}

}  // namespace

TypedCharacters::TypedCharacters(std::string_view codeset) : converter_(openConverter(codeset)) {}

TypedCharacters::~TypedCharacters() {
  if (converter_ != noConverter) {
    ::iconv_close(converter_);
  }
}

TypedCharacters::TypedCharacters(TypedCharacters&& other) noexcept
    : converter_(other.converter_), held_(std::move(other.held_)) {
  other.converter_ = noConverter;
}

TypedCharacters& TypedCharacters::operator=(TypedCharacters&& other) noexcept {
  if (this != &other) {
    if (converter_ != noConverter) {
      ::iconv_close(converter_);
    }
    converter_ = other.converter_;
    held_ = std::move(other.held_);
    other.converter_ = noConverter;
  }
  return *this;
}

TypedCharacters::Outcome TypedCharacters::feed(std::uint8_t byte) {
  const bool continuing = !held_.empty();
  held_.push_back(static_cast<char>(byte));
  char32_t character = 0;
  Conversion conversion = convert(character);
  if (conversion == Conversion::invalid && continuing) {
    // The byte does not continue the character begun before it: that one was cut short, and
    // the byte is read afresh.
    held_.assign(1, static_cast<char>(byte));
    if (byte < 0x80) {
      held_.clear();
      return Outcome{Kind::notTaken};
    }
    conversion = convert(character);
  }
  if (conversion == Conversion::incomplete && held_.size() < longestCharacter) {
    return Outcome{Kind::unfinished};
  }
  held_.clear();
  if (conversion == Conversion::complete) {
    if (const auto code = codeOf(character)) {
      return Outcome{Kind::character, *code};
    }
  }
  return Outcome{Kind::untypable};
}

TypedCharacters::Conversion TypedCharacters::convert(char32_t& character) {
  if (converter_ == noConverter) {
    return Conversion::invalid;
  }
  ::iconv(converter_, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
  std::array<char, longestCharacter> input{};
  held_.copy(input.data(), input.size());
  char* in = input.data();
  std::size_t inLeft = held_.size();
  std::array<wchar_t, 2> output{};
  char* out = reinterpret_cast<char*>(output.data());  // NOLINT: iconv writes bytes
  std::size_t outLeft = sizeof output;
  const std::size_t result = ::iconv(converter_, &in, &inLeft, &out, &outLeft);
  const std::size_t produced = (sizeof output - outLeft) / sizeof(wchar_t);
  if (result == static_cast<std::size_t>(-1) && errno == EINVAL && produced == 0) {
    return Conversion::incomplete;
  }
  if (produced != 1 || inLeft != 0) {
    return Conversion::invalid;  // EILSEQ, or more than one character in the bytes held
  }
  character = static_cast<char32_t>(output[0]);
  return Conversion::complete;
}

}  // namespace kvelit::platform::linux_host
