// The terminal's answer to the primary device attributes query, the one
// question every VT100 and its successors answer: what the display asks to
// find sixel graphics where the environment cannot tell (xterm as a VT340,
// mlterm under TERM=xterm). The answer arrives on the terminal's input, the
// one zcurve reads the closing line from, among what the user types.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zcurve::terminal {

// The query: CSI c.
inline constexpr std::string_view kAskDeviceAttributes = "\033[c";

// The terminal's input while the answer is awaited, taken as it arrives:
// the answer, CSI ? Ps ; ... c, apart from every other byte, which the user
// typed and which goes back to the terminal's input as it came.
class AnswerScanner {
public:
    void take(std::string_view bytes);
    // No more is awaited: an answer begun but not ended is the user's
    // typing (an Escape and what followed).
    void finish();
    // The answer's numbers once it has ended.
    const std::optional<std::vector<int>>& answer() const { return answer_; }
    // Every byte that is not the answer, in order.
    const std::string& typed() const { return typed_; }

private:
    void takeByte(char byte);

    std::string begun_;  // the answer so far, from its ESC
    std::optional<std::vector<int>> answer_;
    std::string typed_;
};

// Whether the answer lists sixel graphics: 4 among the extensions after the
// first number, the terminal's class (a VT100's answer carries options
// there instead, none of them 4).
bool listsSixel(const std::vector<int>& answer);

}  // namespace zcurve::terminal
