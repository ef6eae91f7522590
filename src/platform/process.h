// Starting a command interpreter as a child process and waiting for it.
// An interface so that tests can see which programs a pause tries, and so
// that each host brings its own way of starting them.
#pragma once

namespace zcurve::platform {

class Processes {
public:
    virtual ~Processes() = default;

    // The value of an environment variable, or nullptr when it is not set.
    virtual const char* environment(const char* name) = 0;
    // Starts program (a path, not searched) with argv (nullptr-terminated)
    // under the program's own environment and waits for it to end. Returns 0
    // when it ran, or the errno that kept it from starting.
    virtual int runAndWait(const char* program, char* const argv[]) = 0;
    // The character between the directories of PATH.
    virtual char pathListSeparator() const = 0;
    // The character between a folder and a name in it.
    virtual char folderSeparator() const = 0;
    // Runs command through the host's own interpreter, when the host has one
    // beyond COMSPEC and command.com, and waits for it. Returns 0 when it
    // ran (or the host said itself why it runs none), ENOENT when the host
    // has none, or the errno that kept it from starting.
    virtual int runHostInterpreter(const char* command) = 0;
};

}  // namespace zcurve::platform
