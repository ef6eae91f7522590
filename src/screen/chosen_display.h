// The display of a run, chosen as the last pause begins (prepare) or at the
// first switch to graphics (display_choice.h): a display program spoken to
// through the display protocol, else the picture in memory only. Whatever
// happens to the display program, the picture goes on in memory, so open()
// always succeeds; where the user asked for a display that cannot be had,
// one line on standard error says why.
#pragma once

#include <memory>

#include "protocol/failure.h"
#include "screen/display.h"
#include "screen/display_choice.h"
#include "screen/display_client.h"
#include "screen/display_kinds.h"

namespace zcurve::screen {

class ChosenDisplay final : public Display {
public:
    // palette: the colours of every present, told to the display program.
    ChosenDisplay(const DisplayRequest& request, const protocol::Palette& palette)
        : request_(request), palette_(palette) {}

    // Makes the choice, and starts its display program ahead where that
    // program shows nothing before it is asked to (DisplayClient::prepare).
    void prepare() override;
    bool open() override;
    void present(const std::uint8_t* pixels) override;
    // Only a display program takes frames; the picture in memory is read
    // when it is finished.
    bool takesFrames() const override { return client_ != nullptr; }
    void close() override;
    bool showing() const override;
    bool serviceEvents() override;
    platform::ChannelHandle channel() const override;

private:
    // Says on standard error, in the words of the kind asked for, why it is
    // not shown.
    void tell(const char* why) const;
    // Makes the first choice, once, and its client.
    void choose();
    // The client of choice_'s kind; none when there is no kind, or when its
    // program is not found (unfound_ then says why).
    void makeClient();

    DisplayRequest request_;
    protocol::Palette palette_;
    bool chosen_ = false;  // the first choice is made
    bool opened_ = false;  // the choices are tried
    platform::HostFacts facts_;
    DisplayChoice choice_;
    bool tellFailure_ = false;
    Failure unfound_;
    std::unique_ptr<DisplayClient> client_;  // none: memory only
};

}  // namespace zcurve::screen
