// Child processes on Windows: CreateProcess with the standard handles, and
// the wait for the child with Ctrl+C and Ctrl+Break left to it.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/system_windows.h"

namespace zcurve::platform {

namespace {

// While a command runs, Ctrl+C and Ctrl+Break are the command's: the
// console sends them to zcurve too, which takes them and goes on, as MS-DOS
// left them to the program in the foreground. A handler, not
// SetConsoleCtrlHandler(NULL, TRUE): that form leaves Ctrl+Break to end
// zcurve, and a child started while it is on ignores Ctrl+C as well.
BOOL WINAPI ignoreInterrupts(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// The standard handles as inheritable copies, for a child to be started
// with: its standard input, output and error, and nothing else of zcurve's.
class ChildHandles {
public:
    ChildHandles() {
        const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; ++i) {
            const HANDLE handle = GetStdHandle(which[i]);
            HANDLE copy = nullptr;
            // A standard handle that is not there stays so for the child.
            if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
                DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                                DUPLICATE_SAME_ACCESS)) {
                inherited_.push_back(copy);
            }
            standard_[i] = copy;
        }
    }
    ~ChildHandles() {
        for (HANDLE handle : inherited_) CloseHandle(handle);
        if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
    }
    ChildHandles(const ChildHandles&) = delete;
    ChildHandles& operator=(const ChildHandles&) = delete;

    // Fills info so that the child gets these handles and inherits no other;
    // false with GetLastError() set when the attribute list cannot be made.
    bool prepare(STARTUPINFOEXW& info) {
        info.StartupInfo.cb = sizeof info;
        info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        info.StartupInfo.hStdInput = standard_[0];
        info.StartupInfo.hStdOutput = standard_[1];
        info.StartupInfo.hStdError = standard_[2];
        if (inherited_.empty()) return true;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return false;
        }
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited_.data(),
                                       inherited_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            return false;
        }
        info.lpAttributeList = list_;
        return true;
    }

private:
    HANDLE standard_[3] = {};
    std::vector<HANDLE> inherited_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

class WindowsProcesses final : public Processes {
public:
    const char* environment(const char* name) override { return std::getenv(name); }

    // The child's command line is the program's path in quotes, then each
    // argument after a blank, as given: "C:\WINDOWS\system32\cmd.exe" /c dir.
    // The program's path decides what runs; the line is only what the child
    // is told. The child gets zcurve's standard handles and environment and
    // the system's default error mode.
    int runAndWait(const char* program, char* const argv[]) override {
        std::string line = std::string("\"") + program + "\"";
        for (char* const* argument = argv + 1; *argument != nullptr; ++argument) {
            line += ' ';
            line += *argument;
        }
        const std::wstring path = widen(program, CP_ACP);
        std::wstring commandLine = widen(line, CP_ACP);

        ChildHandles handles;
        STARTUPINFOEXW info{};
        if (!handles.prepare(info)) return errnoOf(GetLastError());
        SetConsoleCtrlHandler(ignoreInterrupts, TRUE);
        PROCESS_INFORMATION child{};
        const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_DEFAULT_ERROR_MODE;
        int error = 0;
        if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                           &info.StartupInfo, &child)) {
            CloseHandle(child.hThread);
            WaitForSingleObject(child.hProcess, INFINITE);
            CloseHandle(child.hProcess);
        } else {
            error = errnoOf(GetLastError());
        }
        SetConsoleCtrlHandler(ignoreInterrupts, FALSE);
        return error;
    }

    char pathListSeparator() const override { return ';'; }

    // COMSPEC and command.com are the interpreters here; there is no other.
    bool runHostInterpreter(const char*) override { return false; }
};

}  // namespace

std::unique_ptr<Processes> makeHostProcesses() { return std::make_unique<WindowsProcesses>(); }

}  // namespace zcurve::platform
