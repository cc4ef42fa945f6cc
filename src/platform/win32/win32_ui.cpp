// win32_ui.cpp -- windows, the message queue, message boxes and the
// screen-saver preview on Windows, through the ANSI ("A") functions so that
// Shift-JIS titles and texts reach the system unchanged.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <commctrl.h>
#include <imm.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/ui.h"

namespace platform {
namespace {

// Casts a WindowHandle to HWND for the system calls.
HWND H(WindowHandle w) { return static_cast<HWND>(w); }

// The engine's procedure of each registered class, found by the class atom.
// Classes are registered a handful of times at start-up and looked up on every
// message, from any thread that owns a window: the table only grows, and a
// slot is published through the count after it has been filled.
constexpr int kMaxClasses = 32;
struct ClassSlot {
    // The atom RegisterClassA returned; the trampoline matches on it.
    ATOM atom;
    WindowProcFn proc;
};
// Entries below g_classCount are complete and never change; entries above it are not read.
ClassSlot g_classes[kMaxClasses];
std::atomic<int> g_classCount{0};
std::mutex g_registerLock;

WindowProcFn ProcOfClass(ATOM atom) {
    // The acquire load pairs with the release store in RegisterWindowClass, so every slot below n
    // is fully written when it is read. At most 32 entries are searched, with no lock.
    int n = g_classCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (g_classes[i].atom == atom) return g_classes[i].proc;
    return nullptr;
}

// The one WNDPROC of every engine class: hands each message to the class's procedure.
LRESULT CALLBACK Trampoline(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The class atom selects the engine procedure. A window whose class is not in the table goes
    // to DefWindowProcA.
    auto atom = static_cast<ATOM>(::GetClassWord(hwnd, GCW_ATOM));
    if (WindowProcFn proc = ProcOfClass(atom))
        return static_cast<LRESULT>(proc(hwnd, msg, static_cast<uintptr_t>(wp), static_cast<intptr_t>(lp)));
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

HINSTANCE ThisModule() { return ::GetModuleHandleA(nullptr); }

}  // namespace

bool RegisterWindowClass(const WindowClassDesc& desc) {
    if (!desc.name || !desc.proc) return false;
    // The lock serialises registrations only; readers never take it.
    std::lock_guard g(g_registerLock);
    if (g_classCount.load(std::memory_order_relaxed) >= kMaxClasses) return false;

    WNDCLASSA wc{};
    // CS_DBLCLKS is what makes these windows receive double-click messages.
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = Trampoline;
    wc.hInstance = ThisModule();
    wc.hIcon = desc.iconResource ? ::LoadIconA(wc.hInstance, MAKEINTRESOURCEA(desc.iconResource)) : nullptr;
    // A missing icon resource, or an id of 0, falls back to the stock application icon.
    if (!wc.hIcon) wc.hIcon = ::LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
    wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));             // IDC_ARROW
    // A null brush means the system erases no background, so the procedure must paint the whole
    // client area.
    wc.hbrBackground = desc.blackBackground ? static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)) : nullptr;
    wc.lpszClassName = desc.name;
    ATOM atom = ::RegisterClassA(&wc);
    if (!atom) return false;

    int n = g_classCount.load(std::memory_order_relaxed);
    g_classes[n] = ClassSlot{atom, desc.proc};
    // The slot is written before the count is published. Storing the count first would let another
    // thread read a half-filled slot.
    g_classCount.store(n + 1, std::memory_order_release);
    return true;
}

WindowHandle MakeWindow(const WindowDesc& desc) {
    // The description gives the client area; the system wants the outer size.
    RECT r{0, 0, desc.width, desc.height};
    // If the adjustment fails, the client size is used as the outer size. A 640x480 client in a
    // captioned frame otherwise becomes a larger outer rectangle.
    if (!::AdjustWindowRectEx(&r, desc.style, FALSE, desc.exStyle)) r = RECT{0, 0, desc.width, desc.height};
    return ::CreateWindowExA(desc.exStyle, desc.className, desc.title ? desc.title : "", desc.style, desc.x, desc.y,
                             r.right - r.left, r.bottom - r.top, H(desc.parent), nullptr, ThisModule(), nullptr);
}

void DestroyWindow(WindowHandle w) { ::DestroyWindow(H(w)); }

void ShowWindow(WindowHandle w, int command) { ::ShowWindow(H(w), command); }

bool IsIconic(WindowHandle w) { return ::IsIconic(H(w)) != 0; }

// A null window is never counted as the foreground window.
bool IsForegroundWindow(WindowHandle w) { return w != nullptr && ::GetForegroundWindow() == H(w); }

intptr_t DefaultWindowProc(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    return static_cast<intptr_t>(::DefWindowProcA(H(w), msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp)));
}

void PostWindowMessage(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    ::PostMessageA(H(w), msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp));
}

intptr_t SendWindowMessage(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    return static_cast<intptr_t>(::SendMessageA(H(w), msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp)));
}

void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

bool PeekMessagePending() {
    MSG m;
    return ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

bool GetAndDispatchMessage(uintptr_t* wparam) {
    MSG m{};
    BOOL got = ::GetMessageA(&m, nullptr, 0, 0);
    // wparam is written even when the loop ends; after WM_QUIT it holds the exit code given to
    // PostQuitMessage.
    if (wparam) *wparam = static_cast<uintptr_t>(m.wParam);
    // 0 is WM_QUIT; -1 (a broken queue) ends the loop as well rather than spinning.
    if (got == 0 || got == -1) return false;
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
    return true;
}

bool BringWindowToFront(const char* className) {
    HWND w = ::FindWindowA(className, nullptr);
    if (!w) return false;
    // A minimised window is restored first, so it does not come to the front as an icon.
    if (::IsIconic(w)) ::ShowWindow(w, SW_RESTORE);
    ::SetForegroundWindow(w);
    return true;
}

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t flags) {
    // Null text becomes an empty string; the caption is passed as given.
    return ::MessageBoxA(H(owner), text ? text : "", caption, flags);
}

int SetClipboardText(std::string_view text) {
    // One extra zeroed byte terminates the CF_TEXT string. If GlobalLock fails, the block stays
    // zero and an empty string is set.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
    if (!block) return kClipboardNoMemory;
    if (void* p = ::GlobalLock(block)) {
        std::memcpy(p, text.data(), text.size());
        ::GlobalUnlock(block);
    }
    if (!::OpenClipboard(nullptr)) {
        ::GlobalFree(block);
        // When the clipboard cannot be opened, the block is still ours and is freed here.
        return kClipboardBusy;
    }
    ::EmptyClipboard();
    // From here the clipboard owns the block.
    if (!::SetClipboardData(CF_TEXT, block)) ::GlobalFree(block);
    ::CloseClipboard();
    // 0 is returned even if SetClipboardData failed.
    return 0;
}

bool GetClipboardText(std::string* out, size_t cap) {
    if (!::OpenClipboard(nullptr)) return false;
    HANDLE data = ::GetClipboardData(CF_TEXT);
    bool ok = false;
    if (data) {
        if (const char* p = static_cast<const char*>(::GlobalLock(data))) {
            const size_t blockSize = ::GlobalSize(data);
            size_t n = 0;
            while (n < cap && n < blockSize && p[n]) ++n;
            // A double-byte character that starts at the last byte taken comes whole.
            if (n == cap && n < blockSize && p[n] && n > 0) {
                size_t i = 0;
                while (i + 1 < n) i += ::IsDBCSLeadByte(static_cast<BYTE>(p[i])) ? 2 : 1;
                // With text X1 X2 Y1 Y2 (two double-byte characters) and cap 3, i stops at 2,
                // where Y1 is a lead byte, so n becomes 4. The result can therefore exceed cap by
                // one byte.
                if (i == n - 1 && ::IsDBCSLeadByte(static_cast<BYTE>(p[i]))) ++n;
            }
            out->assign(p, n);
            ::GlobalUnlock(data);
            ok = true;
        }
    }
    ::CloseClipboard();
    return ok;
}

bool GetWindowRect(WindowHandle w, WindowRect* out) {
    RECT r;
    if (!::GetWindowRect(H(w), &r)) return false;
    *out = {r.left, r.top, r.right, r.bottom};
    return true;
}

bool GetClientSize(WindowHandle w, int* width, int* height) {
    RECT r;
    if (!::GetClientRect(H(w), &r)) return false;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return true;
}

void MoveWindow(WindowHandle w, int x, int y, int width, int height) { ::MoveWindow(H(w), x, y, width, height, TRUE); }

void FrameSizeForStyle(uint32_t style, uint32_t exStyle, int* frameW, int* frameH) {
    // Only the difference between the adjusted and unadjusted rectangle matters, so any size
    // works. If the call fails, both frame values come out 0.
    RECT r{0, 0, 320, 240};
    ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
    *frameW = (r.right - r.left) - 320;
    *frameH = (r.bottom - r.top) - 240;
}

bool GetWorkArea(WindowRect* out) {
    RECT r;
    if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) return false;
    *out = {r.left, r.top, r.right, r.bottom};
    return true;
}

uint32_t GetWindowStyle(WindowHandle w) { return static_cast<uint32_t>(::GetWindowLongA(H(w), GWL_STYLE)); }

// Writes the style bits only; the frame is not recomputed until something like SetWindowStyle or
// ApplyFrameAndOrder sends SWP_FRAMECHANGED.
void SetWindowStyleBits(WindowHandle w, uint32_t style) { ::SetWindowLongA(H(w), GWL_STYLE, static_cast<LONG>(style)); }

void SetWindowStyle(WindowHandle w, uint32_t style) {
    ::SetWindowLongA(H(w), GWL_STYLE, static_cast<LONG>(style));
    ::SetWindowPos(H(w), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

namespace {
// The display device of the monitor a window is on ("" for the primary one).
bool MonitorOf(WindowHandle w, MONITORINFOEXA* info) {
    // The nearest monitor is taken even when the window lies off every screen.
    HMONITOR m = ::MonitorFromWindow(H(w), MONITOR_DEFAULTTONEAREST);
    info->cbSize = sizeof *info;
    return m && ::GetMonitorInfoA(m, info);
}
}  // namespace

int ListDisplayModes(WindowHandle w, DisplayModeInfo* out, int max) {
    MONITORINFOEXA info{};
    // If the monitor cannot be found, a null device selects the current display device.
    const char* device = MonitorOf(w, &info) ? info.szDevice : nullptr;
    int n = 0;
    // Stops at the first index the system rejects, after max entries, or after 10000 indices. Only
    // width, height and depth are kept, so modes that differ only in other fields, such as refresh
    // rate, give identical entries.
    for (DWORD i = 0; i < 10000 && n < max; ++i) {
        DEVMODEA dm{};
        dm.dmSize = sizeof dm;
        if (!::EnumDisplaySettingsA(device, i, &dm)) break;
        out[n++] = {static_cast<int32_t>(dm.dmPelsWidth), static_cast<int32_t>(dm.dmPelsHeight),
                    static_cast<int32_t>(dm.dmBitsPerPel)};
    }
    return n;
}

bool MonitorAt(int x, int y, MonitorInfo* out) {
    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    HMONITOR m = ::MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    // szDevice is copied into the std::string, so out does not depend on info after return.
    if (m && ::GetMonitorInfoA(m, &info)) {
        out->rect = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
        out->work = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
        out->device = info.szDevice;
        return true;
    }
    // No monitor to ask: the primary screen and the work area.
    out->rect = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (!GetWorkArea(&out->work)) out->work = out->rect;
    out->device.clear();
    // True only if the fallback found a screen with positive size.
    return out->rect.right > 0 && out->rect.bottom > 0;
}

std::vector<std::string> DisplayDeviceNames() {
    std::vector<std::string> names;
    // Enumerates adapters by index until the call fails, for at most 256.
    for (DWORD i = 0; i < 256; ++i) {
        DISPLAY_DEVICEA dd{};
        dd.cb = sizeof dd;
        if (!::EnumDisplayDevicesA(nullptr, i, &dd, 0)) break;
        names.emplace_back(dd.DeviceName);
    }
    return names;
}

namespace {
BOOL CALLBACK CollectTopLevel(HWND w, LPARAM lp) {
    // lp is the vector TopLevelWindows passed in; returning TRUE continues the enumeration.
    reinterpret_cast<std::vector<WindowHandle>*>(lp)->push_back(w);
    return TRUE;
}
}  // namespace

std::vector<WindowHandle> TopLevelWindows() {
    std::vector<WindowHandle> out;
    ::EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&out));
    return out;
}

bool IsWindowVisible(WindowHandle w) { return ::IsWindowVisible(H(w)) != FALSE; }

std::string WindowClassOf(WindowHandle w) {
    char name[256] = {};
    // A class name longer than 255 characters is cut, and a failed call gives an empty string.
    return ::GetClassNameA(H(w), name, sizeof name) > 0 ? std::string(name) : std::string();
}

int CaptionLength(WindowHandle w, uint32_t timeoutMs) {
    DWORD_PTR length = 0;
    // ABORTIFHUNG returns at once if the target is hung. Timeout and failure both give -1.
    if (!::SendMessageTimeoutA(H(w), WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &length)) return -1;
    return static_cast<int>(length);
}

bool GetWindowPlacement(WindowHandle w, WindowPlacement* out) {
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    if (!::GetWindowPlacement(H(w), &p)) return false;
    out->flags = p.flags;
    out->showCommand = p.showCmd;
    out->minX = p.ptMinPosition.x;
    out->minY = p.ptMinPosition.y;
    out->maxX = p.ptMaxPosition.x;
    out->maxY = p.ptMaxPosition.y;
    out->normal = {p.rcNormalPosition.left, p.rcNormalPosition.top, p.rcNormalPosition.right,
                   p.rcNormalPosition.bottom};
    return true;
}

bool SetWindowPlacement(WindowHandle w, const WindowPlacement& in) {
    WINDOWPLACEMENT p{};
    // The length must be set before the system accepts the structure.
    p.length = sizeof p;
    p.flags = in.flags;
    p.showCmd = in.showCommand;
    p.ptMinPosition = {in.minX, in.minY};
    p.ptMaxPosition = {in.maxX, in.maxY};
    p.rcNormalPosition = {in.normal.left, in.normal.top, in.normal.right, in.normal.bottom};
    return ::SetWindowPlacement(H(w), &p) != FALSE;
}

bool ChangeDisplayMode(WindowHandle w, int width, int height, int bits) {
    MONITORINFOEXA info{};
    // Only the monitor the window is on changes. Flags 0 applies the mode for now without storing
    // it, and the refresh rate is left to the system.
    const char* device = MonitorOf(w, &info) ? info.szDevice : nullptr;
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    dm.dmPelsWidth = static_cast<DWORD>(width);
    dm.dmPelsHeight = static_cast<DWORD>(height);
    dm.dmBitsPerPel = static_cast<DWORD>(bits);
    return ::ChangeDisplaySettingsExA(device, &dm, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

// A null mode restores the mode stored in the registry.
void RestoreDisplayMode() { ::ChangeDisplaySettingsA(nullptr, 0); }

void MoveCursorTo(int x, int y) { ::SetCursorPos(x, y); }

void InsertSystemMenuItem(WindowHandle w, uint32_t id, const char* text) {
    HMENU menu = ::GetSystemMenu(H(w), FALSE);
    if (!menu) return;
    ::InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, id, text);
    ::InsertMenuA(menu, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    ::DrawMenuBar(H(w));
}

void AcceptDroppedFiles(WindowHandle w) { ::DragAcceptFiles(H(w), TRUE); }

void ApplyFrameAndOrder(WindowHandle w, bool notTopmost) {
    ::SetWindowPos(H(w), notTopmost ? HWND_NOTOPMOST : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void GetCursorPos(int* x, int* y) {
    // If GetCursorPos fails, the point stays 0,0.
    POINT p{0, 0};
    ::GetCursorPos(&p);
    *x = p.x;
    *y = p.y;
}

// Returns the system's display counter; the cursor is shown while it is 0 or more, so calls must
// be balanced.
int ShowCursor(bool show) { return ::ShowCursor(show ? TRUE : FALSE); }

void InitCommonControls() { ::InitCommonControls(); }

// Associating a null input context turns the input method off for this window.
void DetachInputMethod(WindowHandle w) { ::ImmAssociateContext(H(w), nullptr); }

// ---- screen-saver preview ----------------------------------------------------

namespace {

constexpr const char* kPreviewClass = "ORVANEScreenSaver";
constexpr int kPreviewIcon = 10001;

struct PreviewPicture {
    BITMAPINFO info;
    const unsigned char* bits;  // rows padded to four bytes, as a DIB wants them
};

LRESULT CALLBACK PreviewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        break;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        if (auto* pic = reinterpret_cast<PreviewPicture*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA))) {
            // The picture is drawn 1:1 at the top left; the rest of the client area keeps the
            // black class brush.
            int w = pic->info.bmiHeader.biWidth, h = pic->info.bmiHeader.biHeight;
            ::StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, pic->bits, &pic->info, DIB_RGB_COLORS, SRCCOPY);
        }
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

void RunScreenSaverPreview(intptr_t parent, int width, int height, const unsigned char* rows, int stride) {
    if (width <= 0 || height <= 0 || !rows) return;
    HWND parentWindow = reinterpret_cast<HWND>(parent);

    // A DIB row is padded to four bytes; copy when the caller's rows differ.
    const int dibStride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> copy;
    const unsigned char* bits = rows;
    // For width 5, a row holds 15 bytes and dibStride is 16. A caller stride of 15 is copied into
    // 16-byte rows with one zero pad byte each. When the strides match, the caller's rows are used
    // directly.
    if (stride != dibStride) {
        copy.assign(static_cast<size_t>(dibStride) * height, 0);
        for (int y = 0; y < height; ++y)
            std::copy(rows + static_cast<ptrdiff_t>(y) * stride, rows + static_cast<ptrdiff_t>(y) * stride + width * 3,
                      copy.begin() + static_cast<ptrdiff_t>(y) * dibStride);
        bits = copy.data();
    }

    PreviewPicture pic{};
    pic.info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    pic.info.bmiHeader.biWidth = width;
    pic.info.bmiHeader.biHeight = height;  // positive: bottom-up rows
    pic.info.bmiHeader.biPlanes = 1;
    pic.info.bmiHeader.biBitCount = 24;
    pic.info.bmiHeader.biCompression = BI_RGB;
    // The full padded image size: dibStride times height.
    pic.info.bmiHeader.biSizeImage = static_cast<DWORD>(dibStride) * static_cast<DWORD>(height);
    pic.bits = bits;

    WNDCLASSA wc{};
    wc.style = CS_BYTEALIGNWINDOW | CS_BYTEALIGNCLIENT | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PreviewProc;
    wc.hInstance = ThisModule();
    wc.hIcon = ::LoadIconA(wc.hInstance, MAKEINTRESOURCEA(kPreviewIcon));
    wc.hCursor = nullptr;
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kPreviewClass;
    // Failure because the class already exists is accepted, so a second preview reuses the class.
    if (!::RegisterClassA(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;

    RECT client{0, 0, 0, 0};
    ::GetClientRect(parentWindow, &client);
    // The child fills the parent's client area. pic and copy live in this frame, and the loop
    // below keeps the frame alive for as long as the window can paint.
    HWND w = ::CreateWindowExA(0, kPreviewClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                               client.right - client.left, client.bottom - client.top, parentWindow, nullptr,
                               ThisModule(), &pic);
    if (!w) return;

    MSG m;
    // Runs until WM_QUIT, from WM_DESTROY, or until GetMessage returns -1, and serves every window
    // of this thread.
    while (::GetMessageA(&m, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
    }
}

}  // namespace platform

namespace platform {

void PresentPixels(WindowHandle w, const ImageView& image, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    HWND hwnd = static_cast<HWND>(w);
    if (!hwnd || !image.pixels || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // Empty rectangles and source rectangles outside the image are dropped; the destination is not
    // clipped here.
    if (sy < 0 || sy + sh > image.height || sx < 0 || sx + sw > image.width) return;
    // The source starts at row sy; the header describes just the rows used,
    // top first, so the source rectangle's vertical origin is 0.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // Pixels are 32-bit, so stride / 4 is the row length in pixels including any padding; sx then
    // picks the first column.
    info.bmiHeader.biWidth = LONG(image.stride / 4);
    // A negative height makes the bitmap top-down with sh rows. The pointer starts at row sy, so
    // with sy 10 and sh 20, rows 10 to 29 are drawn.
    info.bmiHeader.biHeight = -LONG(sh);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = ::GetDC(hwnd);
    if (!dc) return;
    ::SetStretchBltMode(dc, HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    ::StretchDIBits(dc, dx, dy, dw, dh, sx, 0, sw, sh, image.pixels + size_t(sy) * image.stride, &info, DIB_RGB_COLORS,
                    SRCCOPY);
    ::ReleaseDC(hwnd, dc);
}

}  // namespace platform
