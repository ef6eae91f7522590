// Child processes on Windows: CreateProcess with the handles the
// description names and no other, pipes whose ends in zcurve are overlapped
// (so that a read and a write can be waited on together), and the wait for
// the child's end.
#include "platform/child_process.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/system_windows.h"

namespace zcurve::platform {

namespace {

constexpr DWORD kPipeSize = 1 << 16;

// While a command runs, Ctrl+C and Ctrl+Break are the command's: the
// console sends them to zcurve too, which takes them and goes on, as MS-DOS
// left them to the program in the foreground. A handler, not
// SetConsoleCtrlHandler(NULL, TRUE): that form leaves Ctrl+Break to end
// zcurve, and a child started while it is on ignores Ctrl+C as well.
BOOL WINAPI ignoreInterrupts(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

std::wstring uniquePipeName() {
    static std::atomic<unsigned> serial{0};
    return L"\\\\.\\pipe\\zcurve-child-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(serial++) + L"-" + std::to_wstring(GetTickCount64());
}

void closeHandle(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

// A pipe with zcurve's end overlapped and the child's end inheritable;
// outbound: zcurve writes. One instance, which zcurve's own CreateFile takes
// at once, so that no other process can connect to it. False with
// GetLastError() set.
bool makePipe(bool outbound, HANDLE& ours, HANDLE& theirs) {
    const std::wstring name = uniquePipeName();
    const DWORD direction = outbound ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND;
    ours = CreateNamedPipeW(name.c_str(), direction | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                            kPipeSize, kPipeSize, 0, nullptr);
    if (ours == INVALID_HANDLE_VALUE) {
        ours = nullptr;
        return false;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    theirs = CreateFileW(name.c_str(), outbound ? GENERIC_READ : GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0,
                         nullptr);
    if (theirs != INVALID_HANDLE_VALUE) return true;
    const DWORD error = GetLastError();
    closeHandle(ours);
    theirs = nullptr;
    SetLastError(error);
    return false;
}

// The child's handles, all inheritable, and the list that lets it inherit
// these alone.
class ChildHandles {
public:
    ~ChildHandles() {
        for (HANDLE handle : inherited_) CloseHandle(handle);
        if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
    }

    // Sets up standard handle which (0 to 2) as stream says; false with
    // GetLastError() set when it cannot. ours: zcurve's end of a pipe.
    bool add(int which, ChildProcess::Stream stream, HANDLE& ours) {
        HANDLE theirs = nullptr;
        switch (stream) {
        case ChildProcess::Stream::inherit: {
            const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
            const HANDLE handle = GetStdHandle(ids[which]);
            // A standard handle that is not there stays so for the child.
            if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
                !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &theirs, 0, TRUE,
                                 DUPLICATE_SAME_ACCESS)) {
                theirs = nullptr;
            }
            break;
        }
        case ChildProcess::Stream::pipe:
            if (!makePipe(which == 0, ours, theirs)) return false;
            break;
        case ChildProcess::Stream::null: {
            SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
            theirs = CreateFileW(L"NUL", which == 0 ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr);
            if (theirs == INVALID_HANDLE_VALUE) return false;
            break;
        }
        }
        standard_[which] = theirs;
        if (theirs != nullptr) inherited_.push_back(theirs);
        return true;
    }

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

}  // namespace

std::string baseName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

bool startChild(ChildProcess& child, Failure& failure) {
    if (child.outputAsDescriptor3) {  // no descriptor 3 here
        failure = {ENOSYS, {}};
        return false;
    }
    const UINT codePage = child.utf8 ? CP_UTF8 : CP_ACP;
    // The program's path in quotes, then each argument after a blank, in
    // quotes or as given. The path decides what runs; the line is only what
    // the child is told.
    std::wstring line = L"\"" + widen(child.program, codePage) + L"\"";
    for (std::size_t i = 1; i < child.arguments.size(); ++i) {
        const std::wstring argument = widen(child.arguments[i], codePage);
        line += child.verbatimArguments ? L" " + argument : L" \"" + argument + L"\"";
    }
    const std::wstring path = widen(child.program, codePage);

    HANDLE toChild = nullptr;
    HANDLE fromChild = nullptr;
    HANDLE unused = nullptr;
    ChildHandles handles;
    STARTUPINFOEXW info{};
    const bool ready = handles.add(0, child.input, toChild) && handles.add(1, child.output, fromChild) &&
                       handles.add(2, child.error, unused) && handles.prepare(info);
    if (child.interruptsToChild) SetConsoleCtrlHandler(ignoreInterrupts, TRUE);
    PROCESS_INFORMATION process{};
    const bool started = ready && CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
                                                 EXTENDED_STARTUPINFO_PRESENT | CREATE_DEFAULT_ERROR_MODE, nullptr,
                                                 nullptr, &info.StartupInfo, &process);
    if (!started) {
        const int error = errnoOf(GetLastError());
        if (child.interruptsToChild) SetConsoleCtrlHandler(ignoreInterrupts, FALSE);
        closeHandle(toChild);
        closeHandle(fromChild);
        failure = {error, {}};
        return false;
    }
    CloseHandle(process.hThread);
    child.toChild = toChild != nullptr ? reinterpret_cast<ChannelHandle>(toChild) : kNoChannel;
    child.fromChild = fromChild != nullptr ? reinterpret_cast<ChannelHandle>(fromChild) : kNoChannel;
    child.process = reinterpret_cast<std::intptr_t>(process.hProcess);
    return true;
}

int finishChild(ChildProcess& child, int limitMs) {
    for (ChannelHandle* end : {&child.toChild, &child.fromChild}) {
        if (*end != kNoChannel) CloseHandle(reinterpret_cast<HANDLE>(*end));
        *end = kNoChannel;
    }
    if (child.process == -1) return 0;
    const auto process = reinterpret_cast<HANDLE>(child.process);
    if (WaitForSingleObject(process, limitMs < 0 ? INFINITE : static_cast<DWORD>(limitMs)) != WAIT_OBJECT_0) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
    }
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    child.process = -1;
    if (child.interruptsToChild) SetConsoleCtrlHandler(ignoreInterrupts, FALSE);
    return static_cast<int>(status);
}

ChildProcess::~ChildProcess() { finishChild(*this, 0); }

}  // namespace zcurve::platform
