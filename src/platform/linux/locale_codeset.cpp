/*
 * Asks the C library for the character set of the user's LC_CTYPE setting, through a locale object
 * of its own, so the process-wide locale stays untouched.
 */
#include "locale_codeset.h"

#include <langinfo.h>
#include <locale.h>

namespace kvelit::platform::linux_host {

std::string localeCodeset() {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", nullptr);
  if (locale == nullptr) {
    locale = ::newlocale(LC_CTYPE_MASK, "C", nullptr);  // an unknown locale is the C locale
  }
  if (locale == nullptr) {
    return "ANSI_X3.4-1968";
  }
  std::string codeset = ::nl_langinfo_l(CODESET, locale);
  ::freelocale(locale);
  return codeset;
}

}  // namespace kvelit::platform::linux_host
