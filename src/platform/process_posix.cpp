// The pause commands' processes on POSIX.
#include <cstdlib>

#include "platform/child_process.h"
#include "platform/host.h"

namespace zcurve::platform {

namespace {

class PosixProcesses final : public Processes {
public:
    const char* environment(const char* name) override { return std::getenv(name); }

    // The child has zcurve's standard descriptors and environment; meanwhile
    // the program ignores SIGINT and SIGQUIT, as a shell's system() does.
    bool runAndWait(const char* program, char* const argv[], Failure& failure) override {
        ChildProcess child;
        child.program = program;
        for (char* const* argument = argv; *argument != nullptr; ++argument) child.arguments.emplace_back(*argument);
        child.interruptsToChild = true;
        if (!startChild(child, failure)) return false;
        finishChild(child);
        return true;
    }

    char pathListSeparator() const override { return ':'; }
    char folderSeparator() const override { return '/'; }

    // Neither COMSPEC nor command.com is usually here: /bin/sh runs the line.
    bool runHostInterpreter(const char* command, Failure& failure) override {
        char shell[] = "/bin/sh";
        char dashC[] = "-c";
        char* argv[] = {shell, dashC, const_cast<char*>(command), nullptr};
        return runAndWait(shell, argv, failure);
    }
};

}  // namespace

std::unique_ptr<Processes> makeHostProcesses() { return std::make_unique<PosixProcesses>(); }

}  // namespace zcurve::platform
