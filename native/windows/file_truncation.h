#pragma once

#include <string>

namespace FileTruncation {

// Empties the file if it exists and is a plain file (a link is left alone, and so is what it
// points at); a missing file stays missing. False when it exists but could
// not be emptied (for example held open without write sharing).
bool truncateIfPresent(const std::wstring& path);

}  // namespace FileTruncation
