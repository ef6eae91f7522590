// What the Windows host files share: the one table that turns a Windows
// error into the errno value the stages and the reasons speak of, and the
// conversions between the program's narrow texts and Windows' wide ones.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zcurve::platform {

// The errno value of a Windows error (GetLastError()); EIO for one that the
// table does not name.
int errnoOf(DWORD error);

// A Windows error in a few words, for a line on standard error.
std::string describeError(DWORD error);

// text in codePage (CP_ACP for the environment's texts, CP_UTF8 for the
// command line's and the paths the program finds itself) as UTF-16, and
// back. Invalid bytes become
// U+FFFD; characters the code page lacks become its default character.
std::wstring widen(std::string_view text, UINT codePage);
std::string narrow(std::wstring_view text, UINT codePage);

}  // namespace zcurve::platform
