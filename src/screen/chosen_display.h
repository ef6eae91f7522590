// The display of a run, chosen at the first switch to graphics
// (display_choice.h): a display program spoken to through the display
// protocol, else the picture in memory only. Whatever happens to the display
// program, the picture goes on in memory, so open() always succeeds; where
// the user asked for a display that cannot be had, one line on standard
// error says why.
#pragma once

#include <memory>

#include "screen/display.h"
#include "screen/display_client.h"
#include "screen/display_kinds.h"

namespace zcurve::screen {

class ChosenDisplay final : public Display {
public:
    // palette: the colours of every present, told to the display program.
    ChosenDisplay(const DisplayRequest& request, const protocol::Palette& palette)
        : request_(request), palette_(palette) {}

    bool open() override;
    void present(const std::uint8_t* pixels) override;
    void close() override;
    bool showing() const override;
    bool serviceEvents() override;
    platform::ChannelHandle channel() const override;

private:
    // Says on standard error, in the words of the kind asked for, why it is
    // not shown.
    void tell(const char* why) const;

    DisplayRequest request_;
    protocol::Palette palette_;
    bool chosen_ = false;
    bool tellFailure_ = false;
    std::unique_ptr<DisplayClient> client_;  // none: memory only
};

}  // namespace zcurve::screen
