#include "platform/linux/codeset/locale_codeset.h"

#include <langinfo.h>
#include <locale.h>

namespace kvelit::platform::linux_host {

namespace {

std::string readLocaleCodeset() {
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

}  // namespace

std::string localeCodeset() {
  // The command line, the screen and the keys each ask; loading the locale's data costs more
  // than the rest of setting them up, and the environment it comes from stays as it was.
  static const std::string codeset = readLocaleCodeset();
  return codeset;
}

}  // namespace kvelit::platform::linux_host
