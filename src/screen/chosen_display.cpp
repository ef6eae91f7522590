#include "screen/chosen_display.h"

#include <cstdio>
#include <new>
#include <string>

#include "screen/display_choice.h"

namespace zcurve::screen {

void ChosenDisplay::tell(const char* why) const {
    std::fprintf(stderr, "zcurve: %s: %s\n", request_.kind->failure, why);
}

// Memory running out while the display program is found or started leaves
// the picture in memory, as any other failure to start it does.
bool ChosenDisplay::open() try {
    if (!chosen_) {
        chosen_ = true;
        // --display none asks the host nothing.
        if (request_.mode == DisplayRequest::Mode::none) return true;
        const platform::HostFacts facts = platform::hostFacts();
        // A kind that the host seems to offer may still not be had: a
        // DISPLAY that names no server that answers, a program missing. A
        // kind asked for says why; auto goes on to the next kind it takes.
        for (DisplayChoice choice = chooseDisplay(request_, facts);;
             choice = chooseDisplay(request_, facts, choice.kind)) {
            tellFailure_ = choice.tellFailure;
            if (choice.kind == nullptr) {
                if (choice.refusal != nullptr) tell(choice.refusal);
                return true;
            }
            std::string why;
            std::string path = platform::locateDisplayProgram(choice.kind->program, why);
            if (!path.empty()) {
                client_ = std::make_unique<DisplayClient>(std::move(path), *choice.kind, palette_);
                if (client_->open()) return true;
                why = client_->failure();
                client_.reset();
            }
            if (tellFailure_) {
                tell(why.c_str());
                return true;
            }
        }
    }
    if (client_ != nullptr && !client_->open()) {
        if (tellFailure_) tell(client_->failure().c_str());
        client_.reset();
    }
    return true;
} catch (const std::bad_alloc&) {
    client_.reset();
    if (tellFailure_) tell("out of memory");
    return true;
}

void ChosenDisplay::present(const std::uint8_t* pixels) {
    if (client_ != nullptr) client_->present(pixels);
}

void ChosenDisplay::close() {
    if (client_ != nullptr) client_->close();
}

bool ChosenDisplay::showing() const { return client_ != nullptr && client_->showing(); }

bool ChosenDisplay::serviceEvents() { return client_ != nullptr && client_->serviceEvents(); }

platform::ChannelHandle ChosenDisplay::channel() const {
    return client_ != nullptr ? client_->channel() : platform::kNoChannel;
}

}  // namespace zcurve::screen
