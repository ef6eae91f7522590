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
    int runAndWait(const char* program, char* const argv[]) override {
        ChildProcess child;
        child.program = program;
        for (char* const* argument = argv; *argument != nullptr; ++argument) child.arguments.emplace_back(*argument);
        child.interruptsToChild = true;
        const int error = startChild(child);
        if (error == 0) finishChild(child);
        return error;
    }

    char pathListSeparator() const override { return ':'; }
    char folderSeparator() const override { return '/'; }

    // Neither COMSPEC nor command.com is usually here: /bin/sh runs the line.
    int runHostInterpreter(const char* command) override {
        char shell[] = "/bin/sh";
        char dashC[] = "-c";
        char* argv[] = {shell, dashC, const_cast<char*>(command), nullptr};
        return runAndWait(shell, argv);
    }
};

}  // namespace

std::unique_ptr<Processes> makeHostProcesses() { return std::make_unique<PosixProcesses>(); }

}  // namespace zcurve::platform
