// Why something could not be done, as every layer and every display program
// reports it (it lives in the protocol, the one layer they all see): a call that
// can fail takes a Failure& as its last parameter, returns false (or its
// empty result: an empty path, a null connection), and then has filled it
// in; on success it leaves it as it was.
#pragma once

#include <cstring>
#include <string>

namespace zcurve {

struct Failure {
    // The errno of the system call that failed (on Windows, its error mapped
    // to one), where one did; 0 for a failure that no call gave (a refusal,
    // an answer out of turn).
    int error = 0;
    // The reason in words; empty where the errno alone says it. A failure
    // that is only an errno is filled without allocating, as the console's
    // stages require.
    std::string reason;

    // The reason to tell: the words, else the errno's text; empty for a
    // failure not filled in.
    const char* what() const { return reason.empty() && error != 0 ? std::strerror(error) : reason.c_str(); }
};

}  // namespace zcurve
