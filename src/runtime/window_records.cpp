// window_records.cpp -- the four window records, the display state and the
// frame buffer's size bookkeeping.
#include "runtime/window_records.h"

#include <new>

#include "runtime/error_codes.h"

namespace runtime {

// The single global set of window records and display state that the functions below read and
// change.
WindowRecords g_windows;

// Each record is first reset to its defaults, so nothing from an earlier run survives. Only window
// 0 may be maximised, and only its visibility comes from the caller; the other three always start
// visible. The redraw rectangle and bitmap header cover the whole game area, e.g. a 640×480 game
// gives a rectangle of (0, 0, 640, 480).
void InitWindowRecords(int32_t gameW, int32_t gameH, uint8_t window0Visible) {
    for (int i = 0; i < kWindowCount; ++i) {
        WindowRecord& r = g_windows.records[i];
        r = WindowRecord{};
        r.index = i;
        r.width = gameW;
        r.height = gameH;
        r.maximiseAllowed = i == 0;
        r.visible = i == 0 ? window0Visible : 1;
        r.redrawRect[2] = gameW;
        r.redrawRect[3] = gameH;
        r.bitmap.width = gameW;
        r.bitmap.height = gameH;
    }
    g_windows.display.game = {gameW, gameH};
}

int AllocateViewFrameBuffer(Size view) {
    std::vector<uint8_t>& fb = g_windows.display.frameBuffer;
    uint64_t bytes = 0;
    if (!FrameBufferBytes(view, &bytes)) {
        fb.clear();
        fb.shrink_to_fit();
        // A refused view frees the buffer. A side above kMaxViewSide reports out of memory. A side
        // of 0 or less returns 0 with no buffer, e.g. a 0×600 view.
        return view.w > kMaxViewSide || view.h > kMaxViewSide ? kErrOutOfMemory : 0;
    }
    try {
        fb.assign(size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        fb.clear();
        fb.shrink_to_fit();
        // Allocation failure also leaves the buffer freed, so no stale buffer of the old size
        // remains.
        return kErrFileNoMemory;
    }
    return 0;
}

int ComputeView(int32_t gameW, int32_t gameH, int32_t clientW, int32_t clientH) {
    DisplayState& d = g_windows.display;
    // The fitting rule is forced only for a maximised window that is not in full screen.
    const bool fit = d.maximised && !d.fullScreen;
    const View v = ComputeViewSize(d.scalingMode, fit, gameW, gameH, clientW, clientH, d.desktop.w, d.desktop.h);
    const bool changed = v.size.w != d.view.w || v.size.h != d.view.h;
    d.view = v.size;
    d.layout = v.layout;
    d.viewOffset = ViewOffset({clientW, clientH}, d.view);
    // The offset is recomputed every time, because the client size can change while the view keeps
    // its size. The buffer is reallocated only when the view size changed.
    return changed ? AllocateViewFrameBuffer(d.view) : 0;
}

bool NoteMonitor(Rect monitor, int32_t deviceNumber, bool deviceInUse) {
    DisplayState& d = g_windows.display;
    d.monitor = monitor;
    d.desktop = {monitor.right - monitor.left, monitor.bottom - monitor.top};
    const bool moved = deviceNumber != d.displayDevice;
    d.displayDevice = deviceNumber;
    // The new device number is kept in every case, so the next call compares against it. A reset
    // is asked for only when the device changed while drawing, for a plain window.
    if (!moved || !deviceInUse || d.fullScreen || d.maximised) return false;
    d.rendererReset = 1;
    return true;
}

void ResetWindowRecords() { g_windows = WindowRecords{}; }

}  // namespace runtime
