// win32_sound.cpp -- the sound device on Windows: DirectSound with looping
// secondary buffers, and the audio compression manager for WAV formats
// other than PCM.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
#include <dsound.h>

#include <algorithm>
#include <cstring>

#include "platform/sound.h"

namespace platform {

// Holds one DirectSound reference and the window given to SetCooperativeLevel, so CloseSoundDevice
// can drop that window back to the normal level.
struct SoundDevice {
    IDirectSound* ds;
    HWND window;
};

struct SoundBuffer {
    // The buffer interface this struct owns; ReleaseSoundBuffer releases it.
    IDirectSoundBuffer* b;
    // The byte length the buffer was created with.
    uint32_t size;
};

SoundOpenResult OpenSoundDevice(WindowHandle window, SoundDevice** out) {
    *out = nullptr;
    IDirectSound* ds = nullptr;
    // A null device GUID opens the default sound device. On failure the HRESULT is mapped to its
    // own result code, and *out stays null.
    const HRESULT hr = ::DirectSoundCreate(nullptr, &ds, nullptr);
    if (FAILED(hr)) {
        switch (hr) {
            case CLASS_E_NOAGGREGATION: return kSoundNoAggregation;
            case E_OUTOFMEMORY: return kSoundOutOfMemory;
            case E_INVALIDARG: return kSoundInvalidArgument;
            case DSERR_ALLOCATED: return kSoundAllocated;
            case DSERR_NODRIVER: return kSoundNoDriver;
            default: return kSoundOtherFailure;
        }
    }
    HWND w = static_cast<HWND>(window);
    // If the window is refused the priority level, the device is released so nothing leaks, and
    // *out stays null.
    if (FAILED(ds->SetCooperativeLevel(w, DSSCL_PRIORITY))) {
        ds->Release();
        return kSoundLevelRefused;
    }
    *out = new SoundDevice{ds, w};
    return kSoundOpened;
}

void CloseSoundDevice(SoundDevice* d) {
    if (!d) return;
    d->ds->SetCooperativeLevel(d->window, DSSCL_NORMAL);
    d->ds->Release();
    delete d;
}

SoundBuffer* CreateSoundBuffer(SoundDevice* d, const PcmFormat& f, uint32_t bytes) {
    if (!d) return nullptr;
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = f.channels;
    wf.nSamplesPerSec = f.rate;
    wf.nAvgBytesPerSec = f.averageBytesPerSecond;
    wf.nBlockAlign = f.blockAlign;
    wf.wBitsPerSample = f.bits;
    wf.cbSize = 0;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Software mixing, with controls for frequency, pan and volume so the setters below work.
    // Global focus keeps the buffer audible when the window loses focus. GETCURRENTPOSITION2 asks
    // for the more accurate play cursor.
    desc.dwFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                   DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &wf;
    IDirectSoundBuffer* b = nullptr;
    if (FAILED(d->ds->CreateSoundBuffer(&desc, &b, nullptr)) || !b) return nullptr;
    return new SoundBuffer{b, bytes};
}

void ReleaseSoundBuffer(SoundBuffer* b) {
    if (!b) return;
    b->b->Release();
    delete b;
}

// Play always loops, so the buffer is used as a ring that the caller keeps writing ahead of the
// play cursor.
bool PlaySoundBuffer(SoundBuffer* b) { return b && SUCCEEDED(b->b->Play(0, 0, DSBPLAY_LOOPING)); }
bool StopSoundBuffer(SoundBuffer* b) { return b && SUCCEEDED(b->b->Stop()); }

bool SoundBufferCursors(SoundBuffer* b, uint32_t* play, uint32_t* write) {
    DWORD p = 0, w = 0;
    // Either output pointer may be null to skip that cursor.
    if (!b || FAILED(b->b->GetCurrentPosition(&p, &w))) return false;
    if (play) *play = p;
    if (write) *write = w;
    return true;
}

bool WriteSoundBuffer(SoundBuffer* b, uint32_t offset, const void* data, uint32_t n) {
    if (!b) return false;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Lock splits a range that runs past the end of the buffer into two parts, the second starting
    // at offset 0.
    if (FAILED(b->b->Lock(offset, n, &p1, &n1, &p2, &n2, 0))) return false;
    const auto* src = static_cast<const uint8_t*>(data);
    n1 = std::min<DWORD>(n1, n);
    std::memcpy(p1, src, n1);
    // For example, in a 1000-byte buffer, offset 900 with n 300 locks 100 bytes at 900 and 200
    // bytes at 0: source bytes 0-99 go to the first part and bytes 100-299 to the second.
    if (p2) std::memcpy(p2, src + n1, std::min<DWORD>(n2, n - n1));
    b->b->Unlock(p1, n1, p2, n2);
    return true;
}

int ReadSoundBuffer(SoundBuffer* b, uint32_t offset, void* out, uint32_t n) {
    if (!b) return -1;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(b->b->Lock(offset, n, &p1, &n1, &p2, &n2, 0))) return -1;
    // Only the first locked part is copied, so when the range wraps the count is smaller than n.
    // With offset 900 and n 300 in a 1000-byte buffer, the result is 100.
    const DWORD got = std::min<DWORD>(n1, n);
    std::memcpy(out, p1, got);
    b->b->Unlock(p1, n1, p2, n2);
    return int(got);
}

bool SetSoundBufferVolume(SoundBuffer* b, int32_t v) { return b && SUCCEEDED(b->b->SetVolume(v)); }
bool SetSoundBufferPan(SoundBuffer* b, int32_t pan) { return b && SUCCEEDED(b->b->SetPan(pan)); }
bool SetSoundBufferFrequency(SoundBuffer* b, uint32_t hz) { return b && SUCCEEDED(b->b->SetFrequency(hz)); }

namespace {

// Maps the ACM error codes this file checks to the engine's negative codes; any other value,
// success included, becomes 0, which callers treat as no error.
int AcmResult(MMRESULT r) {
    switch (r) {
        case MMSYSERR_INVALHANDLE: return -10330;
        case MMSYSERR_NOMEM: return -10350;
        case MMSYSERR_INVALFLAG: return -10320;
        case MMSYSERR_INVALPARAM: return -10340;
        case ACMERR_NOTPOSSIBLE: return -10310;
        default: return 0;
    }
}

}  // namespace

// Returns 0 and fills out and outFormat on success; otherwise it returns a negative code and
// leaves both untouched.
int ConvertToPcm(const uint8_t* formatBlock, uint32_t formatSize, const uint8_t* data, uint32_t size,
                 std::vector<uint8_t>* out, PcmFormat* outFormat) {
    // The source format with its extra bytes; a stored block without room for
    // its extra-size field is completed with zeros.
    std::vector<uint8_t> src(std::max<uint32_t>(formatSize, sizeof(WAVEFORMATEX)), 0);
    std::memcpy(src.data(), formatBlock, formatSize);
    auto* from = reinterpret_cast<WAVEFORMATEX*>(src.data());
    if (formatSize < sizeof(WAVEFORMATEX)) from->cbSize = 0;
    // WAVEFORMATEX is 18 bytes. A stored block of 20 bytes whose cbSize claims 10 extra bytes gets
    // cbSize 2, so ACM never reads past src.
    if (sizeof(WAVEFORMATEX) + from->cbSize > src.size()) from->cbSize = WORD(src.size() - sizeof(WAVEFORMATEX));
    WAVEFORMATEX to{};
    to.wFormatTag = WAVE_FORMAT_PCM;
    // With WFORMATTAG only the PCM tag is fixed; ACM fills in channels, rate and bit depth that
    // fit the source.
    if (::acmFormatSuggest(nullptr, from, &to, sizeof to, ACM_FORMATSUGGESTF_WFORMATTAG) != 0) return -10200;
    HACMSTREAM stream = nullptr;
    if (int e = AcmResult(::acmStreamOpen(&stream, nullptr, from, &to, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME))) return e;
    if (!stream) return -10200;
    DWORD converted = 0;
    // Asks how many destination bytes size source bytes will need. The stream is closed on this
    // path, because from here on it is open.
    if (int e = AcmResult(::acmStreamSize(stream, size, &converted, ACM_STREAMSIZEF_SOURCE))) {
        ::acmStreamClose(stream, 0);
        return e;
    }
    std::vector<uint8_t> source(size_t(size) + 1024, 0), dest(size_t(converted) + 1024, 0);
    std::memcpy(source.data(), data, size);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = source.data();
    h.cbSrcLength = size;
    h.pbDst = dest.data();
    h.cbDstLength = converted;
    // A header must be prepared before converting and unprepared before the stream closes;
    // unprepare runs only when prepare succeeded.
    int e = AcmResult(::acmStreamPrepareHeader(stream, &h, 0));
    if (!e) {
        e = AcmResult(::acmStreamConvert(stream, &h, 0));
        ::acmStreamUnprepareHeader(stream, &h, 0);
    }
    ::acmStreamClose(stream, 0);
    if (e) return e;
    // Keeps only the bytes the converter reports as written, and never more than the size ACM
    // predicted.
    out->assign(dest.begin(), dest.begin() + std::min<DWORD>(h.cbDstLengthUsed, converted));
    *outFormat = PcmFormat{to.nChannels, to.nSamplesPerSec, to.nAvgBytesPerSec, to.nBlockAlign, to.wBitsPerSample};
    return 0;
}

}  // namespace platform
