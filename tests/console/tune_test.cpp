// Tunes on the simulated PC: what each tune sounds, when the call returns, and the malformed
// tunes that raise an illegal function call.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/run_error.h"
#include "tones_fixture.h"

namespace kvelit::console::testing {
namespace {

struct TuneCase {
  std::string tune;
  std::string sounds;  // "divisor:ticks" stretches; divisor 2 is the silence after a note
  std::uint64_t returnsAt;
};

TEST(Tune, CallsGiveTheirTonesGapsAndReturnTimes) {
  const std::vector<TuneCase> cases = {
      {"", "", 0},
      {"A", "677:254 2:36", 254},        // 1760 Hz, 291 ticks at tempo 120
      {"A.", "677:381 2:54", 381},       // dotted: 436 ticks
      {"A..", "677:572 2:81", 572},      // 654 ticks
      {"MSA", "677:218 2:72", 218},      // staccato: three quarters sound
      {"MLA", "677:291", 0},             // legato: no silence, returns at the start
      {"MLAB", "677:291 603:291", 291},  // B of octave 4 is 1976 Hz
      {"MSMNA", "677:254 2:36", 254},    // back to normal
      {"P4", "2:291", 0},                // a pause is one silence
      {"P4.", "2:436", 0},
      {"P0A", "677:254 2:36", 254},   // a pause of 0 does nothing
      {"P0.A", "677:254 2:36", 254},  // and takes its dots with it
      {"P0..", "", 0},
      {"T240A", "677:126 2:18", 126},  // 145 ticks
      {"T32A", "677:955 2:136", 955},  // 1092 ticks
      {"L8A", "677:126 2:18", 126},
      {"A8", "677:126 2:18", 126},  // a length for this note only ...
      {"A8A", "677:126 2:18 677:254 2:36", 398},
      {"A0", "677:254 2:36", 254},       // ... and 0 means the default
      {"L1T255A", "677:479 2:68", 479},  // 548 ticks
      {"O2A", "2711:254 2:36", 254},     // 440 Hz
      {"O0A", "10847:254 2:36", 254},    // 110 Hz
      {"O6B", "150:254 2:36", 254},      // the table's own 7902 Hz
      {"C", "1139:254 2:36", 254},       // 4186 / 4 rounds up to 1047 Hz
      {"C#", "1075:254 2:36", 254},
      {"C+", "1075:254 2:36", 254},
      {"D-", "1075:254 2:36", 254},  // D flat is C sharp
      {"A#", "639:254 2:36", 254},
      {"B-", "639:254 2:36", 254},
      {"N1", "18356:254 2:36", 254},  // C of octave 0, 65 Hz
      {"N49", "1139:254 2:36", 254},  // C of octave 4
      {"N84", "150:254 2:36", 254},
      {"N0", "2:291", 0},  // a rest of the default length
      {"N49.", "1139:381 2:54", 381},
      {"O2N58", "677:254 2:36", 254},  // a note number ignores the octave
      {"a b;c", "677:254 2:36 603:254 2:36 1139:254 2:36", 834},
      {"o 2 a", "2711:254 2:36", 254},
      {"L1 6A", "677:63 2:9", 63},        // blanks even inside a number: L16
      {"O+2A", "2711:254 2:36", 254},     // a signed number
      {"O00002A", "2711:254 2:36", 254},  // five digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("tune \"" + c.tune + "\"");
    ToneRig rig;
    rig.tones.playTune(c.tune);
    EXPECT_EQ(rig.tick(), c.returnsAt);
    ASSERT_TRUE(rig.runOut());
    EXPECT_EQ(rig.timeline(), c.sounds);
  }
}

TEST(Tune, SettingsPersistFromOneCallToTheNext) {
  ToneRig rig;
  EXPECT_EQ(rig.tones.settings().octave, 4);
  EXPECT_EQ(rig.tones.settings().tempo, 120);
  EXPECT_EQ(rig.tones.settings().defaultLength, 4);
  EXPECT_EQ(rig.tones.settings().articulation, Articulation::normal);
  rig.tones.playTune("O2T240L2MS");
  EXPECT_EQ(rig.tones.settings().octave, 2);
  EXPECT_EQ(rig.tones.settings().tempo, 240);
  EXPECT_EQ(rig.tones.settings().defaultLength, 2);
  EXPECT_EQ(rig.tones.settings().articulation, Articulation::staccato);
  rig.tones.playTune("A");
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "2711:218 2:72");  // 291 ticks: 218 sound, 72 silent
}

TEST(Tune, StartUpPutsTheSettingsBack) {
  ToneRig rig;
  rig.tones.playTune("O2T240L2MSMB");
  rig.tones.stopTones();
  rig.tones.setUpToneQueue();
  EXPECT_EQ(rig.tones.settings().octave, 4);
  EXPECT_EQ(rig.tones.settings().tempo, 120);
  EXPECT_EQ(rig.tones.settings().defaultLength, 4);
  EXPECT_EQ(rig.tones.settings().articulation, Articulation::normal);
  EXPECT_FALSE(rig.tones.queuedMode());
}

TEST(Tune, XPlaysANamedTextAndEqualsTakesANamedNumber) {
  ToneRig rig;
  rig.tones.setTuneText("Riff", "MLCD");
  rig.tones.setTuneNumber("high", 5);
  rig.tones.playTune("xriff;O=HIGH;E");
  EXPECT_EQ(rig.tones.settings().octave, 5);
  ASSERT_TRUE(rig.runOut());
  // E of octave 5 is 2637 Hz; the named text's legato carries on after it.
  EXPECT_EQ(rig.timeline(), "1139:291 1015:291 452:291");
}

TEST(Tune, ANamedNumberCanBeANoteLength) {
  ToneRig rig;
  rig.tones.setTuneNumber("eighth", 8);
  rig.tones.playTune("A=eighth;.");
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "677:189 2:27");  // 145 dotted: 217 ticks
}

struct MalformedCase {
  std::string tune;
  int octave;  // the settings the error leaves
  int tempo;
  int length;
};

TEST(Tune, MalformedTunesRaiseIllegalFunctionCallAndKeepWhatCameBefore) {
  const std::vector<MalformedCase> cases = {
      {"AO7", 4, 120, 4},
      {"AO-1", 4, 120, 4},
      {"AL0", 4, 120, 4},
      {"AL65", 4, 120, 4},
      {"AT31", 4, 120, 4},
      {"AT300", 4, 120, 4},
      {"AN85", 4, 120, 4},
      {"AN-1", 4, 120, 4},
      {"AP65", 4, 120, 4},
      {"AA65", 4, 120, 4},
      {"AB#", 4, 120, 4},
      {"AC-", 4, 120, 4},
      {"AE#", 4, 120, 4},
      {"AF-", 4, 120, 4},
      {"AE+", 4, 120, 4},
      {"AH", 4, 120, 4},
      {"AZ", 4, 120, 4},
      {"A!", 4, 120, 4},
      {"AO", 4, 120, 4},
      {"AL", 4, 120, 4},
      {"AT", 4, 120, 4},
      {"AN", 4, 120, 4},
      {"AP", 4, 120, 4},
      {"AOA", 4, 120, 4},
      {"AO+", 4, 120, 4},
      {"AC#-", 4, 120, 4},
      {"AM", 4, 120, 4},
      {"AMX", 4, 120, 4},
      {"AXNOWHERE;", 4, 120, 4},
      {"AO=NOWHERE;", 4, 120, 4},
      {"AX;", 4, 120, 4},
      {"AO3T60L8O7", 3, 60, 8},
      {"AO000004", 0, 120, 4},       // five digits make the number; the sixth is no command
      {"AT32L1A.......", 4, 32, 1},  // seven dots take 4368 ticks past 65535
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("tune \"" + c.tune + "\"");
    ToneRig rig;
    try {
      rig.tones.playTune(c.tune);
      ADD_FAILURE() << "no error";
    } catch (const runctl::RunError& error) {
      EXPECT_EQ(error.code(), runctl::error::illegalFunctionCall);
    }
    EXPECT_EQ(rig.tones.settings().octave, c.octave);
    EXPECT_EQ(rig.tones.settings().tempo, c.tempo);
    EXPECT_EQ(rig.tones.settings().defaultLength, c.length);
    ASSERT_TRUE(rig.runOut());
    EXPECT_EQ(rig.timeline(), "677:254 2:36");
  }
}

TEST(Tune, SixDotsStillFit) {
  ToneRig rig;
  rig.tones.playTune("T32L1MLA......");
  ASSERT_TRUE(rig.runOut());
  EXPECT_EQ(rig.timeline(), "677:49753");
}

TEST(Tune, ATextThatNamesItselfStopsWithAnError) {
  ToneRig rig;
  rig.tones.setTuneText("again", "MLAXAGAIN;");
  EXPECT_THROW(rig.tones.playTune("XAGAIN;"), runctl::RunError);
  rig.tones.stopTones();
}

}  // namespace
}  // namespace kvelit::console::testing
