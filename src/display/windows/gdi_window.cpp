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
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/display_protocol.h"
#include "protocol/kit.h"

namespace {

using namespace zcurve::protocol;
using Clock = std::chrono::steady_clock;

// Bytes from standard input: wParam the count (0 at end of input), lParam
// the bytes. The window procedure returns 1 to have more, 0 when it ends.
constexpr UINT kReceived = WM_APP + 1;
constexpr UINT_PTR kPaceTimer = 1;
constexpr wchar_t kClassName[] = L"zcurve-window";

// How the program ends: as asked (close, or the user closed the window), or
// because the other side is gone (end of input, a malformed message, a
// failed write) or refused.
enum Exit : int {
    asked = 0,
    gone = 1,
};

struct Dib {
    BITMAPINFOHEADER header;
    RGBQUAD colours[16];
};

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

    // Creates the window, hidden until the hello. False if there is no
    // window to be had (no desktop); GetLastError says why.
    bool create(HINSTANCE instance) {
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.style = CS_HREDRAW | CS_VREDRAW;  // the picture moves with every size
        type.lpfnWndProc = &WindowProgram::procedure;
        type.hInstance = instance;
        type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        type.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        type.lpszClassName = kClassName;
        if (RegisterClassExW(&type) == 0) return false;
        window_ = CreateWindowExW(0, kClassName, L"zcurve", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  kWidth, kHeight, nullptr, nullptr, instance, this);
        return window_ != nullptr;
    }

    // Reads standard input on a thread of its own until its end or until the
    // window is gone.
    bool startReading() {
        return CreateThread(nullptr, 0, &WindowProgram::read, this, 0, nullptr) != nullptr;
    }

    // Runs the window until it is destroyed; returns the Exit.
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
            if (wParam == kPaceTimer) program->answerPresents();
            return 0;
        case WM_KEYDOWN:
            program->key(wParam, lParam);
            return 0;
        case WM_CLOSE:
            // The user's close: zcurve hears of it as an input, and the
            // window goes at once.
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
        if (count == 0) {
            end(gone);
            return false;
        }
        reader_.feed(bytes, count);
        Message message;
        for (;;) {
            const Reader::Status status = reader_.next(message);
            if (status == Reader::Status::needMore) return true;
            if (status == Reader::Status::malformed || !obey(message)) {
                end(gone);
                return false;
            }
            if (ending_) return false;
        }
    }

    // Carries out one checked message; false when it is out of place.
    bool obey(const Message& message) {
        switch (message.type) {
        case Type::hello:
            if (shown_) return false;
            if (message.version != kVersion) {
                const std::string reason = versionRefusal(message.version, "zcurve-window.exe");
                send([&](std::vector<std::uint8_t>& out) { encodeFailed(out, reason); });
                return false;
            }
            for (std::size_t i = 0; i < message.palette.size(); ++i) {
                dib_.colours[i] = {message.palette[i].blue, message.palette[i].green, message.palette[i].red, 0};
            }
            show();
            return send([](std::vector<std::uint8_t>& out) { encodeReady(out); });
        case Type::pixels:
            if (!shown_) return false;
            drawn_.apply(message);
            return true;
        case Type::present:
            if (!shown_) return false;
            onScreen_.assign(drawn_.data(), drawn_.data() + kScreenSize);
            InvalidateRect(window_, nullptr, FALSE);
            UpdateWindow(window_);
            unanswered_.push_back(message.serial);
            pace();
            return true;
        case Type::close:
            ending_ = true;
            exit_ = asked;
            // closed first, and the window goes with the program's end:
            // DestroyWindow waits for a window manager to take the window
            // back, two seconds under wine with none, which zcurve waited
            // through before it stopped.
            send([](std::vector<std::uint8_t>& out) { encodeClosed(out); });
            PostQuitMessage(0);
            return true;
        default:
            return false;
        }
    }

    // Places the window at the largest whole scale whose window, frame and
    // all, fits the work area, centred there, and shows it black.
    void show() {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
        const auto windowAt = [&](int scale) {
            RECT frame = {0, 0, kWidth * scale, kHeight * scale};
            AdjustWindowRectEx(&frame, style, FALSE, 0);
            return frame;
        };
        const auto fits = [&](const RECT& frame) {
            return frame.right - frame.left <= work.right - work.left &&
                   frame.bottom - frame.top <= work.bottom - work.top;
        };
        int scale = 1;
        while (fits(windowAt(scale + 1))) ++scale;
        const RECT frame = windowAt(scale);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        const int left = std::max<int>(work.left, work.left + (work.right - work.left - width) / 2);
        const int top = std::max<int>(work.top, work.top + (work.bottom - work.top - height) / 2);
        SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        pace_.setPeriod(refreshPeriod());
        shown_ = true;
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
    }

    void paint() {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window_, &paint);
        RECT client;
        GetClientRect(window_, &client);
        const int scale = std::max(1, std::min<int>(client.right / kWidth, client.bottom / kHeight));
        const int width = kWidth * scale;
        const int height = kHeight * scale;
        const int left = (client.right - width) / 2;
        const int top = (client.bottom - height) / 2;
        const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const RECT borders[] = {
            {0, 0, client.right, top},
            {0, top + height, client.right, client.bottom},
            {0, top, left, top + height},
            {left + width, top, client.right, top + height},
        };
        for (const RECT& border : borders) {
            if (border.right > border.left && border.bottom > border.top) FillRect(dc, &border, black);
        }
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, left, top, width, height, 0, 0, kWidth, kHeight, onScreen_.data(),
                      reinterpret_cast<const BITMAPINFO*>(&dib_), DIB_RGB_COLORS, SRCCOPY);
        EndPaint(window_, &paint);
    }

    // A picture is answered one refresh period after the last answer, so that
    // zcurve draws no faster than the display shows.
    void pace() {
        if (timing_) return;
        const Clock::time_point now = Clock::now();
        const Clock::time_point due = pace_.due(now);
        if (now >= due) {
            answerPresents();
            return;
        }
        timing_ = true;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        SetTimer(window_, kPaceTimer, static_cast<UINT>(wait.count()), nullptr);
    }

    void answerPresents() {
        if (timing_) KillTimer(window_, kPaceTimer);
        timing_ = false;
        pace_.answered(Clock::now());
        for (std::uint32_t serial : unanswered_) {
            if (!send([&](std::vector<std::uint8_t>& out) { encodePresented(out, serial); })) {
                end(gone);
                return;
            }
        }
        unanswered_.clear();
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
        if (shown_) send([](std::vector<std::uint8_t>& out) { encodeInput(out, Key::windowClosed); });
        end(asked);
    }

    void key(WPARAM code, LPARAM flags) {
        const bool repeated = (flags & (LPARAM{1} << 30)) != 0;
        if (!shown_ || repeated) return;
        if (code != VK_RETURN && code != VK_ESCAPE) return;
        const Key which = code == VK_RETURN ? Key::enter : Key::escape;
        if (!send([&](std::vector<std::uint8_t>& out) { encodeInput(out, which); })) end(gone);
    }

    // Writes one message to zcurve; false if it cannot (zcurve is gone).
    template <typename Encode>
    bool send(Encode encode) {
        std::vector<std::uint8_t> out;
        encode(out);
        std::size_t done = 0;
        while (done < out.size()) {
            DWORD wrote = 0;
            if (!WriteFile(output_, out.data() + done, static_cast<DWORD>(out.size() - done), &wrote, nullptr) ||
                wrote == 0) {
                return false;
            }
            done += wrote;
        }
        return true;
    }

    void end(Exit how) {
        if (ending_) return;
        ending_ = true;
        exit_ = how;
        DestroyWindow(window_);
    }

    HANDLE input_;
    HANDLE output_;
    HWND window_ = nullptr;
    Reader reader_{Side::display};
    Dib dib_{};
    Screen drawn_;                                                 // every pixels message
    std::vector<std::uint8_t> onScreen_ = std::vector<std::uint8_t>(kScreenSize, 0);  // as of the last present
    std::vector<std::uint32_t> unanswered_;  // presents shown, waiting for their refresh
    AnswerPace pace_{Clock::duration{}};     // the display's refresh period from show() on
    bool timing_ = false;
    bool shown_ = false;
    bool ending_ = false;
    int exit_ = gone;
};

// Without a window there is only the refusal to give: reads up to the first
// message and answers a hello with `failed`.
int refuse(HANDLE input, HANDLE output, DWORD error) {
    Reader reader(Side::display);
    Message message;
    std::uint8_t buffer[4096];
    Reader::Status status = Reader::Status::needMore;
    while (status == Reader::Status::needMore) {
        DWORD count = 0;
        if (!ReadFile(input, buffer, sizeof buffer, &count, nullptr) || count == 0) return gone;
        reader.feed(buffer, count);
        status = reader.next(message);
    }
    if (status == Reader::Status::message && message.type == Type::hello) {
        // The system's own words for the error, in ASCII where they have it.
        char words[kMaxReason] = "";
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                            MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), words, sizeof words, nullptr);
        std::size_t end = length;
        while (end > 0 && (words[end - 1] == '\n' || words[end - 1] == '\r' || words[end - 1] == ' ' ||
                           words[end - 1] == '.')) {
            --end;
        }
        words[end] = '\0';
        char reason[kMaxReason];
        if (end > 0) {
            std::snprintf(reason, sizeof reason, "zcurve-window.exe cannot open a window: %s", words);
        } else {
            std::snprintf(reason, sizeof reason, "zcurve-window.exe cannot open a window: Windows error %lu",
                          static_cast<unsigned long>(error));
        }
        std::vector<std::uint8_t> out;
        encodeFailed(out, reason);
        DWORD wrote = 0;
        WriteFile(output, out.data(), static_cast<DWORD>(out.size()), &wrote, nullptr);
    }
    return gone;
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
    if (!program.create(GetModuleHandleW(nullptr))) return refuse(input, output, GetLastError());
    if (!program.startReading()) return gone;
    return program.run();
}
