// The page's side of the browser host: each service is a call of the page's script object
// `Module.kvelitPage` (web/page.js). Calls that wait are asynchronous there; the program's
// stack is suspended until they resolve.

#include "page.h"

#include <emscripten.h>

#include <cstdlib>

// NOLINTBEGIN: the page's script, in the forms the toolchain's macros take.
// The bodies are JavaScript, which the formatter would break.
// clang-format off
EM_JS(double, kvelit_page_now, (), { return performance.now(); });

// Other page events run before an EM_ASYNC_JS call returns, so a clock reading or key state taken
// before it may be out of date afterwards. The plain EM_JS calls return without giving the page a
// turn.
EM_ASYNC_JS(void, kvelit_page_wait, (double milliseconds),
            { await Module.kvelitPage.wait(milliseconds); });

// Date.now follows the system clock and can jump when that is set; WebEvents therefore measures
// its spans with kvelit_page_now.
EM_JS(double, kvelit_page_wall_clock, (), { return Date.now(); });
EM_JS(int, kvelit_page_initial_mode, (), { return Module.kvelitPage.initialVideoMode(); });

// Local time, cut down to whole hundredths: 01:02:03.456 gives 3723 * 100 + 45 = 372345. The last
// value of a day is 8639999, which fits an int.
EM_JS(int, kvelit_page_hundredths, (), {
  const d = new Date();
  return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 +
         Math.floor(d.getMilliseconds() / 10);
});

EM_JS(int, kvelit_page_take_key, (), { return Module.kvelitPage.takeKey(); });
EM_JS(int, kvelit_page_key_waiting, (), { return Module.kvelitPage.keyWaiting() ? 1 : 0; });
EM_JS(int, kvelit_page_take_break, (), { return Module.kvelitPage.takeBreakNotice() ? 1 : 0; });

EM_JS(void, kvelit_page_sound, (double hertz, double at), { Module.kvelitPage.sound(hertz, at); });

// Returns the length, or -1 for no file, and hands over a malloc block through `data`, which the
// caller must free. An empty file still asks for one byte, so its block is a real one too. `data
// >> 2` turns a byte address into an index of 32-bit words: 4096 becomes 1024.
EM_ASYNC_JS(int, kvelit_page_read_file, (const char* name, int length, std::uint8_t** data), {
  const bytes = await Module.kvelitPage.readFile(Module.kvelitPage.nameAt(name, length));
  if (bytes === null) {
    return -1;
  }
  const at = _malloc(Math.max(bytes.length, 1));
  HEAPU8.set(bytes, at);
  HEAPU32[data >> 2] = at;
  return bytes.length;
});

EM_ASYNC_JS(int, kvelit_page_has_entry, (const char* name, int length), {
  return (await Module.kvelitPage.hasEntry(Module.kvelitPage.nameAt(name, length))) ? 1 : 0;
});

// slice copies the bytes out of the program's memory before the wait, so what is stored does not
// follow later changes to that memory.
EM_ASYNC_JS(int, kvelit_page_store_file,
            (const char* name, int length, const std::uint8_t* bytes, int size), {
              const copy = HEAPU8.slice(bytes, bytes + size);
              return (await Module.kvelitPage.storeFile(Module.kvelitPage.nameAt(name, length),
                                                        copy))
                         ? 1
                         : 0;
            });

EM_ASYNC_JS(int, kvelit_page_remove_file, (const char* name, int length), {
  return (await Module.kvelitPage.removeFile(Module.kvelitPage.nameAt(name, length))) ? 1 : 0;
});

EM_JS(void, kvelit_page_ended, (int status), { Module.kvelitPage.ended(status); });

EM_ASYNC_JS(int, kvelit_page_wait_for_run, (),
            { return (await Module.kvelitPage.waitForRun()) ? 1 : 0; });
// clang-format on
// NOLINTEND

namespace kvelit::platform::web::page {

double now() {
  return kvelit_page_now();
}

void wait(double milliseconds) {
  kvelit_page_wait(milliseconds);
}

double wallClockMilliseconds() {
  return kvelit_page_wall_clock();
}

std::uint8_t initialVideoMode() {
  return static_cast<std::uint8_t>(kvelit_page_initial_mode());
}

std::uint32_t hundredthsSinceMidnight() {
  return static_cast<std::uint32_t>(kvelit_page_hundredths());
}

// The page packs a key into one int: kind in bits 0 to 7, value in bits 8 to 23, modifiers in bits
// 24 to 30. For example 0x02004100 is kind 0, value 0x41, modifiers 2.
std::optional<TypedKey> takeKey() {
  const int packed = kvelit_page_take_key();
  // Bit 31 belongs to no field, so a negative number is free to mean that no key is waiting.
  if (packed < 0) {
    return std::nullopt;
  }
  const auto bits = static_cast<unsigned>(packed);
  return TypedKey{static_cast<int>(bits & 0xFFU), static_cast<int>((bits >> 8U) & 0xFFFFU),
                  static_cast<int>((bits >> 24U) & 0x7FU)};
}

bool keyWaiting() {
  return kvelit_page_key_waiting() != 0;
}

bool takeBreakNotice() {
  return kvelit_page_take_break() != 0;
}

// The moment may already be past: WebPorts passes the time a tick fell due, and the tick can be
// delivered later than that.
void sound(double hertz, double atMilliseconds) {
  kvelit_page_sound(hertz, atMilliseconds);
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string& name) {
  std::uint8_t* data = nullptr;
  // The script writes the block's address into the local `data`, which stays in place while the
  // stack is suspended.
  const int size = kvelit_page_read_file(name.data(), static_cast<int>(name.size()), &data);
  if (size < 0) {
    return std::nullopt;
  }
  // A size of 0 gives an empty vector, which callers can tell from the nullopt of a missing file.
  std::vector<std::uint8_t> bytes(data, data + size);
  std::free(data);  // NOLINT: the page took it with the toolchain's malloc
  return bytes;
}

bool hasEntry(const std::string& name) {
  return kvelit_page_has_entry(name.data(), static_cast<int>(name.size())) != 0;
}

bool storeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  // An empty vector may give a null address; with size 0 the script's slice is empty all the same.
  return kvelit_page_store_file(name.data(), static_cast<int>(name.size()), bytes.data(),
                                static_cast<int>(bytes.size())) != 0;
}

bool removeFile(const std::string& name) {
  return kvelit_page_remove_file(name.data(), static_cast<int>(name.size())) != 0;
}

void ended(int status) {
  kvelit_page_ended(status);
}

bool waitForRun() {
  return kvelit_page_wait_for_run() != 0;
}

}  // namespace kvelit::platform::web::page
