// Lines 10 to 131: the start screen, shown once per run, and the prompts for a name and an
// extension with their checks. Line 90 is where every later file begins.

#include <optional>

#include "splitter/script.h"

namespace kvelit::splitter {

namespace {

constexpr char banner[] = "- + - + -  K v e l - it ! - + - + -";
// The four blanks after "It's" make the wrapped second row begin with "very".
constexpr char whatItDoes[] =
    "This program will take a text file and make two or more smaller files.  It's    very handy "
    "if you have a large text file that is too big for your file editor.";
constexpr char howToJoin[] =
    "To put them back together, use the DOS copy command, i.e. COPY FILE.001+FILE.002(space) "
    "ALLOFIT.FIL (no spaces before or after the + sign).";
constexpr char pieceSize[] =
    "It 'kvels' the file into 25k (approx) files (12 * 2048 bytes or less)";
constexpr char credit[] = "                  Kvel-it splits text files for small editors.";
constexpr char emptyNameHint[] = "If no file name is provided, the program will end.";
constexpr char namePrompt[] = "Please enter the file name (without extension):";
constexpr char extensionPrompt[] = "Please enter the file extension:";
constexpr char entryPrompt[] = " ";

bool holdsDotBeforeItsEnd(const TextString& name) {
  return name.size() > 1 && name.find('.') < name.size() - 1;
}

}  // namespace

void Script::addDialogueLines(std::vector<ScriptLine>& lines) {
  lines.push_back({10, {}, HeadingListing::beforeNextLine});
  lines.push_back({20,
                   {
                       setColor(15, 1),
                       {[this](Frame&) { console_.screen.clearScreen(); }},
                       {[this](Frame&) { console_.screen.locate(5, 1); }},
                   }});
  lines.push_back({30,
                   {
                       {[this](Frame&) { console_.screen.locate(1, 20); }},
                       print(banner),
                       endLine(),
                       endLine(),
                   }});
  lines.push_back({40, {print(whatItDoes), endLine()}});
  lines.push_back({50, {print(howToJoin), endLine(), endLine()}});
  lines.push_back({60, {print(pieceSize), endLine(), endLine()}});
  lines.push_back({70, {print(credit), endLine(), endLine()}});
  lines.push_back({80,
                   {
                       {[this](Frame&) { console_.screen.locate(std::nullopt, 34); }},
                       print("Enjoy!"),
                       endLine(),
                       endLine(),
                   }});
  lines.push_back({90,
                   {
                       setColor(15, 1),
                       {[this](Frame&) { console_.tones.playTune("A"); }},
                       print(emptyNameHint),
                       endLine(),
                       endLine(),
                   }});
  lines.push_back({100,
                   {
                       setColor(15, 1),
                       print(namePrompt),
                       setColor(14, 1),
                       {[this](Frame&) {
                         variables_.baseName = console_.keyboard.readKeyboardLine(entryPrompt);
                       }},
                       setColor(15, 1),
                   }});
  lines.push_back(
      {110,
       {
           {[this](Frame& frame) { frame.onlyIf(textLength(variables_.baseName) > 8); }},
           setColor(28, 1),
           print("File name too long!"),
           endLine(),
           beep(),
           continueAt(100),
       }});
  // A name typed with its extension ("DATA.TXT") would give piece names that DOS reads as the
  // input itself, so every probe would find a piece and the run would end at the limit with
  // nothing written. A dot as the last character leaves the name part whole ("DATA." gives
  // "DATA..001"), and that name is kept.
  lines.push_back(
      {111,
       {
           {[this](Frame& frame) { frame.onlyIf(holdsDotBeforeItsEnd(variables_.baseName)); }},
           setColor(28, 1),
           print("Bad file name"),
           endLine(),
           beep(),
           continueAt(100),
       }});
  lines.push_back(
      {120,
       {
           {[this](Frame& frame) { frame.onlyIf(variables_.baseName == TextString()); }},
           setColor(28, 1),
           beep(),
           beep(),
           print("No file name entered, program ending."),
           endLine(),
           continueAt(280),
       }});
  lines.push_back({130,
                   {
                       setColor(15, 1),
                       print(extensionPrompt),
                       setColor(14, 1),
                       {[this](Frame&) {
                         variables_.extension = console_.keyboard.readKeyboardLine(entryPrompt);
                       }},
                   }});
  lines.push_back(
      {131,
       {
           {[this](Frame& frame) { frame.onlyIf(textLength(variables_.extension) > 3); }},
           setColor(28, 1),
           print("File extension too long!"),
           endLine(),
           beep(),
           continueAt(130),
       }});
}

}  // namespace kvelit::splitter
