// Tunes in the tune notation: notes, rests and pauses with their pitches and lengths, and the
// commands that change the octave, length, tempo, articulation and mode.
//
// Blanks and semicolons are skipped anywhere and lower-case letters count as capitals. The
// commands X and "=" name a text or number set through setTuneText / setTuneNumber: the name
// runs to the next semicolon or the end of the tune ("XREFRAIN;", "O=HIGH;"), blanks left out
// and letters of either case alike. A name that was never set is an illegal function call.

#include <array>
#include <optional>
#include <utility>

#include "console/tones.h"
#include "errors/run_error.h"

namespace kvelit::console {

namespace {

constexpr std::array<int, 12> topOctaveHertz{4186, 4435, 4699, 4978, 5274, 5588,
                                             5920, 6272, 6645, 7040, 7459, 7902};
// Semitones above C of the letters A to G.
constexpr std::array<int, 7> naturalSemitone{9, 11, 0, 2, 4, 5, 7};
constexpr int topOctave = 6;
constexpr int semitonesPerOctave = 12;
constexpr int highestNoteNumber = 84;
constexpr int longestLength = 64;
constexpr int slowestTempo = 32;
constexpr int fastestTempo = 255;
constexpr long wholeNoteTicksAtTempo1 = 139776;  // 4 quarter notes of a minute, in ticks
constexpr long longestDuration = 0xFFFF;
constexpr int maxNesting = 16;  // X inside X; a tune that names itself stops here
constexpr int maxDigits = 5;

[[noreturn]] void illegal() {
  runctl::raiseError(runctl::error::illegalFunctionCall);
}

char capital(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool skipped(char c) {
  return c == ' ' || c == ';';
}

std::string nameKey(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c != ' ') {
      key += capital(c);
    }
  }
  return key;
}

// The top-octave pitch shifted down, rounded by the last bit shifted out.
std::uint16_t pitch(int octave, int semitone) {
  const int shift = topOctave - octave;
  const int hertz = topOctaveHertz.at(static_cast<std::size_t>(semitone));
  if (shift == 0) {
    return static_cast<std::uint16_t>(hertz);
  }
  return static_cast<std::uint16_t>((hertz >> shift) + ((hertz >> (shift - 1)) & 1));
}

}  // namespace

// Reads a tune character by character.
class Tones::TuneReader {
 public:
  TuneReader(const Tones& tones, std::string_view tune) : tones_(tones), tune_(tune) {}

  bool atEnd() { return peek() == '\0'; }

  // The next character that counts, as a capital; '\0' at the end.
  char peek() {
    while (place_ < tune_.size() && skipped(tune_[place_])) {
      ++place_;
    }
    return place_ < tune_.size() ? capital(tune_[place_]) : '\0';
  }

  char next() {
    const char c = peek();
    if (c != '\0') {
      ++place_;
    }
    return c;
  }

  bool take(char c) {
    if (peek() != c) {
      return false;
    }
    ++place_;
    return true;
  }

  // A name after X or "=": up to the next semicolon or the end.
  std::string name() {
    std::string raw;
    while (place_ < tune_.size() && tune_[place_] != ';') {
      raw += tune_[place_++];
    }
    if (place_ < tune_.size()) {
      ++place_;
    }
    auto key = nameKey(raw);
    if (key.empty()) {
      illegal();
    }
    return key;
  }

  // A signed decimal of at most five digits, or "=" and the name of a number.
  std::optional<long> optionalNumber() {
    if (take('=')) {
      return tones_.tuneNumber(name());
    }
    bool negative = false;
    if (take('-')) {
      negative = true;
    } else if (!take('+') && !isDigit(peek())) {
      return std::nullopt;
    }
    if (!isDigit(peek())) {
      illegal();  // a sign without digits
    }
    long value = 0;
    for (int digits = 0; digits < maxDigits && isDigit(peek()); ++digits) {
      value = value * 10 + (next() - '0');
    }
    return negative ? -value : value;
  }

  long numberIn(long lowest, long highest) {
    const auto value = optionalNumber();
    if (!value || *value < lowest || *value > highest) {
      illegal();
    }
    return *value;
  }

  // Dots after a length, applied to the duration it gives.
  long dotted(long duration) {
    while (take('.')) {
      duration = duration * 3 / 2;
      if (duration > longestDuration) {
        illegal();
      }
    }
    return duration;
  }

 private:
  const Tones& tones_;
  std::string_view tune_;
  std::size_t place_ = 0;
};

void Tones::playTune(std::string_view tune) {
  playTuneText(tune, 0);
}

void Tones::playTuneText(std::string_view tune, int nesting) {
  TuneReader reader(*this, tune);
  while (!reader.atEnd()) {
    const char command = reader.next();
    if (command >= 'A' && command <= 'G') {
      playNote(reader, naturalSemitone.at(static_cast<std::size_t>(command - 'A')));
      continue;
    }
    switch (command) {
      case 'N':
        playNoteNumber(reader);
        break;
      case 'P':
        playPause(reader);
        break;
      case 'O':
        settings_.octave = static_cast<int>(reader.numberIn(0, topOctave));
        break;
      case 'L':
        settings_.defaultLength = static_cast<int>(reader.numberIn(1, longestLength));
        break;
      case 'T':
        settings_.tempo = static_cast<int>(reader.numberIn(slowestTempo, fastestTempo));
        break;
      case 'M':
        setMusicMode(reader);
        break;
      case 'X': {
        const auto& text = tuneText(reader.name());
        if (nesting >= maxNesting) {
          illegal();
        }
        playTuneText(text, nesting + 1);
        break;
      }
      default:
        illegal();
    }
  }
}

namespace {

// Ticks of a note of the given length (1 whole, 2 half, 4 quarter ...) at the tempo.
long noteTicks(int tempo, long length) {
  return wholeNoteTicksAtTempo1 / (tempo * length);
}

}  // namespace

void Tones::playNote(TuneReader& reader, int semitone) {
  // The natural semitone tells the letter: B and E have no sharp, C and F no flat.
  const bool noSharp = semitone == 11 || semitone == 4;
  const bool noFlat = semitone == 0 || semitone == 5;
  if (reader.take('#') || reader.take('+')) {
    if (noSharp) {
      illegal();
    }
    ++semitone;
  } else if (reader.take('-')) {
    if (noFlat) {
      illegal();
    }
    --semitone;
  }
  long length = reader.optionalNumber().value_or(0);
  if (length < 0 || length > longestLength) {
    illegal();
  }
  if (length == 0) {
    length = settings_.defaultLength;
  }
  const long duration = reader.dotted(noteTicks(settings_.tempo, length));
  if (duration != 0) {
    playMusic(pitch(settings_.octave, semitone), static_cast<std::uint16_t>(duration));
  }
}

void Tones::playNoteNumber(TuneReader& reader) {
  const auto number = static_cast<int>(reader.numberIn(0, highestNoteNumber));
  const long duration = reader.dotted(noteTicks(settings_.tempo, settings_.defaultLength));
  if (duration == 0) {
    return;
  }
  if (number == 0) {
    playTone(0, static_cast<std::uint16_t>(duration));
    return;
  }
  playMusic(pitch((number - 1) / semitonesPerOctave, (number - 1) % semitonesPerOctave),
            static_cast<std::uint16_t>(duration));
}

void Tones::playPause(TuneReader& reader) {
  const long length = reader.numberIn(0, longestLength);
  if (length == 0) {
    reader.dotted(0);
    return;
  }
  const long duration = reader.dotted(noteTicks(settings_.tempo, length));
  if (duration != 0) {
    playTone(0, static_cast<std::uint16_t>(duration));
  }
}

// A note with a pitch: its sounding part and the silence the articulation leaves after it.
void Tones::playMusic(std::uint16_t frequency, std::uint16_t duration) {
  std::uint32_t sound = duration;
  std::uint32_t silence = 0;
  switch (settings_.articulation) {
    case Articulation::normal:
      sound = duration * 7U / 8U;
      silence = duration / 8U;
      break;
    case Articulation::staccato:
      sound = duration * 3U / 4U;
      silence = duration / 4U;
      break;
    case Articulation::legato:
      break;
  }
  playTone(frequency, static_cast<std::uint16_t>(sound == 0 ? 1 : sound));
  if (silence != 0) {
    playTone(0, static_cast<std::uint16_t>(silence));
  }
}

void Tones::setMusicMode(TuneReader& reader) {
  switch (reader.next()) {
    case 'N':
      settings_.articulation = Articulation::normal;
      break;
    case 'S':
      settings_.articulation = Articulation::staccato;
      break;
    case 'L':
      settings_.articulation = Articulation::legato;
      break;
    case 'F':
      queuedMode_ = false;
      break;
    case 'B':
      queuedMode_ = true;
      break;
    default:
      illegal();
  }
}

void Tones::setTuneText(const std::string& name, std::string text) {
  tuneTexts_[nameKey(name)] = std::move(text);
}

void Tones::setTuneNumber(const std::string& name, std::int16_t value) {
  tuneNumbers_[nameKey(name)] = value;
}

const std::string& Tones::tuneText(const std::string& name) const {
  const auto found = tuneTexts_.find(name);
  if (found == tuneTexts_.end()) {
    illegal();
  }
  return found->second;
}

std::int16_t Tones::tuneNumber(const std::string& name) const {
  const auto found = tuneNumbers_.find(name);
  if (found == tuneNumbers_.end()) {
    illegal();
  }
  return found->second;
}

}  // namespace kvelit::console
