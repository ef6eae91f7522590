// Saved files on Windows: a new file beside the target, FlushFileBuffers,
// and MoveFileExW over the target.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/saved_file.h"
#include "platform/system_windows.h"

namespace zcurve::platform {

namespace {

// Fills failure with the errno of the call that failed (0 for none) and the
// words, where the errno alone does not say it.
void tell(Failure& failure, int error, std::string reason = {}) {
    failure.error = error;
    failure.reason = std::move(reason);
}

// Fills failure with a Windows error, in its own words.
void tellSystem(Failure& failure, DWORD error) { tell(failure, errnoOf(error), describeError(error)); }

// The folder part of path, with its closing separator; empty for a bare name.
std::wstring folderOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// The text that call(buffer, size), a call that returns the length it
// needs when the buffer is short, gives; empty when it fails.
template <typename Call>
std::wstring filledBy(Call call) {
    std::wstring text(MAX_PATH, L'\0');
    DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
    if (length >= text.size()) {
        text.resize(length);
        length = call(text.data(), static_cast<DWORD>(text.size()));
    }
    if (length == 0 || length >= text.size()) return {};
    text.resize(length);
    return text;
}

// What the target is, found without opening it for reading or writing.
enum class Existing { none, regular, other };

// A disk file that is not a folder is regular; a device (NUL, CON, COM1), a
// pipe and a folder are not. A symbolic link is followed, and target is
// then the file it names, the one to be replaced.
Existing examine(const std::wstring& path, std::wstring& target) {
    target = path;
    // A device's name, and anything in the device namespace (\\.\pipe\...),
    // has its full path there: it is told without being opened.
    const std::wstring full =
        filledBy([&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
    if (full.compare(0, 4, L"\\\\.\\") == 0) return Existing::other;
    const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A file that cannot be opened to look at leaves the verdict to the
    // writing, and a missing one is new.
    if (handle == INVALID_HANDLE_VALUE) return Existing::none;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
                         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (regular) {
        const std::wstring final =
            filledBy([&](wchar_t* buffer, DWORD size) { return GetFinalPathNameByHandleW(handle, buffer, size, 0); });
        if (!final.empty()) target = final;
    }
    CloseHandle(handle);
    return regular ? Existing::regular : Existing::other;
}

// The identity of an existing file or folder, a link followed: its volume
// and its index there. False when it cannot be looked at.
bool identityOf(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& identity) {
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &identity) != 0;
    CloseHandle(handle);
    return known;
}

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

bool nameSameFile(const char* first, const char* second) {
    // The full paths: either separator, "." and "..", and the trailing dots
    // and blanks that Windows drops from a name.
    auto full = [](const char* name) {
        const std::wstring wide = widen(name, CP_UTF8);
        return filledBy([&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(wide.c_str(), size, buffer, nullptr); });
    };
    const std::wstring one = full(first);
    const std::wstring other = full(second);
    if (one.empty() || other.empty()) return false;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    if (identityOf(one, a) && identityOf(other, b)) return sameIdentity(a, b);
    // Else one name in one folder, the case ignored as NTFS and FAT ignore it.
    const std::wstring oneName = one.substr(folderOf(one).size());
    const std::wstring otherName = other.substr(folderOf(other).size());
    return identityOf(folderOf(one), a) && identityOf(folderOf(other), b) && sameIdentity(a, b) &&
           CompareStringOrdinal(oneName.c_str(), static_cast<int>(oneName.size()), otherName.c_str(),
                                static_cast<int>(otherName.size()), TRUE) == CSTR_EQUAL;
}

int standardStreamNamed(const char* name) {
    const std::wstring full = filledBy([&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(widen(name, CP_UTF8).c_str(), size, buffer, nullptr);
    });
    BY_HANDLE_FILE_INFORMATION file{};
    if (full.empty() || !identityOf(full, file)) return -1;
    // A console or a pipe has no identity of a file, and no name that a save
    // could replace.
    constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        BY_HANDLE_FILE_INFORMATION stream{};
        const HANDLE handle = GetStdHandle(kStreams[fd]);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &stream) &&
            sameIdentity(file, stream)) {
            return fd;
        }
    }
    return -1;
}

SavedFile::~SavedFile() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!temporary_.empty() && !committed_) DeleteFileW(widen(temporary_, CP_UTF8).c_str());
}

bool SavedFile::open(Failure& failure) {
    std::wstring target;
    if (examine(widen(path_, CP_UTF8), target) == Existing::other) {
        tell(failure, 0, "not a regular file");
        return false;
    }
    target_ = narrow(target, CP_UTF8);

    // A name of its own beside the target: CREATE_NEW takes only a name that
    // is free, whatever another process put there, so one that is taken is
    // passed over for the next.
    static unsigned serial = 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring temporary;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folderOf(target) + L".zcurve-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(serial++);
        handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        tellSystem(failure, GetLastError());
        return false;
    }
    temporary_ = narrow(temporary, CP_UTF8);
    // Binary: the C runtime's text mode would turn each LF into CR LF.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
    if (fd < 0 || (stream_ = _fdopen(fd, "wb")) == nullptr) {
        tell(failure, errno);
        if (fd >= 0) {
            _close(fd);
        } else {
            CloseHandle(handle);
        }
        return false;
    }
    return true;
}

bool SavedFile::commit(Failure& failure) {
    int error = writeError_;
    DWORD systemError = 0;
    if (error == 0 && std::fflush(stream_) != 0) error = errno;
    if (error == 0 && !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_))))) {
        systemError = GetLastError();
    }
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (error == 0 && systemError == 0 && !closed) error = errno;
    // The move is on the disk before it returns; a target that exists is
    // replaced in one step.
    if (error == 0 && systemError == 0 &&
        !MoveFileExW(widen(temporary_, CP_UTF8).c_str(), widen(target_, CP_UTF8).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        systemError = GetLastError();
        // A target that another program holds open without sharing it
        // refuses the move as access denied; a look at it tells that from
        // a file that may not be replaced.
        if (systemError == ERROR_ACCESS_DENIED) {
            const HANDLE look = CreateFileW(widen(target_, CP_UTF8).c_str(), DELETE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
            if (look != INVALID_HANDLE_VALUE) {
                CloseHandle(look);
            } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
                systemError = ERROR_SHARING_VIOLATION;
            }
        }
    }
    if (systemError != 0) {
        tellSystem(failure, systemError);
        return false;
    }
    if (error != 0) {
        tell(failure, error);
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace zcurve::platform
