// The picture in a real window, with SDL2. Built as a module of its own and
// loaded at the first switch to graphics with a display reachable.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/window_module.h"

namespace zcurve::platform {

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;

void silent(void*, int, SDL_LogPriority, const char*) {}

// present() turns palette indices into ARGB values in argb_, and redraw() sends these through
// texture_ and renderer_ to the window. argb_ keeps the last frame, so the window can be repainted
// without the caller. create() must succeed before the other methods have anything to show.
class SdlWindow final : public Display {
public:
    // Every failing step returns through fail(), which releases whatever was made before it, so
    // after a false result only the object itself is left to delete.
    bool create(const char* driver, char* why, std::size_t whySize) {
        // SDL leaves signals, the console and the screensaver alone, and says nothing.
        SDL_LogSetOutputFunction(silent, nullptr);
        // The signal, screensaver and driver hints have to be set before SDL_InitSubSystem, which
        // acts on them while it starts the video.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // Read when the texture is created. Without smoothing, each picture pixel becomes a solid
        // square of scale × scale pixels, which readBack() relies on.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        if (driver != nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(why, whySize);
        // Set only once SDL has started, so that close() does not shut down a subsystem that never
        // came up.
        initialised_ = true;

        // The largest whole scale that fits the usable screen; never below 1.
        int scale = 1;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            // The divisions drop the remainder: a usable area of 1920 × 1040 gives min(3, 2) = 2
            // and a window of 1280 × 960. A screen smaller than the picture gives 0, raised to 1.
            scale = std::max(1, std::min(usable.w / kWidth, usable.h / kHeight));
        }
        window_ = SDL_CreateWindow("zcurve", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale,
                                   kHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_ == nullptr) return fail(why, whySize);
        SDL_SetWindowMinimumSize(window_, kWidth, kHeight);

        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        // The software renderer is asked for without vsync; the delay in present() then paces the
        // frames.
        if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) return fail(why, whySize);

        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth,
                                     kHeight);
        if (texture_ == nullptr) return fail(why, whySize);

        SDL_DisplayMode mode;
        // SDL reports a rate of 0 when it does not know it, which would divide by zero below; 60
        // stands in, giving a period of 16 ms.
        const int rate = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
        periodMs_ = 1000u / static_cast<Uint32>(rate);
        // Opaque black. The size set here stays fixed, and present() reads that many indices from
        // its caller.
        argb_.assign(static_cast<std::size_t>(kWidth * kHeight), 0xFF000000u);
        redraw();
        return true;
    }

    ~SdlWindow() override { close(); }

    // Creates nothing: after close() the redraw is skipped and the result is false.
    bool open() override {
        std::fill(argb_.begin(), argb_.end(), 0xFF000000u);
        redraw();
        return window_ != nullptr;
    }

    void present(const std::uint8_t* pixels, const Palette& palette) override {
        if (window_ == nullptr) return;
        std::uint32_t colours[16];
        for (int i = 0; i < 16; ++i) {
            // Packed as the texture's ARGB8888 format has it: red 170 with no green or blue gives
            // 0xFFAA0000.
            colours[i] = 0xFF000000u | (std::uint32_t{palette[i].red} << 16) |
                         (std::uint32_t{palette[i].green} << 8) | palette[i].blue;
        }
        // The mask keeps the index inside the 16 colours, so a pixel value of 16 shows as colour
        // 0.
        for (std::size_t i = 0; i < argb_.size(); ++i) argb_[i] = colours[pixels[i] & 15];
        redraw();
        // Vsync paces the frames; where the driver does not wait, hold each
        // frame for one refresh period so that the picture is seen building up.
        const Uint32 now = SDL_GetTicks();
        // A lastPresent_ of 0 means no frame has been shown yet. With a period of 16 ms and 5 ms
        // gone, the wait is 11 ms; the unsigned difference stays right when the tick counter
        // wraps.
        if (lastPresent_ != 0 && now - lastPresent_ < periodMs_) SDL_Delay(periodMs_ - (now - lastPresent_));
        lastPresent_ = SDL_GetTicks();
    }

    // The texture belongs to the renderer and the renderer to the window, hence the order.
    // Clearing the pointers and the flag lets the destructor call this again after fail() or an
    // earlier close().
    void close() override {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        if (initialised_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_Quit();
            initialised_ = false;
        }
    }

    bool showing() const override { return window_ != nullptr; }

    // Empties the whole queue even after an ending key, so that a repaint waiting behind it is
    // still done. The window stays open; closing it is left to the caller.
    bool serviceEvents() override {
        bool lineEnded = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
            case SDL_QUIT:
                lineEnded = true;
                break;
            case SDL_KEYDOWN:
                if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER ||
                    event.key.keysym.sym == SDLK_ESCAPE) {
                    lineEnded = true;
                }
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) lineEnded = true;
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    redraw();
                }
                break;
            default:
                break;
            }
        }
        return lineEnded;
    }

    // rgb must have room for 3 × 640 × 480 bytes. One output pixel, the top left of each scaled
    // square, stands for each picture pixel.
    bool readBack(std::uint8_t* rgb) {
        if (renderer_ == nullptr) return false;
        // Read the drawn frame before it is presented: afterwards its content is undefined.
        const SDL_Rect picture = draw();
        std::vector<std::uint32_t> output(static_cast<std::size_t>(picture.w * picture.h));
        const int result = SDL_RenderReadPixels(renderer_, &picture, SDL_PIXELFORMAT_ARGB8888, output.data(),
                                                picture.w * 4);
        SDL_RenderPresent(renderer_);
        if (result != 0) return false;
        const int scale = picture.w / kWidth;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // At scale 2 a row holds 1280 pixels, so picture pixel (3, 1) is read at 1 × 2 ×
                // 1280 + 3 × 2 = 2566.
                const std::uint32_t p = output[static_cast<std::size_t>(y * scale * picture.w + x * scale)];
                std::uint8_t* out = rgb + 3 * (y * kWidth + x);
                out[0] = static_cast<std::uint8_t>(p >> 16);
                out[1] = static_cast<std::uint8_t>(p >> 8);
                out[2] = static_cast<std::uint8_t>(p);
            }
        }
        return true;
    }

private:
    bool fail(char* why, std::size_t whySize) {
        // Copied before close(), whose SDL calls may replace or clear the message.
        std::snprintf(why, whySize, "%s", SDL_GetError());
        close();
        return false;
    }

    // Draws the picture at the largest whole scale that fits the window's
    // pixels (HiDPI included), centred on black; returns where it went.
    SDL_Rect draw() {
        int outputWidth = kWidth;
        int outputHeight = kHeight;
        SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
        // An output of 1500 × 1000 gives scale 2 and a 1280 × 960 picture at (110, 20).
        const int scale = std::max(1, std::min(outputWidth / kWidth, outputHeight / kHeight));
        const SDL_Rect picture{(outputWidth - kWidth * scale) / 2, (outputHeight - kHeight * scale) / 2,
                               kWidth * scale, kHeight * scale};
        SDL_UpdateTexture(texture_, nullptr, argb_.data(), kWidth * 4);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        // Clears the margins too, which the copy below does not cover.
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
        return picture;
    }

    void redraw() {
        if (renderer_ == nullptr) return;
        draw();
        SDL_RenderPresent(renderer_);
    }

    bool initialised_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<std::uint32_t> argb_;
    Uint32 periodMs_ = 16;
    Uint32 lastPresent_ = 0;
};

}  // namespace

}  // namespace zcurve::platform

// The name and signature must stay in step with kOpenWindowSymbol and OpenWindowFunction. The
// module keeps no pointer to the window, so the caller owns it.
extern "C" __attribute__((visibility("default"))) zcurve::platform::Display* zcurve_window_open(
    const char* driver, char* why, std::size_t whySize) {
    auto* window = new zcurve::platform::SdlWindow;
    if (!window->create(driver, why, whySize)) {
        delete window;
        return nullptr;
    }
    return window;
}

extern "C" __attribute__((visibility("default"))) bool zcurve_window_read_back(zcurve::platform::Display* window,
                                                                               std::uint8_t* rgb) {
    // The cast is unchecked: window must come from zcurve_window_open.
    return static_cast<zcurve::platform::SdlWindow*>(window)->readBack(rgb);
}
