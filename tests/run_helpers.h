// Running the real binary from tests: temporary folders, shell command lines
// with their output files, and the texts every run shares.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace zcurve {

// A temporary folder of files for one test, removed afterwards.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/zcurve-test-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the shell command line in dir with the binary as "$Z" and collects
// the files out and err; redirections are the command line's own. When
// ZCURVE_TEST_WRAPPER is set (valgrind and its options, say), "$Z" runs the
// binary under it.
inline Outcome shell(const TempDir& dir, const std::string& command) {
    std::string binary = ZCURVE_BINARY;
    if (const char* wrapper = std::getenv("ZCURVE_TEST_WRAPPER"); wrapper != nullptr && *wrapper != '\0') {
        binary = dir.write(".wrapped", std::string("#!/bin/sh\nexec ") + wrapper + " '" ZCURVE_BINARY "' \"$@\"\n");
        ::chmod(binary.c_str(), 0755);
    }
    const std::string line = "cd '" + dir.path() + "' && Z='" + binary + "' && " + command;
    const int raw = std::system(line.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = readFile(dir.file("out"));
    outcome.err = readFile(dir.file("err"));
    return outcome;
}

inline const std::string kSixLines = "3\n14\n\n\n\n\n";

inline std::string errorReport(const std::string& number, const std::string& statement, const std::string& message) {
    return "\r\nrun-time error F" + number + ": " + statement + "(CON)\r\n- " + message + "\r\n";
}

}  // namespace zcurve
