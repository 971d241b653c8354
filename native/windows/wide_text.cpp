/*
 * Converts between UTF-8 and UTF-16 and builds the error texts that callers return or log.
 * Conversion to UTF-16 is strict and reports bad input, while the way back has no failure signal
 * and yields an empty text. Both errorText overloads look the code up in the system's messages and
 * differ in how they print the number.
 */
#include "wide_text.h"

#include <cstdio>

namespace WideText {

std::optional<std::wstring> fromUtf8(std::string_view utf8) {
    if (utf8.empty()) {
        return std::wstring();
    }
    // The Win32 call takes the length as an int, so a larger size would not survive the cast
    // below.
    if (utf8.size() > 0x7fffffff) {
        return std::nullopt;
    }
    const int size = static_cast<int>(utf8.size());
    // The first call only measures, and rejects invalid bytes because of MB_ERR_INVALID_CHARS; the
    // second fills a buffer of exactly that length. With an explicit input size no terminator is
    // counted.
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > 0x7fffffff) {
        return {};
    }
    // No strict flag here: an unpaired surrogate is replaced rather than refused, so the result
    // may not convert back to the same text.
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

namespace {

std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
    // FormatMessageW allocated this buffer itself, and LocalFree is its matching release. The text
    // has already been copied.
    if (buffer) {
        LocalFree(buffer);
    }
    // System messages end in a line break, which would split the error text before its code.
    while (!message.empty() &&
           (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    return toUtf8(message);
}

std::string hex(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", value);
    return text;
}

}  // namespace

std::string errorText(std::string_view what, DWORD code) {
    std::string text = "Error: " + std::string(what);
    const std::string message = systemMessage(code);
    text += message.empty() ? ": code " + std::to_string(code)
                            : ": " + message + " (" + std::to_string(code) + ")";
    return text;
}

// Chosen for HRESULT arguments, and prints eight hex digits, the usual form for these codes:
// -2147024891 appears as 0x80070005. The DWORD overload prints decimal.
std::string errorText(std::string_view what, HRESULT result) {
    std::string text = "Error: " + std::string(what);
    const std::string message = systemMessage(static_cast<DWORD>(result));
    const std::string code = hex(static_cast<unsigned long>(result));
    text += message.empty() ? ": " + code : ": " + message + " (" + code + ")";
    return text;
}

}  // namespace WideText
