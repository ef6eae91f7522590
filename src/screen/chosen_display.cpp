#include "screen/chosen_display.h"

#include <cstdio>
#include <new>
#include <string>

#include "screen/display_choice.h"

namespace zcurve::screen {

void ChosenDisplay::tell(const char* why) const {
    std::fprintf(stderr, "zcurve: %s: %s\n", request_.kind->failure, why);
}

void ChosenDisplay::choose() {
    if (chosen_) return;
    chosen_ = true;
    // --display none asks the host nothing.
    if (request_.mode == DisplayRequest::Mode::none) return;
    facts_ = platform::hostFacts();
    choice_ = chooseDisplay(request_, facts_);
    makeClient();
}

void ChosenDisplay::makeClient() {
    tellFailure_ = choice_.tellFailure;
    unfound_ = {};
    if (choice_.kind == nullptr) return;
    std::string path = platform::locateDisplayProgram(choice_.kind->program, unfound_);
    if (!path.empty()) client_ = std::make_unique<DisplayClient>(std::move(path), *choice_.kind, palette_);
}

void ChosenDisplay::prepare() try {
    choose();
    if (client_ != nullptr) client_->prepare();
} catch (const std::bad_alloc&) {
    // open() chooses again, and says so if memory is still short.
    client_.reset();
    chosen_ = false;
}

// Memory running out while the display program is found or started leaves
// the picture in memory, as any other failure to start it does.
bool ChosenDisplay::open() try {
    if (!opened_) {
        opened_ = true;
        choose();
        // A kind that the host seems to offer may still not be had: a
        // DISPLAY that names no server that answers, a program missing. A
        // kind asked for says why; auto goes on to the next kind it takes.
        for (;;) {
            if (choice_.kind == nullptr) {
                if (!choice_.refusal.reason.empty()) tell(choice_.refusal.what());
                return true;
            }
            Failure why = unfound_;
            if (client_ != nullptr) {
                if (client_->open()) return true;
                why = client_->failure();
                client_.reset();
            }
            if (tellFailure_) {
                tell(why.what());
                return true;
            }
            choice_ = chooseDisplay(request_, facts_, choice_.kind);
            makeClient();
        }
    }
    if (client_ != nullptr && !client_->open()) {
        if (tellFailure_) tell(client_->failure().what());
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
