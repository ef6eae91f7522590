// The Windows host's own calls, in the Windows test binary under wine, on
// standard handles that each test sets: the device query, the ends of pipes,
// the wait that hears the display program's channel, and the start of a
// command.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/host.h"
#include "platform/read_ahead_windows.h"
#include "platform/saved_file.h"
#include "platform/system_windows.h"

namespace zcurve::platform {
namespace {

// A standard handle set for one test, and the one before put back.
class StandardHandle {
public:
    StandardHandle(DWORD which, HANDLE handle) : which_(which), before_(GetStdHandle(which)) {
        SetStdHandle(which, handle);
    }
    ~StandardHandle() { SetStdHandle(which_, before_); }
    StandardHandle(const StandardHandle&) = delete;
    StandardHandle& operator=(const StandardHandle&) = delete;

private:
    DWORD which_;
    HANDLE before_;
};

struct Pipe {
    Pipe() { CreatePipe(&read, &write, nullptr, 0); }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeRead() {
        if (read != nullptr) CloseHandle(read);
        read = nullptr;
    }
    void closeWrite() {
        if (write != nullptr) CloseHandle(write);
        write = nullptr;
    }
    bool put(const std::string& bytes) const {
        DWORD count = 0;
        return WriteFile(write, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) && count == bytes.size();
    }
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

// A file of its own in the temporary folder, removed afterwards.
struct TemporaryFile {
    TemporaryFile() {
        wchar_t folder[MAX_PATH];
        wchar_t name[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"zct", 0, name);
        path = name;
        handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    }
    ~TemporaryFile() {
        CloseHandle(handle);
        DeleteFileW(path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    std::wstring path;
    HANDLE handle;
};

std::string readAll(HANDLE handle) {
    std::string text;
    char buffer[256];
    DWORD count = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &count, nullptr) && count > 0) text.append(buffer, count);
    return text;
}

TEST(WindowsIo, TheNullDeviceIsACharacterDeviceAndPipesAndFilesAreNot) {
    const HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
    Pipe pipe;
    TemporaryFile file;
    const struct {
        const char* what;
        HANDLE handle;
        bool device;
    } cases[] = {{"the null device", null, true}, {"a pipe", pipe.read, false}, {"a disk file", file.handle, false}};
    const std::unique_ptr<Io> io = makeHostIo();
    for (const auto& c : cases) {
        const StandardHandle input(STD_INPUT_HANDLE, c.handle);
        EXPECT_EQ(io->isCharDevice(0), c.device) << c.what;
    }
    CloseHandle(null);
}

TEST(WindowsIo, APipeClosedByItsWriterIsTheEndOfInput) {
    Pipe pipe;
    ASSERT_TRUE(pipe.put("5\r\n"));
    pipe.closeWrite();
    const StandardHandle input(STD_INPUT_HANDLE, pipe.read);
    const std::unique_ptr<Io> io = makeHostIo();
    char buffer[132];
    const IoResult first = io->read(0, buffer, sizeof buffer);
    EXPECT_EQ(first.error, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(first.count)), "5\r\n");
    const IoResult end = io->read(0, buffer, sizeof buffer);
    EXPECT_EQ(end.error, 0);
    EXPECT_EQ(end.count, 0);
}

// A pipe whose reader is gone is the failure the console ignores; a handle
// that may not be written is a refused write.
TEST(WindowsIo, WriteFailuresAsTheConsoleTellsThemApart) {
    Pipe pipe;
    pipe.closeRead();
    const HANDLE readOnly = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    const struct {
        const char* what;
        HANDLE handle;
        int error;
    } cases[] = {{"a pipe whose reader is gone", pipe.write, EPIPE}, {"the null device opened to read", readOnly, EACCES}};
    const std::unique_ptr<Io> io = makeHostIo();
    for (const auto& c : cases) {
        const StandardHandle output(STD_OUTPUT_HANDLE, c.handle);
        EXPECT_EQ(io->write(1, "x", 1).error, c.error) << c.what;
    }
    CloseHandle(readOnly);
}

TEST(WindowsIo, SeekBackMovesAFileAndNotAPipe) {
    TemporaryFile file;
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file.handle, "abc\x1a\x1a", 5, &count, nullptr));
    const std::unique_ptr<Io> io = makeHostIo();
    {
        const StandardHandle input(STD_INPUT_HANDLE, file.handle);
        ASSERT_TRUE(io->seekBack(0, 2));
        LARGE_INTEGER position{};
        ASSERT_TRUE(SetFilePointerEx(file.handle, LARGE_INTEGER{}, &position, FILE_CURRENT));
        EXPECT_EQ(position.QuadPart, 3);
    }
    Pipe pipe;
    const StandardHandle input(STD_INPUT_HANDLE, pipe.read);
    EXPECT_FALSE(io->seekBack(0, 1));
}

// An event the test sets, as a display program's channel is when its
// messages arrive.
class Event {
public:
    Event() : handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ChannelHandle channel() const { return reinterpret_cast<ChannelHandle>(handle); }

    HANDLE handle;
};

// Standard input a pipe with nothing in it and its writer open: the wait
// ends on the other handle once it is set, and afterwards, that handle
// reset, on what the pipe brings, which the next read gives.
TEST(WindowsIo, TheWaitHearsTheOtherHandleWhileStandardInputHasNothing) {
    Pipe pipe;
    const StandardHandle input(STD_INPUT_HANDLE, pipe.read);
    Event event;
    const std::unique_ptr<Io> io = makeHostIo();
    std::thread user([&] { SetEvent(event.handle); });
    EXPECT_EQ(io->waitReadable(0, event.channel()), InputWait::other);
    user.join();

    ResetEvent(event.handle);
    ASSERT_TRUE(pipe.put("7\r\n"));
    EXPECT_EQ(io->waitReadable(0, event.channel()), InputWait::ready);
    char buffer[132];
    const IoResult result = io->read(0, buffer, sizeof buffer);
    ASSERT_EQ(result.error, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(result.count)), "7\r\n");
}

// With no other handle to hear, the wait leaves the waiting to the read.
TEST(WindowsIo, WithoutAnotherHandleTheWaitIsTheRead) {
    Pipe pipe;
    const StandardHandle input(STD_INPUT_HANDLE, pipe.read);
    const std::unique_ptr<Io> io = makeHostIo();
    EXPECT_EQ(io->waitReadable(0, kNoChannel), InputWait::ready);
    ASSERT_TRUE(pipe.put("8\n"));
    char buffer[132];
    const IoResult result = io->read(0, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(result.count)), "8\n");
}

// A read ahead given up (the closing wait ended in the window, and the
// process is about to end) is cancelled: what comes afterwards stays in the
// pipe for the next reader.
TEST(WindowsIo, ACancelledReadAheadLeavesTheInputToTheNextReader) {
    Pipe pipe;
    ReadAhead ahead;
    ASSERT_TRUE(ahead.start(pipe.read));
    EXPECT_FALSE(ahead.done());
    ahead.cancel();
    EXPECT_TRUE(ahead.done());
    ASSERT_TRUE(pipe.put("next\r\n"));
    DWORD waiting = 0;
    ASSERT_TRUE(PeekNamedPipe(pipe.read, nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ(waiting, 6U);
    if (waiting == 6) {
        char buffer[16];
        DWORD count = 0;
        ASSERT_TRUE(ReadFile(pipe.read, buffer, sizeof buffer, &count, nullptr));
        EXPECT_EQ(std::string(buffer, count), "next\r\n");
    }
}

// A Windows error is told in words that say what was wrong: a file another
// program holds is in use, not forbidden; a name Windows does not take is
// no missing file; one the table has no errno for is in the system's words.
TEST(WindowsErrors, TheReasonSaysWhatWasWrong) {
    EXPECT_EQ(describeError(ERROR_SHARING_VIOLATION), "the file is in use by another program");
    EXPECT_EQ(describeError(ERROR_LOCK_VIOLATION), "the file is in use by another program");
    EXPECT_EQ(describeError(ERROR_INVALID_NAME), "not a valid file name on Windows");
    EXPECT_EQ(describeError(ERROR_DISK_FULL), "No space left on device");
    const std::string window = describeError(ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_NE(window, "Input/output error");
    EXPECT_EQ(window.find("1400"), std::string::npos) << window;
    EXPECT_FALSE(window.empty());

    // A target that another program holds open, sharing nothing.
    TemporaryFile held;
    const std::string path = narrow(held.path, CP_UTF8);
    SavedFile saved(path.c_str());
    Failure failure;
    ASSERT_TRUE(saved.open(failure)) << failure.what();
    ASSERT_TRUE(saved.write("x", 1));
    EXPECT_FALSE(saved.commit(failure));
    EXPECT_STREQ(failure.what(), "the file is in use by another program");
}

std::string systemFolder() {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder, length);
}

// The interpreter starts with the standard handles, and the line "/c" and
// the reply; a missing one is ENOENT, so that the next may be tried.
TEST(WindowsProcesses, TheInterpreterGetsTheReplyAndTheStandardHandles) {
    const std::unique_ptr<Processes> processes = makeHostProcesses();
    EXPECT_EQ(processes->pathListSeparator(), ';');
    EXPECT_EQ(processes->folderSeparator(), '\\');
    Failure failure;
    EXPECT_FALSE(processes->runHostInterpreter("echo x", failure));
    EXPECT_EQ(failure.error, ENOENT);

    std::string missing = systemFolder() + "\\no-such-interpreter.exe";
    char slashC[] = "/c";
    char reply[] = "echo  one   two";
    char* argv[] = {missing.data(), slashC, reply, nullptr};
    failure = {};
    EXPECT_FALSE(processes->runAndWait(missing.c_str(), argv, failure));
    EXPECT_EQ(failure.error, ENOENT);

    std::string cmd = systemFolder() + "\\cmd.exe";
    argv[0] = cmd.data();
    // The reply reaches cmd as typed: its echo drops the one blank that
    // ends the word echo and keeps every other. One that begins with a
    // quote runs as at the prompt: cmd's own quotes of /c go, the reply's stay.
    const std::string quoted = "\"" + cmd + "\" /c echo one \"two\"";
    const struct {
        std::string reply;
        std::string out;
    } cases[] = {{reply, " one   two\r\n"}, {quoted, "one \"two\"\r\n"}, {"  " + quoted, "one \"two\"\r\n"}};
    for (const auto& c : cases) {
        std::string text = c.reply;
        argv[2] = text.data();
        Pipe pipe;
        {
            const StandardHandle output(STD_OUTPUT_HANDLE, pipe.write);
            EXPECT_TRUE(processes->runAndWait(cmd.c_str(), argv, failure)) << c.reply << ": " << failure.what();
        }
        pipe.closeWrite();
        EXPECT_EQ(readAll(pipe.read), c.out) << c.reply;
    }
}

}  // namespace
}  // namespace zcurve::platform
