// Pause commands in a browser's page: it has no command interpreter and no
// environment, so a reply runs nothing, and one line where the command's
// output would have stood says so.
#include <cerrno>
#include <cstdio>

#include "platform/host.h"

namespace zcurve::platform {

namespace {

class PageProcesses final : public Processes {
public:
    const char* environment(const char*) override { return nullptr; }
    bool runAndWait(const char*, char* const[], Failure& failure) override {
        failure = {ENOENT, {}};
        return false;
    }
    char pathListSeparator() const override { return ':'; }
    char folderSeparator() const override { return '/'; }

    bool runHostInterpreter(const char* command, Failure&) override {
        std::fprintf(stderr, "zcurve: a browser runs no commands; not run: %s\n", command);
        return true;
    }
};

}  // namespace

std::unique_ptr<Processes> makeHostProcesses() { return std::make_unique<PageProcesses>(); }

}  // namespace zcurve::platform
