// zcurve-window.exe: the picture in a window of its own on Windows, drawn
// with GDI. It speaks the display protocol (protocol/display_protocol.h) on
// its standard input and output, the anonymous pipes that zcurve gives it.
//
// The window shows the 640 × 480 screen at the largest whole scale that fits
// (at least 1), centred on black, from an 8-bit DIB whose 16 colours are the
// hello's palette; StretchDIBits at a whole scale copies every pixel exactly.
//
// Two threads. Reading a pipe blocks, and a pipe cannot be waited on with
// the window's messages (MsgWaitForMultipleObjects takes no pipe), so a
// reader thread does nothing but read standard input and hand each piece to
// the window's thread with SendMessage. SendMessage returns when the window's
// thread has taken the bytes, so the reader never runs ahead and its buffer
// is free again; and sent messages are taken even while the window is being
// moved or sized, when the system runs a message loop of its own. The
// window's thread does everything else: it checks and obeys the messages,
// draws, and is the only writer of standard output.
#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/conversation.h"
#include "protocol/display_protocol.h"
#include "protocol/failure.h"
#include "protocol/kit.h"

namespace {

using namespace zcurve::protocol;
using zcurve::Failure;
using Clock = Conversation::Clock;

// Bytes from standard input: wParam the count (0 at end of input), lParam
// the bytes. The window procedure returns 1 to have more, 0 when it ends.
constexpr UINT kReceived = WM_APP + 1;
constexpr UINT_PTR kPaceTimer = 1;
constexpr wchar_t kClassName[] = L"zcurve-window";

// Writes one whole message to zcurve; false if it cannot (zcurve is gone).
bool writeAll(HANDLE output, const std::vector<std::uint8_t>& message) {
    std::size_t done = 0;
    while (done < message.size()) {
        DWORD wrote = 0;
        if (!WriteFile(output, message.data() + done, static_cast<DWORD>(message.size() - done), &wrote, nullptr) ||
            wrote == 0) {
            return false;
        }
        done += wrote;
    }
    return true;
}

struct Dib {
    BITMAPINFOHEADER header;
    RGBQUAD colours[16];
};

// The system's own words for the error of a window not made, in ASCII where
// it has them.
std::string windowless(DWORD error) {
    char words[kMaxReason] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), words, sizeof words, nullptr);
    std::size_t end = length;
    while (end > 0 &&
           (words[end - 1] == '\n' || words[end - 1] == '\r' || words[end - 1] == ' ' || words[end - 1] == '.')) {
        --end;
    }
    if (end == 0) return "zcurve-window.exe cannot open a window: Windows error " + std::to_string(error);
    return "zcurve-window.exe cannot open a window: " + std::string(words, end);
}

class WindowProgram {
public:
    WindowProgram(HANDLE input, HANDLE output) : input_(input), output_(output) {
        dib_.header.biSize = sizeof dib_.header;
        dib_.header.biWidth = kWidth;
        dib_.header.biHeight = -kHeight;  // top row first, as the pixels arrive
        dib_.header.biPlanes = 1;
        dib_.header.biBitCount = 8;
        dib_.header.biCompression = BI_RGB;
        dib_.header.biClrUsed = 16;
    }

    // Creates the window, hidden until the hello. False, with the system's
    // reason in failure, if there is no window to be had (no desktop).
    bool create(HINSTANCE instance, Failure& failure) {
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.style = CS_HREDRAW | CS_VREDRAW;  // the picture moves with every size
        type.lpfnWndProc = &WindowProgram::procedure;
        type.hInstance = instance;
        type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        type.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        type.lpszClassName = kClassName;
        if (RegisterClassExW(&type) != 0) {
            window_ = CreateWindowExW(0, kClassName, L"zcurve", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                      kWidth, kHeight, nullptr, nullptr, instance, this);
        }
        if (window_ != nullptr) return true;
        failure.reason = windowless(GetLastError());
        return false;
    }

    // Reads standard input on a thread of its own until its end or until the
    // window is gone.
    bool startReading() {
        return CreateThread(nullptr, 0, &WindowProgram::read, this, 0, nullptr) != nullptr;
    }

    // Runs the window until the conversation ends; returns the exit status.
    int run() {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return exit_;
    }

private:
    static DWORD WINAPI read(void* self) {
        auto* program = static_cast<WindowProgram*>(self);
        static std::uint8_t buffer[1 << 16];
        for (;;) {
            DWORD count = 0;
            if (!ReadFile(program->input_, buffer, sizeof buffer, &count, nullptr) || count == 0) break;
            if (SendMessageW(program->window_, kReceived, count, reinterpret_cast<LPARAM>(buffer)) == 0) return 0;
        }
        SendMessageW(program->window_, kReceived, 0, 0);
        return 0;
    }

    static LRESULT CALLBACK procedure(HWND window, UINT type, WPARAM wParam, LPARAM lParam) {
        if (type == WM_NCCREATE) {
            const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        auto* program = reinterpret_cast<WindowProgram*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (program == nullptr) return DefWindowProcW(window, type, wParam, lParam);
        switch (type) {
        case kReceived:
            return program->receive(reinterpret_cast<const std::uint8_t*>(lParam), wParam) ? 1 : 0;
        case WM_PAINT:
            program->paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // paint covers every pixel; erasing first would flicker
        case WM_TIMER:
            if (wParam == kPaceTimer) program->pace();
            return 0;
        case WM_KEYDOWN:
            program->key(wParam, lParam);
            return 0;
        case WM_CLOSE:
            // The user's close: zcurve hears of it as an input, and the
            // window goes with the program's end.
            program->closedByUser();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, type, wParam, lParam);
        }
    }

    // Takes the bytes that arrived (none: the end of input); false once the
    // program ends.
    bool receive(const std::uint8_t* bytes, std::size_t count) {
        if (ending_) return false;
        Effects effects;
        if (count == 0) {
            conversation_.abandon(effects);
        } else {
            conversation_.receive(bytes, count, effects);
        }
        perform(effects);
        return !ending_;
    }

    // Carries out what the conversation asks, in its order, then waits for
    // the answer it owes.
    void perform(const Effects& effects) {
        for (const Effect& effect : effects) {
            Effects more;
            switch (effect.kind) {
            case Effect::Kind::send:
                if (!gone_ && !writeAll(output_, effect.message)) {
                    gone_ = true;
                    conversation_.abandon(more);
                }
                break;
            case Effect::Kind::show:
                show();
                conversation_.shown(more);
                break;
            case Effect::Kind::paint:
                onScreen_.assign(conversation_.picture(), conversation_.picture() + kScreenSize);
                InvalidateRect(window_, nullptr, FALSE);
                UpdateWindow(window_);
                break;
            case Effect::Kind::giveBack:
                // The window goes with the program, whose end comes next:
                // DestroyWindow waits for a window manager to take the window
                // back, two seconds under wine with none, which zcurve waited
                // through for `closed` before it stopped.
                break;
            case Effect::Kind::end:
                // A write that failed is zcurve gone, whatever the end was to be.
                exit_ = gone_ ? 1 : effect.status;
                ending_ = true;
                PostQuitMessage(0);
                break;
            }
            perform(more);
        }
        if (!ending_) pace();
    }

    // Places the window at the largest whole scale whose window, frame and
    // all, fits the work area, centred there, and shows it black.
    void show() {
        const Palette& palette = conversation_.palette();
        for (std::size_t i = 0; i < palette.size(); ++i) {
            dib_.colours[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
        }
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
        // The frame's room is the same at every scale: the picture takes
        // the rest of the work area.
        RECT frame = {0, 0, kWidth, kHeight};
        AdjustWindowRectEx(&frame, style, FALSE, 0);
        const int frameWidth = frame.right - frame.left - kWidth;
        const int frameHeight = frame.bottom - frame.top - kHeight;
        const WholePlacement placed =
            placeWhole(work.right - work.left - frameWidth, work.bottom - work.top - frameHeight);
        SetWindowPos(window_, nullptr, work.left + std::max(0, placed.picture.left),
                     work.top + std::max(0, placed.picture.top), placed.picture.width + frameWidth,
                     placed.picture.height + frameHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        conversation_.setPeriod(refreshPeriod());
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
    }

    void paint() {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window_, &paint);
        RECT client;
        GetClientRect(window_, &client);
        const Area picture = placeWhole(client.right, client.bottom).picture;
        const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const RECT borders[] = {
            {0, 0, client.right, picture.top},
            {0, picture.bottom(), client.right, client.bottom},
            {0, picture.top, picture.left, picture.bottom()},
            {picture.right(), picture.top, client.right, picture.bottom()},
        };
        for (const RECT& border : borders) {
            if (border.right > border.left && border.bottom > border.top) FillRect(dc, &border, black);
        }
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, picture.left, picture.top, picture.width, picture.height, 0, 0, kWidth, kHeight,
                      onScreen_.data(), reinterpret_cast<const BITMAPINFO*>(&dib_), DIB_RGB_COLORS, SRCCOPY);
        EndPaint(window_, &paint);
    }

    // The answer the conversation owes goes when it is due: at once, or at
    // the timer.
    void pace() {
        KillTimer(window_, kPaceTimer);
        const std::optional<Clock::time_point> due = conversation_.deadline();
        if (!due) return;
        const Clock::time_point now = Clock::now();
        if (now >= *due) {
            Effects effects;
            conversation_.tick(now, effects);
            perform(effects);
            return;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
        SetTimer(window_, kPaceTimer, static_cast<UINT>(wait.count()), nullptr);
    }

    // The display's refresh period, of 60 Hz where the display does not say.
    static Clock::duration refreshPeriod() {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        const DWORD rate = EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1
                               ? mode.dmDisplayFrequency
                               : 60;
        return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / rate;
    }

    void closedByUser() {
        Effects effects;
        conversation_.closedByUser(effects);
        perform(effects);
    }

    void key(WPARAM code, LPARAM flags) {
        const bool repeated = (flags & (LPARAM{1} << 30)) != 0;
        if (repeated || (code != VK_RETURN && code != VK_ESCAPE)) return;
        Effects effects;
        conversation_.key(code == VK_RETURN ? Key::enter : Key::escape, effects);
        perform(effects);
    }

    HANDLE input_;
    HANDLE output_;
    HWND window_ = nullptr;
    Conversation conversation_{"zcurve-window.exe", Clock::duration{}};  // the period from show() on
    Dib dib_{};
    std::vector<std::uint8_t> onScreen_ = std::vector<std::uint8_t>(kScreenSize, 0);  // as of the last present
    bool gone_ = false;  // a write to zcurve failed
    bool ending_ = false;
    int exit_ = 1;
};

// Without a window there is only the refusal to give: the conversation up to
// the hello, whose screen is the window there is not.
int refuse(HANDLE input, HANDLE output, const Failure& failure) {
    Conversation conversation("zcurve-window.exe", Clock::duration{});
    std::uint8_t buffer[4096];
    Effects effects;
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(input, buffer, sizeof buffer, &count, nullptr) || count == 0) {
            conversation.abandon(effects);
        } else {
            conversation.receive(buffer, count, effects);
        }
        // By index: a show adds the refusal to the effects.
        for (std::size_t i = 0; i < effects.size(); ++i) {
            switch (effects[i].kind) {
            case Effect::Kind::show:
                conversation.cannotShow(failure.what(), effects);
                break;
            case Effect::Kind::send:
                writeAll(output, effects[i].message);
                break;
            case Effect::Kind::end:
                return effects[i].status;
            case Effect::Kind::paint:
            case Effect::Kind::giveBack:
                // Nothing is shown, nothing is given back.
                break;
            }
        }
        effects.clear();
    }
}

}  // namespace

int main() {
    // Pixels of the picture are the display's own pixels, not stretched by
    // the system's scaling.
    SetProcessDPIAware();
    // Timers as fine as a millisecond, for the pace of the presents.
    timeBeginPeriod(1);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    // Static: the reader thread may still be in its read when main returns.
    static WindowProgram program(input, output);
    Failure failure;
    if (!program.create(GetModuleHandleW(nullptr), failure)) return refuse(input, output, failure);
    if (!program.startReading()) return 1;
    return program.run();
}
