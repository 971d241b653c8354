#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// Texts cross the library's boundary as UTF-8; every Win32 call takes UTF-16.
namespace WideText {

// None when `utf8` is not valid UTF-8 (a path must never be guessed at).
std::optional<std::wstring> fromUtf8(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// "Error: WHAT: the system's message (code)".
std::string errorText(std::string_view what, DWORD code);
std::string errorText(std::string_view what, HRESULT result);

}  // namespace WideText
