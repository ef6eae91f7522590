// Child processes on POSIX: posix_spawn, and the wait for the child.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/host.h"
#include "platform/spawn_posix.h"

extern char** environ;

namespace zcurve::platform {

namespace {

class PosixProcesses final : public Processes {
public:
    const char* environment(const char* name) override { return std::getenv(name); }

    // The child starts with default signal dispositions, an empty signal
    // mask and no descriptors beyond 0 to 2; meanwhile the program ignores
    // SIGINT and SIGQUIT, as a shell's system() does.
    int runAndWait(const char* program, char* const argv[]) override {
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_t actions;
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);

        startWithCleanSignals(attributes);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);

        struct sigaction ignore {};
        struct sigaction oldInterrupt {};
        struct sigaction oldQuit {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &oldInterrupt);
        sigaction(SIGQUIT, &ignore, &oldQuit);

        pid_t child = 0;
        const int error = ::posix_spawn(&child, program, &actions, &attributes, argv, environ);
        if (error == 0) {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }

        sigaction(SIGINT, &oldInterrupt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return error;
    }

    char pathListSeparator() const override { return ':'; }

    // Neither COMSPEC nor command.com is usually here: /bin/sh runs the line.
    bool runHostInterpreter(const char* command) override {
        char shell[] = "/bin/sh";
        char dashC[] = "-c";
        char* argv[] = {shell, dashC, const_cast<char*>(command), nullptr};
        runAndWait(shell, argv);
        return true;
    }
};

}  // namespace

std::unique_ptr<Processes> makeHostProcesses() { return std::make_unique<PosixProcesses>(); }

}  // namespace zcurve::platform
