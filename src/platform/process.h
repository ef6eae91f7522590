// Starting a command interpreter as a child process and waiting for it.
// An interface so that tests can see which programs a pause tries, and so
// that each host brings its own way of starting them.
#pragma once

#include "protocol/failure.h"

namespace zcurve::platform {

class Processes {
public:
    virtual ~Processes() = default;

    // The value of an environment variable, or nullptr when it is not set.
    virtual const char* environment(const char* name) = 0;
    // Starts program (a path, not searched) with argv (nullptr-terminated)
    // under the program's own environment and waits for it to end. True
    // when it ran; false when it could not be started, with the errno that
    // kept it from starting in failure and no words.
    virtual bool runAndWait(const char* program, char* const argv[], Failure& failure) = 0;
    // The character between the directories of PATH.
    virtual char pathListSeparator() const = 0;
    // The character between a folder and a name in it.
    virtual char folderSeparator() const = 0;
    // Runs command through the host's own interpreter, when the host has one
    // beyond COMSPEC and command.com, and waits for it. True when it ran (or
    // the host said itself why it runs none); false with ENOENT in failure
    // when the host has none, or the errno that kept it from starting.
    virtual bool runHostInterpreter(const char* command, Failure& failure) = 0;
};

}  // namespace zcurve::platform
