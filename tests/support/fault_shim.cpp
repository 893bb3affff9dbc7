// Faults of the host's file system for runs of the real program, preloaded (LD_PRELOAD) in
// front of the C library. What fails, and when, comes from KVELIT_FAULTS: rules separated by
// commas, each
//
//     [>]call=action@when
//
// call:   tmpfile (an openat with O_TMPFILE), create (an openat with O_CREAT), pwrite, pread,
//         unlinkat, fstatat, fstat, linkfd (a linkat of a descriptor alone, AT_EMPTY_PATH),
//         linkat (any other linkat, such as through /proc), renameat2
// action: an errno name (ENOSPC, EIO, EROFS, EEXIST, EINTR, EINVAL, EOPNOTSUPP, ENOENT), the
//         call then failing with it; or stop, the process stopping itself (SIGSTOP) just before
//         the call, which then goes on as usual once continued
// when:   N, the Nth such call (from 1); or *, every such call
//
// A rule starting with > counts its calls only once the rule before it has struck: two faults in
// a row. Every other rule counts from the start.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

enum class Call : unsigned char {
  tmpfile,
  create,
  pwrite,
  pread,
  unlinkat,
  fstatat,
  fstat,
  linkfd,
  linkat,
  rename
};

struct Rule {
  Call call = Call::pwrite;
  int error = 0;     // 0: stop
  long when = 0;     // 0: every call
  int after = -1;    // the rule that must have struck first, or -1
  long counted = 0;  // calls of its kind since it was armed
  bool struck = false;
};

struct Named {
  std::string_view name;
  int value;
};

constexpr std::array<Named, 10> callNames{{
    {"tmpfile", static_cast<int>(Call::tmpfile)},
    {"create", static_cast<int>(Call::create)},
    {"pwrite", static_cast<int>(Call::pwrite)},
    {"pread", static_cast<int>(Call::pread)},
    {"unlinkat", static_cast<int>(Call::unlinkat)},
    {"fstatat", static_cast<int>(Call::fstatat)},
    {"fstat", static_cast<int>(Call::fstat)},
    {"linkfd", static_cast<int>(Call::linkfd)},
    {"linkat", static_cast<int>(Call::linkat)},
    {"renameat2", static_cast<int>(Call::rename)},
}};

constexpr std::array<Named, 9> errorNames{{
    {"ENOSPC", ENOSPC},
    {"EIO", EIO},
    {"EROFS", EROFS},
    {"EEXIST", EEXIST},
    {"EINTR", EINTR},
    {"EINVAL", EINVAL},
    {"EOPNOTSUPP", EOPNOTSUPP},
    {"ENOENT", ENOENT},
    {"stop", 0},
}};

template <std::size_t N>
bool lookUp(const std::array<Named, N>& table, std::string_view name, int& value) {
  for (const Named& entry : table) {
    if (entry.name == name) {
      value = entry.value;
      return true;
    }
  }
  return false;
}

std::vector<Rule> parseRules() {
  std::vector<Rule> rules;
  const char* const text = std::getenv("KVELIT_FAULTS");
  if (text == nullptr) {
    return rules;
  }
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (item.empty()) {
      continue;
    }
    Rule rule;
    if (item.starts_with('>')) {
      rule.after = static_cast<int>(rules.size()) - 1;
      item.remove_prefix(1);
    }
    const std::size_t equals = item.find('=');
    const std::size_t at = item.find('@');
    int call = 0;
    if (equals == std::string_view::npos || at == std::string_view::npos || at < equals ||
        !lookUp(callNames, item.substr(0, equals), call) ||
        !lookUp(errorNames, item.substr(equals + 1, at - equals - 1), rule.error)) {
      std::fprintf(stderr, "fault_shim: cannot read the rule '%.*s'\n",
                   static_cast<int>(item.size()), item.data());
      std::abort();
    }
    rule.call = static_cast<Call>(call);
    const std::string_view when = item.substr(at + 1);
    rule.when = when == "*" ? 0 : std::strtol(std::string(when).c_str(), nullptr, 10);
    rules.push_back(rule);
  }
  return rules;
}

std::mutex rulesLock;

std::vector<Rule>& rules() {
  static std::vector<Rule> parsed = parseRules();
  return parsed;
}

// Whether this call of `call` is to fail, and with what (0: go on as usual). A stop rule stops
// the process here and lets the call go on.
int faultFor(Call call) {
  int error = 0;
  bool stop = false;
  {
    const std::lock_guard lock(rulesLock);
    for (Rule& rule : rules()) {
      if (rule.call != call ||
          (rule.after >= 0 && !rules()[static_cast<std::size_t>(rule.after)].struck)) {
        continue;
      }
      ++rule.counted;
      if (rule.when != 0 && rule.counted != rule.when) {
        continue;
      }
      rule.struck = true;
      if (rule.error == 0) {
        stop = true;
      } else if (error == 0) {
        error = rule.error;
      }
    }
  }
  if (stop) {
    ::raise(SIGSTOP);
  }
  return error;
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));  // NOLINT: from dlsym
}

int failWith(int error) {
  errno = error;
  return -1;
}

// The call as the C library makes it, unless a rule makes this one fail.
template <typename Function, typename... Arguments>
auto unlessFaulted(Function next, Call call, Arguments... arguments) {
  using Result = decltype(next(arguments...));
  if (const int error = faultFor(call); error != 0) {
    return static_cast<Result>(failWith(error));
  }
  return next(arguments...);
}

int openatWith(const char* realName, int directory, const char* path, int flags, mode_t mode) {
  using Openat = int (*)(int, const char*, int, ...);
  static const auto next = real<Openat>(realName);
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if (unnamed || (flags & O_CREAT) != 0) {
    if (const int error = faultFor(unnamed ? Call::tmpfile : Call::create); error != 0) {
      return failWith(error);
    }
  }
  return next(directory, path, flags, mode);
}

}  // namespace

extern "C" {

int openat(int directory, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  return openatWith("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  return openatWith("openat64", directory, path, flags, mode);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto next = real<Pwrite>("pwrite");
  return unlessFaulted(next, Call::pwrite, fd, bytes, count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
  using Pwrite = ssize_t (*)(int, const void*, size_t, off64_t);
  static const auto next = real<Pwrite>("pwrite64");
  return unlessFaulted(next, Call::pwrite, fd, bytes, count, offset);
}

ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
  using Pread = ssize_t (*)(int, void*, size_t, off_t);
  static const auto next = real<Pread>("pread");
  return unlessFaulted(next, Call::pread, fd, bytes, count, offset);
}

ssize_t pread64(int fd, void* bytes, size_t count, off64_t offset) {
  using Pread = ssize_t (*)(int, void*, size_t, off64_t);
  static const auto next = real<Pread>("pread64");
  return unlessFaulted(next, Call::pread, fd, bytes, count, offset);
}

int unlinkat(int directory, const char* path, int flags) noexcept {
  using Unlinkat = int (*)(int, const char*, int);
  static const auto next = real<Unlinkat>("unlinkat");
  return unlessFaulted(next, Call::unlinkat, directory, path, flags);
}

int fstatat(int directory, const char* path, struct stat* status, int flags) noexcept {
  using Fstatat = int (*)(int, const char*, struct stat*, int);
  static const auto next = real<Fstatat>("fstatat");
  return unlessFaulted(next, Call::fstatat, directory, path, status, flags);
}

int fstatat64(int directory, const char* path, struct stat64* status, int flags) noexcept {
  using Fstatat = int (*)(int, const char*, struct stat64*, int);
  static const auto next = real<Fstatat>("fstatat64");
  return unlessFaulted(next, Call::fstatat, directory, path, status, flags);
}

int fstat(int fd, struct stat* status) noexcept {
  using Fstat = int (*)(int, struct stat*);
  static const auto next = real<Fstat>("fstat");
  return unlessFaulted(next, Call::fstat, fd, status);
}

int fstat64(int fd, struct stat64* status) noexcept {
  using Fstat = int (*)(int, struct stat64*);
  static const auto next = real<Fstat>("fstat64");
  return unlessFaulted(next, Call::fstat, fd, status);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to,
           int flags) noexcept {
  using Linkat = int (*)(int, const char*, int, const char*, int);
  static const auto next = real<Linkat>("linkat");
  const bool byDescriptor = (flags & AT_EMPTY_PATH) != 0 && *from == '\0';
  return unlessFaulted(next, byDescriptor ? Call::linkfd : Call::linkat, fromDirectory, from,
                       toDirectory, to, flags);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
              unsigned int flags) noexcept {
  using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto next = real<Renameat2>("renameat2");
  return unlessFaulted(next, Call::rename, fromDirectory, from, toDirectory, to, flags);
}

}  // extern "C"
