// The fatal input/output errors: the number the report prints, and the
// message line after "- ".
#pragma once

namespace zcurve {

enum ErrorNumber : int {
    errorNotInteger = 6101,    // the colour field is not an integer
    errorSecondRadix = 6302,   // a second '#' after the digits of a radix
    errorBadRadix = 6303,      // a radix below 2 or above 36
    errorLineTooLong = 6407,   // a device line fills the buffer without a line end
    errorWriteRefused = 6421,  // standard output refuses the write
    errorDeviceFull = 6422,    // standard output is full
    errorReadFailed = 6500,    // the read call on standard input fails
    errorEndOfInput = 6501,    // standard input has ended
};

// Which kind of statement met the error; the report names it.
enum class Statement { read, write };

// The message text of an error number.
constexpr const char* errorText(int number) {
    switch (number) {
    case errorNotInteger: return "integer expected";
    case errorSecondRadix: return "second radix marker in an integer";
    case errorBadRadix: return "radix outside 2 to 36";
    case errorLineTooLong: return "input line too long";
    case errorWriteRefused: return "access to the output denied";
    case errorDeviceFull: return "output device full";
    case errorReadFailed: return "read from the console failed";
    case errorEndOfInput: return "end of input";
    default: return "input/output error";
    }
}

}  // namespace zcurve
