#pragma once

#include <string>
#include <string_view>

// The library's own log, "talvovpn-native.log" next to the library file (lib_win\ of the
// client), whatever the working directory.
namespace LibraryLog {

// The log's full path; empty when the library cannot tell where it lives.
std::wstring path();

// Appends one time-stamped line (UTF-8). Failures are dropped: logging never fails an export.
void write(std::string_view message);

// Empties the log if it exists.
void truncate();

}  // namespace LibraryLog
