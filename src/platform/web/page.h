#pragma once
// What the web page does for the browser host: the only place where the host reaches the
// page's script. Waits give the browser the processor (the program's loop is suspended and
// resumed around them), so the page draws, takes keys and plays sound while the program waits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvelit::platform::web::page {

// The page's clock, in milliseconds, steady.
double now();
// Hands the processor to the browser for up to `milliseconds`: at once back when a key or a
// break notice comes in meanwhile. 0 only lets the page draw and take what is waiting.
void wait(double milliseconds);
// The wall clock, in milliseconds since 1970, and the local time of day in hundredths of a
// second since midnight.
double wallClockMilliseconds();
std::uint32_t hundredthsSinceMidnight();
// The video mode the screen starts in: 3 (80 columns), or 1 (40) when the page asks for it.
std::uint8_t initialVideoMode();

// A key the page took, in the order typed. What kind of key it is decides how the host makes
// it a PC key (see web_keys.h).
struct TypedKey {
  int kind = 0;
  int value = 0;
  int modifiers = 0;
};
std::optional<TypedKey> takeKey();
bool keyWaiting();
// Whether the break key (Ctrl-Break) was pressed since the last call.
bool takeBreakNotice();

// The speaker sounds `hertz` (0: silent) from `atMilliseconds` on the page's clock.
void sound(double hertz, double atMilliseconds);

// The drive's folder: the bytes of the file whose name matches `name` in any case, or none.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& name);
// Whether an entry of that name in any case is there.
bool hasEntry(const std::string& name);
// Puts a complete file under `name`, which is no entry yet (or one this run made); false when
// the drive refused it.
bool storeFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
// Removes the file this run stored under `name`.
bool removeFile(const std::string& name);

// The program ended with `status` (the exit status a shell would see).
void ended(int status);
// Waits until the user asks for a run; false when the page is going away.
bool waitForRun();

}  // namespace kvelit::platform::web::page
