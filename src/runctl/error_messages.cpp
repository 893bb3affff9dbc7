#include "runctl/error_messages.h"

#include <algorithm>
#include <array>

namespace kvelit::runctl {

namespace {

struct MessageRow {
  ErrorCode code;
  std::string_view message;
};

// The messages of the error table, in its order; the size follows the rows.
constexpr std::array messages{
#define KVELIT_MESSAGE_ROW(code, name, message) MessageRow{code, message},
    KVELIT_ERROR_TABLE(KVELIT_MESSAGE_ROW)
#undef KVELIT_MESSAGE_ROW
};

// A code listed twice would show only its first message, and an empty message an empty report.
static_assert(std::adjacent_find(messages.begin(), messages.end(),
                                 [](const MessageRow& row, const MessageRow& next) {
                                   return row.code >= next.code;
                                 }) == messages.end(),
              "the error table lists each code once, in ascending order");
static_assert(std::none_of(messages.begin(), messages.end(),
                           [](const MessageRow& row) { return row.message.empty(); }),
              "every row of the error table has a message");

}  // namespace

std::string_view errorMessage(ErrorCode code) {
  const auto* found = std::find_if(messages.begin(), messages.end(),
                                   [code](const MessageRow& row) { return row.code == code; });
  return found == messages.end() ? std::string_view{"Unprintable error"} : found->message;
}

}  // namespace kvelit::runctl
