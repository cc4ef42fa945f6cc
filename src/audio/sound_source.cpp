// sound_source.cpp -- file images, the Ogg Vorbis and WAV decoders, seeking
// and the half-buffer refill. No decoder outlives a call: each Ogg refill
// opens libvorbisfile on the image, seeks to the saved sample position,
// decodes half a second (plus at most one 4096-byte chunk, carried to the
// next refill) and closes it, so a sound's state is plain numbers that
// survive pause, resume and release.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio/sound_source.h"
#include "resources/file_lookup.h"
#include "runtime/settings.h"

namespace audio {

namespace {

// The memory reader handed to libvorbisfile.
struct ImageReader {
    // The file image being read, its byte count, and the read cursor. The cursor can leave the
    // range 0 to size after a seek, and ReadImage then returns 0.
    const uint8_t* data;
    int64_t size;
    int64_t position;
    // When false, SeekImage fails every call, so libvorbisfile opens the stream as unseekable and
    // ProbeOggReader refuses it.
    bool seekable;
};

// Copies up to size*count bytes from the cursor and advances the cursor by that many. It returns
// the byte count, and 0 once the cursor is at or past the end or negative, which libvorbisfile
// reads as end of stream.
size_t ReadImage(void* out, size_t size, size_t count, void* source) {
    auto* r = static_cast<ImageReader*>(source);
    if (r->position < 0 || r->position >= r->size) return 0;
    const size_t n = std::min<size_t>(size * count, size_t(r->size - r->position));
    std::memcpy(out, r->data + r->position, n);
    r->position += int64_t(n);
    return n;
}

// Moves the cursor with no range check; ReadImage handles an out-of-range cursor. Returns 0 on
// success, and -1 for an unseekable reader or an unknown whence.
int SeekImage(void* source, ogg_int64_t offset, int whence) {
    auto* r = static_cast<ImageReader*>(source);
    if (!r->seekable) return -1;
    switch (whence) {
        case SEEK_SET: r->position = offset; break;
        case SEEK_CUR: r->position += offset; break;
        case SEEK_END: r->position = r->size + offset; break;
        default: return -1;
    }
    return 0;
}

// Does nothing, so ov_clear leaves the image alone; the image stays owned by SoundState until
// FreeSoundImage frees it.
int CloseImage(void*) { return 1; }
long TellImage(void* source) { return long(static_cast<ImageReader*>(source)->position); }

// The order is read, seek, close, tell, as ov_callbacks expects.
constexpr ov_callbacks kImageCallbacks = {ReadImage, SeekImage, CloseImage, TellImage};

// Resets the reader to the start of the image as seekable and opens vf on it. libvorbisfile keeps
// the reader pointer, so callers keep reader and vf together on their stack until ov_clear.
// Returns true when the open succeeded.
bool OpenOgg(SoundState* s, ImageReader* reader, OggVorbis_File* vf) {
    *reader = ImageReader{s->image, s->imageSize, 0, true};
    s->imageReadPosition = 0;
    return ov_open_callbacks(reader, vf, nullptr, 0, kImageCallbacks) == 0;
}

// Requires a seekable stream with exactly one logical bitstream and readable info. The outputs are
// written only on success: length in whole ms (2.5 s gives 2500; a non-positive total gives 0),
// channels and rate. vf is cleared on every path after a successful open.
int ProbeOggReader(ImageReader* reader, int64_t* lengthMs, int* channels, int* rate) {
    OggVorbis_File vf;
    if (ov_open_callbacks(reader, &vf, nullptr, 0, kImageCallbacks) != 0) return -1030;
    int e = 0;
    const vorbis_info* info = nullptr;
    if (ov_seekable(&vf) == 0) e = -1040;
    else if (ov_streams(&vf) != 1) e = -1045;
    else if (!(info = ov_info(&vf, -1))) e = -1050;
    if (!e) {
        const double total = ov_time_total(&vf, -1);
        *lengthMs = total > 0 ? int64_t(total * 1000) : 0;
        *channels = info->channels;
        *rate = int(info->rate);
    }
    ov_clear(&vf);
    return e;
}

// Probes the image, stores its length and a loop end capped at INT32_MAX, then builds buffers for
// the 16-bit interleaved PCM that FillSoundHalf's ov_read produces. For example, stereo at 44100
// Hz gives 176400 bytes per second and 4-byte frames. Length is already stored when the channel
// check fails.
int OpenOggDecoder(SoundState* s) {
    ImageReader reader{s->image, s->imageSize, 0, true};
    s->imageReadPosition = 0;
    int64_t length = 0;
    int channels = 0, rate = 0;
    if (int e = ProbeOggReader(&reader, &length, &channels, &rate)) return e;
    s->length = length;
    s->loopEnd = int32_t(std::min<int64_t>(length, INT32_MAX));
    s->pcmOrigin = kPcmFromOgg;
    if (channels < 1 || channels > 2 || rate <= 0) return -1120;
    return CreateSoundBufferFor(s, uint16_t(channels), uint32_t(rate), uint32_t(channels * rate * 2),
                                uint16_t(channels * 2), 16);
}

// Tag 1 (plain PCM) is played straight from the image. Other tags go through
// platform::ConvertToPcm first; a result of 1 from it hands the data to DecodeAdpcm instead.
int OpenWavDecoder(SoundState* s) {
    WavLayout w;
    if (int e = ParseWav(s->image, s->imageSize, &w)) return e;
    platform::PcmFormat f{w.channels, w.rate, w.averageBytesPerSecond, w.blockAlign, w.bits};
    if (w.tag == 1) {
        s->pcm = s->image + w.dataOffset;
        // Trims to whole frames: 1001 data bytes with 4-byte frames give 1000.
        s->pcmSize = w.dataSize / w.blockAlign * w.blockAlign;
        s->pcmOrigin = kPcmInPlace;
    } else {
        // Converted once, here; the PCM replaces the file image.
        std::vector<uint8_t> pcm;
        const uint8_t* block = s->image + w.formatOffset;
        int e = platform::ConvertToPcm(block, w.formatSize, s->image + w.dataOffset, w.dataSize, &pcm, &f);
        if (e == 1) e = DecodeAdpcm(block, w.formatSize, s->image + w.dataOffset, w.dataSize, &pcm, &f);
        if (e) return e;
        if (f.blockAlign == 0 || f.rate == 0) return -10200;
        // The converted PCM gets its own block with 1024 spare bytes. The old image is freed here,
        // so pcm and image both point to the new block and FreeSoundImage frees it once.
        auto* converted = static_cast<uint8_t*>(std::malloc(pcm.size() + 1024));
        if (!converted) return -10220;
        std::memcpy(converted, pcm.data(), pcm.size());
        std::free(s->image);
        s->image = converted;
        s->imageSize = uint32_t(pcm.size());
        s->pcm = converted;
        s->pcmSize = uint32_t(pcm.size()) / f.blockAlign * f.blockAlign;
        s->pcmOrigin = kPcmConverted;
    }
    // Length in ms is pcmSize/(blockAlign*rate)*1000, truncated. The silent WAV gives
    // 4000/(1*8000)*1000 = 500.
    s->length = int64_t(double(s->pcmSize) / (double(f.blockAlign) * f.rate) * 1000);
    s->loopEnd = int32_t(std::min<int64_t>(s->length, INT32_MAX));
    return CreateSoundBufferFor(s, f.channels, f.rate, f.averageBytesPerSecond, f.blockAlign, f.bits);
}

// The steps every seek shares: clamp to the length, turn a negative time
// into pending silence, set the decoded position. Returns the time the
// decoder seeks to (never negative).
int64_t SeekCommon(SoundState* s, int64_t t) {
    // A time at or past the end is pulled 10 ms before it. With a length of 0, any such t becomes
    // -10, so 10 ms of silence is queued.
    if (t >= s->length) t = s->length - 10;
    const int64_t align = std::max<int64_t>(s->format.blockAlign, 1);
    // A negative time becomes that much silence, rounded down to whole frames and added to any
    // already pending. For example, -250 ms at 176400 bytes per second adds 44100 bytes.
    if (t < 0) {
        s->pendingSilence += (-t) * s->bytesPerSecond / 1000;
        s->pendingSilence -= s->pendingSilence % align;
    }
    // For a negative t this is negative. FillSoundHalf counts the silence into its running sum, so
    // the decoding position reaches 0 just as the silence runs out.
    s->decodedPosition = t * s->bytesPerSecond / 1000;
    return std::max<int64_t>(t, 0);
}

// Byte offset of t, rounded down to a frame. An offset past the data lands on the last whole
// frame, or on 0 when the data is shorter than one frame.
void SeekWav(SoundState* s, int64_t t) {
    const int64_t align = std::max<int64_t>(s->format.blockAlign, 1);
    int64_t offset = t * s->bytesPerSecond / 1000;
    offset -= offset % align;
    s->decoderPosition = offset < int64_t(s->pcmSize) ? offset : std::max<int64_t>(int64_t(s->pcmSize) - align, 0);
}

}  // namespace

// With seekable false, ProbeOggReader returns its unseekable error.
int ProbeOgg(const uint8_t* image, uint32_t size, int64_t* lengthMs, int* channels, int* rate, bool seekable) {
    ImageReader reader{image, size, 0, seekable};
    return ProbeOggReader(&reader, lengthMs, channels, rate);
}

// Rates above 384000 and frames above 64 bytes are refused, which keeps rate*blockAlign inside 32
// bits. Work and carry must be null on entry, so ReleaseSoundBuffers has to run before a second
// call. Without a device, the work and carry buffers are still made and 0 is returned with no
// device buffer.
int CreateSoundBufferFor(SoundState* s, uint16_t channels, uint32_t rate, uint32_t averageBytesPerSecond,
                         uint16_t blockAlign, uint16_t bits) {
    if (rate == 0 || blockAlign == 0 || rate > 384000 || blockAlign > 64) return -1120;
    // One second, made a whole number of frames in each half.
    uint32_t size = rate * blockAlign;
    // Rounds up to a multiple of two frames so each half holds whole frames. At 11025 Hz with
    // 1-byte frames, 11025 becomes 11026 and each half is 5513.
    size += (2u * blockAlign - size % (2u * blockAlign)) % (2u * blockAlign);
    s->bufferSize = size;
    s->format = platform::PcmFormat{channels, rate, averageBytesPerSecond, blockAlign, bits};
    s->bytesPerSecond = int64_t(rate) * blockAlign;
    if (s->carry) return -1060;
    s->carry = static_cast<uint8_t*>(std::calloc(kCarryBytes, 1));
    if (!s->carry) return -1070;
    if (s->work) return -1080;
    // The work buffer holds one half plus one chunk, because the last read of a refill can run
    // past the half.
    s->work = static_cast<uint8_t*>(std::calloc(size / 2 + kCarryBytes, 1));
    if (!s->work) return -1090;
    if (!g_sound.device) return 0;
    s->buffer = platform::CreateSoundBuffer(g_sound.device, s->format, size);
    return s->buffer ? 0 : -1120;
}

// Stops the device buffer only while a device exists, then frees everything but the image. This
// lets OpenSoundDecoder rebuild the buffers from the image that is kept.
void ReleaseSoundBuffers(SoundState* s) {
    if (s->buffer) {
        if (g_sound.device) platform::StopSoundBuffer(s->buffer);
        platform::ReleaseSoundBuffer(s->buffer);
        s->buffer = nullptr;
    }
    std::free(s->work);
    std::free(s->carry);
    s->work = s->carry = nullptr;
}

// pcm points into the image block, whether in place or converted, so both are cleared together.
void FreeSoundImage(SoundState* s) {
    std::free(s->image);
    s->image = nullptr;
    s->imageSize = 0;
    s->pcm = nullptr;
    s->pcmSize = 0;
}

// Refuses to load over an existing image. The silent WAV is copied into malloc memory, so
// FreeSoundImage's free applies to it as to file data. A found file's data is owned by s from here
// on.
int LoadSoundImage(SoundState* s, int64_t nodeOrder) {
    if (s->image) return -1010;
    if (nodeOrder == kSilentSoundOrder) {
        const std::vector<uint8_t> silent = SilentWav();
        s->image = static_cast<uint8_t*>(std::malloc(silent.size()));
        if (!s->image) return -1020;
        std::memcpy(s->image, silent.data(), silent.size());
        s->imageSize = uint32_t(silent.size());
    } else {
        resources::FileRequest request;
        if (resources::FindFile(&request, s->fileName, false) <= 0 || resources::LoadFoundFile(&request, s->fileName) != 0 ||
            !request.data)
            return -1020;
        s->image = request.data;
        s->imageSize = request.size;
    }
    return OpenSoundDecoder(s);
}

// In sound mode 0 this succeeds without probing, leaving length and buffers unset. Any kind other
// than Ogg takes the WAV path.
int OpenSoundDecoder(SoundState* s) {
    if (runtime::g_settings.soundMode == 0) return 0;
    if (!s->image) return -1020;
    if (s->sourceKind == kSourceOgg) return OpenOggDecoder(s);
    return OpenWavDecoder(s);
}

// For Ogg, saves the libvorbisfile sample position from ov_pcm_tell so the next FillSoundHalf can
// ov_pcm_seek to it. SeekCommon's changes stay in place even when ov_time_seek fails.
int SeekSound(SoundState* s, int64_t t) {
    if (s->sourceKind == kSourceOgg) {
        ImageReader reader;
        OggVorbis_File vf;
        if (!OpenOgg(s, &reader, &vf)) return -2010;
        const int64_t to = SeekCommon(s, t);
        int e = 0;
        if (ov_time_seek(&vf, double(to) / 1000.0) != 0) e = -2020;
        else s->decoderPosition = ov_pcm_tell(&vf);
        ov_clear(&vf);
        return e;
    }
    SeekWav(s, SeekCommon(s, t));
    return 0;
}

// Builds one half in the work buffer. It starts with the bytes carried from the last refill, then
// adds pending silence, then decoded chunks up to the loop end. At the loop end it either pads the
// half with silence or wraps to the loop start.
int FillSoundHalf(SoundState* s) {
    if (!s->work || !s->carry) return -1;
    const uint32_t half = s->bufferSize / 2;
    const int64_t align = std::max<int64_t>(s->format.blockAlign, 1);
    const bool ogg = s->sourceKind == kSourceOgg;
    ImageReader reader;
    OggVorbis_File vf;
    if (ogg) {
        if (!OpenOgg(s, &reader, &vf)) return -3010;
        if (ov_pcm_seek(&vf, s->decoderPosition) != 0) {
            ov_clear(&vf);
            return -3020;
        }
    }
    // The carry count is kept between 0 and kCarryBytes-1.
    uint32_t filled = uint32_t(std::clamp(s->carryCount, 0, int32_t(kCarryBytes - 1)));
    std::memcpy(s->work, s->carry, filled);
    int64_t sum = 0;
    // Cleared at each wrap. A pass from the loop start that produces nothing then ends the half in
    // silence instead of wrapping forever.
    bool producedSinceWrap = true;
    int e = 0;
    while (filled < half) {
        if (s->pendingSilence > 0) {
            const uint32_t n = uint32_t(std::min<int64_t>(s->pendingSilence, half - filled));
            std::memset(s->work + filled, s->format.bits == 8 ? 128 : 0, n);
            s->pendingSilence -= n;
            filled += n;
            sum += n;
            producedSinceWrap = true;
            continue;
        }
        // position is decodedPosition plus the bytes added since the last wrap. Near the loop end
        // the read shrinks to the whole frames left. With a loop end of 1000 ms at 176400 bytes
        // per second (176400 bytes), position 176000 and 4-byte frames, want is 400.
        const int64_t position = s->decodedPosition + sum;
        const int64_t loopEndBytes = int64_t(s->loopEnd) * s->bytesPerSecond / 1000;
        int64_t want = kCarryBytes;
        if (position + int64_t(kCarryBytes) >= loopEndBytes) {
            want = loopEndBytes - position;
            want -= want % align;
        }
        int64_t produced = 0;
        if (want > 0) {
            if (ogg) {
                // Closer than 32 bytes to the loop end counts as reached.
                if (want >= 32) {
                    int stream = 0;
                    // Asks for little-endian (0), 16-bit (2), signed (1) samples. r may be less
                    // than want, and 0 at end of stream leads to the loop-end branch.
                    const long r = ov_read(&vf, reinterpret_cast<char*>(s->work + filled), int(want), 0, 2, 1, &stream);
                    if (r < 0) {
                        // OV_HOLE and OV_EBADLINK get their own error numbers; other negative
                        // results are returned as they are.
                        e = r == OV_HOLE ? -90001 : r == OV_EBADLINK ? -90002 : int(r);
                        break;
                    }
                    produced = r;
                }
            } else if (s->decoderPosition < int64_t(s->pcmSize)) {
                // WAV data is copied straight from pcm at the decoder position, up to the data's
                // end.
                produced = std::min<int64_t>(want, int64_t(s->pcmSize) - s->decoderPosition);
                std::memcpy(s->work + filled, s->pcm + s->decoderPosition, size_t(produced));
                s->decoderPosition += produced;
            }
        }
        if (produced > 0) {
            filled += uint32_t(produced);
            sum += produced;
            producedSinceWrap = true;
            continue;
        }
        // The loop end is reached. The last pass, or a loop that gives
        // nothing at all, runs out in silence.
        if (s->loopsLeft == 1 || !producedSinceWrap) {
            std::memset(s->work + filled, s->format.bits == 8 ? 128 : 0, half - filled);
            filled = half;
            break;
        }
        s->loopsLeft = std::max(s->loopsLeft - 1, 0);
        // Records the bounds of the pass just finished before loopStart may be reset.
        s->pendingLoopEnd = s->loopEnd;
        s->pendingLoopStart = s->loopStart;
        if (s->loopStart >= s->loopEnd) s->loopStart = 0;
        // Moves decodedPosition to the loop start, so sum restarts at 0 to keep position equal to
        // decodedPosition plus sum.
        const int64_t to = SeekCommon(s, s->loopStart);
        if (ogg) {
            if (ov_time_seek(&vf, double(to) / 1000.0) != 0) {
                e = -2020;
                break;
            }
        } else {
            SeekWav(s, to);
        }
        sum = 0;
        producedSinceWrap = false;
    }
    if (!e) {
        // Commits the state only when no error occurred. Bytes past the half go to the carry for
        // the next refill: if filled is half+300, 300 bytes are carried.
        s->decodedPosition += sum;
        if (ogg) s->decoderPosition = ov_pcm_tell(&vf);
        s->carryCount = int32_t(std::min<uint32_t>(filled - std::min(filled, half), kCarryBytes - 1));
        std::memcpy(s->carry, s->work + half, size_t(s->carryCount));
    }
    // vf is closed before the device write, so no decoder outlives the call, even on error.
    if (ogg) ov_clear(&vf);
    if (e) return e;
    // The half goes to the device at writeOffset. With no device buffer the refill still succeeds.
    if (s->buffer && !platform::WriteSoundBuffer(s->buffer, s->writeOffset, s->work, half)) return -3030;
    return 0;
}

}  // namespace audio
