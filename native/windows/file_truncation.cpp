#include "file_truncation.h"

#include <windows.h>

namespace FileTruncation {

bool truncateIfPresent(const std::wstring& path) {
    // Sharing everything: the core may hold its log open while the client starts. The link
    // itself is opened, not what it points at, so that only a plain file of ours is emptied.
    const HANDLE handle = CreateFileW(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = true;
    if (GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
        GetFileType(handle) == FILE_TYPE_DISK) {
        ok = SetEndOfFile(handle) != 0;
    }
    CloseHandle(handle);
    return ok;
}

}  // namespace FileTruncation
