// Child processes in a browser's page: there are none. The page's pause
// replies and its canvas ask for no process (process_web.cpp,
// display_host_web.cpp); anything else that would start one is told that
// the host cannot.
#include <cerrno>

#include "platform/child_process.h"

namespace zcurve::platform {

ChildProcess::~ChildProcess() = default;

bool startChild(ChildProcess&, Failure& failure) {
    failure = {ENOSYS, {}};
    return false;
}

int finishChild(ChildProcess&, int) { return 0; }

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace zcurve::platform
