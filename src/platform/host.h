// The host's own operating system behind the interfaces that tests and
// fuzzers stand in for. The build picks one host's files: io_posix.cpp and
// process_posix.cpp here, their Windows counterparts there.
#pragma once

#include <memory>

#include "platform/io.h"
#include "platform/process.h"

namespace zcurve::platform {

// Process-wide set-up, once at start, before anything is read or written:
// a closed pipe and a file size limit become failed writes rather than a
// kill, and a closed standard error is opened on the null device so that no
// later file takes its place.
void prepareProcess();

// The arguments as the options take them, argc updated: on POSIX argv
// itself; on Windows the wide command line's arguments in UTF-8, the
// encoding in which a saved file's name is opened, so that a name outside
// the ANSI code page can be given. They last as long as the process.
char** commandLineArguments(int& argc, char** argv);

// The console's calls on the real descriptors.
std::unique_ptr<Io> makeHostIo();

// The real child processes and environment.
std::unique_ptr<Processes> makeHostProcesses();

}  // namespace zcurve::platform
