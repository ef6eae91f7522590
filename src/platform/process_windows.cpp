// The pause commands' processes on Windows.
#include <cstdlib>

#include "platform/child_process.h"
#include "platform/host.h"

namespace zcurve::platform {

namespace {

class WindowsProcesses final : public Processes {
public:
    const char* environment(const char* name) override { return std::getenv(name); }

    // The child's command line is the program's path in quotes, then each
    // argument after a blank, as given: "C:\WINDOWS\system32\cmd.exe" /c dir.
    // The child gets zcurve's standard handles and environment and the
    // system's default error mode.
    int runAndWait(const char* program, char* const argv[]) override {
        ChildProcess child;
        child.program = program;
        for (char* const* argument = argv; *argument != nullptr; ++argument) child.arguments.emplace_back(*argument);
        child.verbatimArguments = true;
        child.interruptsToChild = true;
        const int error = startChild(child);
        if (error == 0) finishChild(child);
        return error;
    }

    char pathListSeparator() const override { return ';'; }

    // COMSPEC and command.com are the interpreters here; there is no other.
    bool runHostInterpreter(const char*) override { return false; }
};

}  // namespace

std::unique_ptr<Processes> makeHostProcesses() { return std::make_unique<WindowsProcesses>(); }

}  // namespace zcurve::platform
