/*
 * Appends time-stamped lines to a log beside the library and can empty that log. Both operations
 * work out the path anew, give up silently if it is unknown, and then take one shared lock around
 * the file access. The file is opened and closed for each line, so no handle stays open between
 * calls.
 */
#include "library_log.h"

#include <windows.h>

#include <cstdio>

#include "file_truncation.h"

namespace LibraryLog {
namespace {

constexpr const wchar_t* fileName = L"talvovpn-native.log";

SRWLOCK lock = SRWLOCK_INIT;

// The folder of the module that holds this function: the library, not the program loading it.
std::wstring libraryFolder() {
    HMODULE self = nullptr;
    // An address inside this module identifies it. The unchanged-refcount flag means the handle
    // needs no FreeLibrary.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&libraryFolder), &self)) {
        return {};
    }
    std::wstring name(MAX_PATH, L'\0');
    // A returned length equal to the buffer size means the name was cut off, so the buffer doubles
    // and the call is repeated: 260, 520 and so on up to 33280, after which it gives up.
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        if (name.size() >= 32768) {
            return {};
        }
        name.resize(name.size() * 2);
    }
    const size_t slash = name.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : name.substr(0, slash + 1);
}

}  // namespace

std::wstring path() {
    const std::wstring folder = libraryFolder();
    return folder.empty() ? std::wstring() : folder + fileName;
}

void write(std::string_view message) {
    const std::wstring file = path();
    if (file.empty()) {
        return;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    const std::string line = stamp + std::string(message) + "\r\n";

    // Keeps lines from threads of this process whole and in sequence, and keeps truncate from
    // running between the open and the write.
    AcquireSRWLockExclusive(&lock);
    const HANDLE handle =
        CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // FILE_APPEND_DATA without general write access makes the write land at the current end of the
    // file, wherever that is by then.
    if (handle != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(handle);
    }
    ReleaseSRWLockExclusive(&lock);
}

void truncate() {
    const std::wstring file = path();
    if (file.empty()) {
        return;
    }
    AcquireSRWLockExclusive(&lock);
    FileTruncation::truncateIfPresent(file);
    ReleaseSRWLockExclusive(&lock);
}

}  // namespace LibraryLog
