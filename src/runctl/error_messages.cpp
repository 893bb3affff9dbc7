#include "runctl/error_messages.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kvelit::runctl {

namespace {

// Every code the program can report by name; many are raised only by operations this program
// never performs but keep their names so that no known code is shown as unprintable.
constexpr std::array<std::pair<ErrorCode, std::string_view>, 34> messages{{
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device Timeout"},
    {25, "Device Fault"},
    {27, "Out of Paper"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O Error"},
    {58, "File already exists"},
    {61, "Disk full"},
    {62, "Input past end"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device Unavailable"},
    {69, "Communication buffer overflow"},
    {70, "Disk Write Protect"},
    {71, "Disk not Ready"},
    {72, "Disk Media Error"},
}};

}  // namespace

std::string_view errorMessage(ErrorCode code) {
  const auto* found = std::find_if(messages.begin(), messages.end(),
                                   [code](const auto& entry) { return entry.first == code; });
  return found == messages.end() ? std::string_view{"Unprintable error"} : found->second;
}

}  // namespace kvelit::runctl
