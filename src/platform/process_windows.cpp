// The pause commands' processes on Windows.
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/child_process.h"
#include "platform/host.h"
#include "platform/system_windows.h"

namespace zcurve::platform {

namespace {

class WindowsProcesses final : public Processes {
public:
    const char* environment(const char* name) override { return std::getenv(name); }

    // The child's command line is the program's path in quotes, then each
    // argument after a blank, as given: "C:\WINDOWS\system32\cmd.exe" /c dir.
    // The child gets zcurve's standard handles and environment and the
    // system's default error mode.
    bool runAndWait(const char* program, char* const argv[], Failure& failure) override {
        // The program's path comes from the environment, in the ANSI code
        // page; the other arguments were read from standard input, in the
        // console's input code page when that is a console. The child is
        // given them all in UTF-8.
        DWORD mode = 0;
        const UINT typed = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) ? GetConsoleCP() : CP_ACP;
        ChildProcess child;
        child.program = narrow(widen(program, CP_ACP), CP_UTF8);
        for (char* const* argument = argv; *argument != nullptr; ++argument) {
            std::string text = narrow(widen(*argument, argument == argv ? CP_ACP : typed), CP_UTF8);
            // cmd takes off the first quote of a command after /c that
            // begins with one, and the last quote of the line with it: the
            // command in a pair of its own reaches cmd as it runs at the prompt.
            const std::size_t first = text.find_first_not_of(" \t");
            if (argument != argv && std::strcmp(argument[-1], "/c") == 0 && first != std::string::npos &&
                text[first] == '"') {
                text = "\"" + text + "\"";
            }
            child.arguments.push_back(std::move(text));
        }
        child.verbatimArguments = true;
        child.utf8 = true;
        child.interruptsToChild = true;
        if (!startChild(child, failure)) return false;
        finishChild(child);
        return true;
    }

    char pathListSeparator() const override { return ';'; }
    char folderSeparator() const override { return '\\'; }

    // COMSPEC and command.com are the interpreters here; there is no other.
    bool runHostInterpreter(const char*, Failure& failure) override {
        failure = {ENOENT, {}};
        return false;
    }
};

}  // namespace

std::unique_ptr<Processes> makeHostProcesses() { return std::make_unique<WindowsProcesses>(); }

}  // namespace zcurve::platform
