// sound_test.cpp -- the sound subsystem: the device settings' arithmetic,
// the WAV walk and the ADPCM decoders against sox, the Ogg refusals, the
// refill's loop handling, and whole scripts played through the sound thread
// into the headless device on the virtual clock, checked on what was heard.
// The test sounds are made here with sox and oggenc.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/sound.h"
#include "audio/sound_source.h"
#include "audio/sound_texts.h"
#include "platform/headless/headless.h"
#include "platform/time.h"
#include "resources/file_lookup.h"
#include "runtime/frame_state.h"
#include "runtime/settings.h"
#include "vm_test_util.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes through a stream iterator; a file that cannot be opened yields an
// empty vector rather than an error, so callers find out through their own size or parse checks.
std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A folder of sounds made with sox and oggenc, once per test program.
const fs::path& SoundFolder() {
    // The lambda runs once per process, on the first call, because it initialises a function-local
    // static; the process id in the folder name keeps two test programs running at once from
    // writing over each other's files.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("quvine_sound_test_" + std::to_string(::getpid()));
        fs::create_directories(d);
        // Each std::system call starts a fresh shell, so the change of folder has to prefix every
        // step instead of being run once.
        const std::string cd = "cd '" + d.string() + "' && ";
        // The order matters: the oggenc steps read tone2.wav and high.wav made just above,
        // chained.ogg is two complete Ogg streams joined end to end, and each ADPCM file is
        // encoded from a sox tone and then decoded back by sox into a 16-bit reference to compare
        // against.
        const char* steps[] = {
            // 440 Hz at half scale, mono and stereo, 2 s; a 1 kHz stereo tone for Ogg.
            "sox -n -r 44100 -c 1 -b 16 tone.wav synth 2 sine 440 vol 0.5",
            "sox -n -r 44100 -c 2 -b 16 tone2.wav synth 2 sine 440 vol 0.5",
            "sox -n -r 44100 -c 2 -b 16 high.wav synth 1 sine 1000 vol 0.5",
            "oggenc -Q -o music.ogg tone2.wav",
            "oggenc -Q -o high.ogg high.wav",
            "cat music.ogg high.ogg > chained.ogg",
            "sox tone.wav -e ima-adpcm ima.wav && sox ima.wav -e signed -b 16 ima_ref.wav",
            "sox tone2.wav -e ms-adpcm ms.wav && sox ms.wav -e signed -b 16 ms_ref.wav",
        };
        // A failing step only adds a non-fatal failure and the loop goes on, so the remaining
        // files are still made and the tests that need a missing file fail on their own checks.
        for (const char* s : steps)
            if (std::system((cd + s + " 2>/dev/null").c_str()) != 0) ADD_FAILURE() << "could not run: " << s;
        // A damaged Ogg file: the first page header and then noise.
        std::vector<uint8_t> bad = ReadFile(d / "music.ogg");
        // Keeps the first 200 bytes of a good stream and overwrites bytes 40 onward with i × 37
        // mod 256, for example byte 40 becomes 1480 mod 256 = 200, so the file opens like Ogg but
        // cannot decode.
        bad.resize(200);
        for (size_t i = 40; i < bad.size(); ++i) bad[i] = uint8_t(i * 37);
        // The temporary stream is flushed and closed at the end of this statement, before the
        // folder path is returned.
        std::ofstream(d / "bad.ogg", std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
        return d;
    }();
    return dir;
}

// The PCM payload of a WAV file (the "data" chunk).
std::vector<uint8_t> PcmOf(const std::vector<uint8_t>& wav) {
    // The slice starts at the parsed data offset and runs for the parsed data size, so the header
    // and any chunks before the data are dropped.
    audio::WavLayout w;
    EXPECT_EQ(audio::ParseWav(wav.data(), uint32_t(wav.size()), &w), 0);
    return {wav.begin() + w.dataOffset, wav.begin() + w.dataOffset + w.dataSize};
}

// ---- arithmetic --------------------------------------------------------------------------

TEST(SoundLevels, DeviceVolumePanAndFrequency) {
    // Each pair is a level and its device volume in hundredths of a decibel. The values fit 4000 ×
    // log10(level / 256), for example level 2 gives 4000 × −2.107 ≈ −8428, with 256 and above held
    // at 0 and 0 or below at −10000.
    struct { int32_t level, volume; } volumes[] = {{2, -8428}, {128, -1204}, {1, -9632}, {0, -10000}, {256, 0}, {300, 0}, {-5, -10000}};
    for (auto c : volumes) EXPECT_EQ(audio::DeviceVolume(c.level), c.volume) << c.level;
    // Pan 256 is the centre. Moving away from it attenuates the other side on the same curve as
    // the volume, so 128 and 384 give ∓1204, the ends 0 and 512 give ∓10000, and out-of-range
    // values fall back to the centre.
    struct { int32_t pan, device; } pans[] = {{0, -10000}, {128, -1204}, {256, 0}, {384, 1204}, {512, 10000}, {-1, 0}, {600, 0}};
    for (auto c : pans) EXPECT_EQ(audio::DevicePan(c.pan), c.device) << c.pan;
    // The cases fit rate × (f + 256) / 512 rounded: f 0 halves the rate, f 512 gives one and a
    // half times it, and out-of-range values keep the rate. For 22050 with 128 that is 22050 ×
    // 0.75 = 16537.5, stored as 16538.
    struct { uint32_t rate; int32_t f; uint32_t hz; } freqs[] = {
        {44100, 256, 44100}, {44100, 0, 22050}, {44100, 512, 66150}, {44100, -1, 44100}, {44100, 600, 44100}, {22050, 128, 16538}};
    for (auto c : freqs) EXPECT_EQ(audio::DeviceFrequency(c.rate, c.f), c.hz) << c.rate << " " << c.f;
}

// ---- WAV ----------------------------------------------------------------------------------

std::vector<uint8_t> Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits, uint32_t dataBytes,
                         uint32_t riffSizeDelta = 0, uint32_t dataSizeField = UINT32_MAX) {
    // Builds a little-endian WAV image of RIFF header, LIST, fmt and data chunks, laid out so
    // "WAVE" sits at byte 8, the fmt size at 28 and the fmt chunk at 24. The RIFF size counts the
    // 4-byte "WAVE", the 12-byte LIST chunk, the 24-byte fmt chunk and the 8-byte data header; a
    // riffSizeDelta overstates it, and a dataSizeField other than UINT32_MAX replaces the true
    // data length.
    std::vector<uint8_t> w;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { w.push_back(uint8_t(v)); w.push_back(uint8_t(v >> 8)); };
    auto tag4 = [&](const char* t) { w.insert(w.end(), t, t + 4); };
    tag4("RIFF"); u32(4 + 12 + 24 + 8 + dataBytes + riffSizeDelta); tag4("WAVE");
    // A chunk size of 3 needs one pad byte to reach an even boundary, so a walker that ignores
    // padding would misread every chunk after it.
    tag4("LIST"); u32(3); w.insert(w.end(), {'a', 'b', 'c', 0});  // an odd chunk and its pad byte
    // The byte-rate field is derived as rate × block alignment rather than taken as a parameter.
    tag4("fmt "); u32(16); u16(tag); u16(channels); u32(rate); u32(rate * align); u16(align); u16(bits);
    tag4("data"); u32(dataSizeField == UINT32_MAX ? dataBytes : dataSizeField);
    // The payload is filled with i mod 256 so that it is never all zeros.
    for (uint32_t i = 0; i < dataBytes; ++i) w.push_back(uint8_t(i));
    return w;
}

// Each case names an image, the expected return code and, for successful parses only, the data
// size that must be reported.
TEST(SoundWav, ChunkWalkAndRefusals) {
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int result;
        uint32_t dataSize;
    };
    std::vector<uint8_t> notRiff = Wav(1, 1, 8000, 1, 8, 10);
    notRiff[0] = 'X';
    std::vector<uint8_t> notWave = Wav(1, 1, 8000, 1, 8, 10);
    notWave[8] = 'X';
    // With no data bytes, dropping the last 8 bytes removes the data chunk header entirely,
    // leaving only RIFF, LIST and fmt.
    std::vector<uint8_t> noData = Wav(1, 1, 8000, 1, 8, 0);
    noData.resize(noData.size() - 8);
    std::vector<uint8_t> shortFmt = Wav(1, 1, 8000, 1, 8, 10);
    shortFmt[28] = 12;  // fmt size 12
    // "data size past the image is cut" claims 5000 bytes with only 10 present, and the parse
    // reports 10. "block smaller than a frame" gives 2 channels of 16 bits, which need 4 bytes, a
    // block of only 2.
    const Case cases[] = {
        {"plain", Wav(1, 2, 8000, 4, 16, 40), 0, 40},
        {"data size past the image is cut", Wav(1, 1, 8000, 1, 8, 10, 0, 5000), 0, 10},
        {"RIFF size past the image", Wav(1, 1, 8000, 1, 8, 10, 100000), 0, 10},
        {"not RIFF", notRiff, -10040, 0},
        {"not WAVE", notWave, -10050, 0},
        {"no data chunk", noData, -10080, 0},
        {"fmt chunk below 14 bytes", shortFmt, -10090, 0},
        {"no channels", Wav(1, 0, 8000, 1, 8, 10), -10090, 0},
        {"no rate", Wav(1, 1, 0, 1, 8, 10), -10090, 0},
        {"no block size", Wav(1, 1, 8000, 0, 8, 10), -10090, 0},
        {"block smaller than a frame", Wav(1, 2, 8000, 2, 16, 10), -10090, 0},
        {"truncated header", std::vector<uint8_t>{'R', 'I', 'F', 'F'}, -10040, 0},
    };
    for (const Case& c : cases) {
        audio::WavLayout w;
        EXPECT_EQ(audio::ParseWav(c.image.data(), uint32_t(c.image.size()), &w), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(w.dataSize, c.dataSize) << c.what;
        }
    }
    // 4044 bytes is a 44-byte header followed by 4000 bytes of 128, the midpoint of unsigned 8-bit
    // samples; at 8000 Hz mono that is 500 ms.
    const std::vector<uint8_t> silent = audio::SilentWav();
    audio::WavLayout w;
    ASSERT_EQ(silent.size(), 4044u);
    ASSERT_EQ(audio::ParseWav(silent.data(), uint32_t(silent.size()), &w), 0);
    EXPECT_EQ(w.rate, 8000u);
    EXPECT_EQ(w.bits, 8);
    EXPECT_EQ(w.dataSize, 4000u);
    EXPECT_TRUE(std::all_of(silent.begin() + 44, silent.end(), [](uint8_t b) { return b == 128; }));
}

// sox can pad the last ADPCM block, so the decoder may yield more samples than the reference; the
// output is cut to the reference length before the byte-for-byte comparison.
TEST(SoundWav, AdpcmDecodesAsSoxDoes) {
    for (const char* name : {"ima", "ms"}) {
        const std::vector<uint8_t> wav = ReadFile(SoundFolder() / (std::string(name) + ".wav"));
        const std::vector<uint8_t> ref = PcmOf(ReadFile(SoundFolder() / (std::string(name) + "_ref.wav")));
        audio::WavLayout w;
        ASSERT_EQ(audio::ParseWav(wav.data(), uint32_t(wav.size()), &w), 0) << name;
        std::vector<uint8_t> pcm;
        platform::PcmFormat f;
        ASSERT_EQ(audio::DecodeAdpcm(wav.data() + w.formatOffset, w.formatSize, wav.data() + w.dataOffset, w.dataSize, &pcm, &f), 0)
            << name;
        EXPECT_EQ(f.bits, 16);
        EXPECT_EQ(f.channels, w.channels);
        ASSERT_GE(pcm.size(), ref.size()) << name;
        pcm.resize(ref.size());
        EXPECT_TRUE(pcm == ref) << name << ": decoded samples differ from sox's";
    }
    // Another compressed format is refused, as is a block without room for its header.
    const std::vector<uint8_t> other = Wav(0x55, 1, 8000, 1, 8, 10);
    std::vector<uint8_t> pcm;
    platform::PcmFormat f;
    EXPECT_EQ(audio::DecodeAdpcm(other.data() + 24, 16, other.data(), 10, &pcm, &f), -10200);
    const std::vector<uint8_t> tiny = Wav(0x11, 2, 8000, 8, 4, 10);
    EXPECT_EQ(audio::DecodeAdpcm(tiny.data() + 24, 16, tiny.data(), 10, &pcm, &f), -10200);
}

// ---- Ogg and the refill, on a sound state without a device --------------------------------

class SoundSource : public ::testing::Test {
protected:
    void SetUp() override {
        shell::ResetEngine();
        runtime::g_settings.soundMode = 1;
    }
    void TearDown() override {
        audio::ReleaseSoundBuffers(&s);
        audio::FreeSoundImage(&s);
        shell::ResetEngine();
    }
    // The state takes the malloc'd copy of the image, and TearDown releases it through
    // FreeSoundImage. An ASSERT failure inside this helper returns only from Load, not from the
    // test that called it.
    void Load(const std::vector<uint8_t>& image, audio::SourceKind kind) {
        s.image = static_cast<uint8_t*>(std::malloc(image.size()));
        std::memcpy(s.image, image.data(), image.size());
        s.imageSize = uint32_t(image.size());
        s.sourceKind = kind;
        ASSERT_EQ(audio::OpenSoundDecoder(&s), 0);
    }
    audio::SoundState s;
};

// The two-second tone gives a length of about 2000 ms. The chained file, the sixth argument set to
// false, and the damaged or empty images each give their own negative code, and the message lookup
// takes the code without its sign.
TEST_F(SoundSource, OggRefusals) {
    int64_t length = 0;
    int channels = 0, rate = 0;
    const std::vector<uint8_t> good = ReadFile(SoundFolder() / "music.ogg");
    EXPECT_EQ(audio::ProbeOgg(good.data(), uint32_t(good.size()), &length, &channels, &rate), 0);
    EXPECT_NEAR(double(length), 2000, 5);
    EXPECT_EQ(channels, 2);
    const std::vector<uint8_t> chained = ReadFile(SoundFolder() / "chained.ogg");
    EXPECT_EQ(audio::ProbeOgg(chained.data(), uint32_t(chained.size()), &length, &channels, &rate), -1045);
    EXPECT_EQ(audio::ProbeOgg(good.data(), uint32_t(good.size()), &length, &channels, &rate, false), -1040);
    const std::vector<uint8_t> bad = ReadFile(SoundFolder() / "bad.ogg");
    EXPECT_EQ(audio::ProbeOgg(bad.data(), uint32_t(bad.size()), &length, &channels, &rate), -1030);
    EXPECT_EQ(audio::ProbeOgg(bad.data(), 0, &length, &channels, &rate), -1030);
    EXPECT_EQ(audio::SoundErrorMessage(1045), audio::kTextOggChained.sjis);
}

// An 8-bit ramp: byte i holds i / 8, so every byte tells where it came from.
std::vector<uint8_t> Ramp() {
    std::vector<uint8_t> w = Wav(1, 1, 8000, 1, 8, 0);
    for (uint32_t i = 0; i < 8000; ++i) w.push_back(uint8_t(i / 8 % 256));
    const uint32_t data = 8000, riff = uint32_t(w.size() - 8);
    std::memcpy(w.data() + 4, &riff, 4);
    std::memcpy(w.data() + w.size() - 8000 - 4, &data, 4);
    return w;
}

// The sound is 1000 ms and the buffer 8000 bytes, so each half is 4000 bytes. byteAt reads the
// work buffer from the start of the half just filled.
TEST_F(SoundSource, WavLoopPointsNegativeStartAndLastPass) {
    Load(Ramp(), audio::kSourceWav);
    EXPECT_EQ(s.length, 1000);
    EXPECT_EQ(s.loopEnd, 1000);
    EXPECT_EQ(s.bufferSize, 8000u);
    const uint32_t half = s.bufferSize / 2;
    auto byteAt = [&](uint32_t i) { return s.work[i]; };

    // Loop 100..600 ms: the second half wraps at byte 4800 back to byte 800.
    s.loopStart = 100;
    s.loopEnd = 600;
    ASSERT_EQ(audio::SeekSound(&s, 0), 0);
    ASSERT_EQ(audio::FillSoundHalf(&s), 0);
    EXPECT_EQ(byteAt(half - 1), (half - 1) / 8 % 256);
    ASSERT_EQ(audio::FillSoundHalf(&s), 0);
    EXPECT_EQ(byteAt(799), 4799 / 8 % 256);
    EXPECT_EQ(byteAt(800), 800 / 8);
    EXPECT_EQ(s.pendingLoopEnd, 600);
    EXPECT_EQ(s.pendingLoopStart, 100);

    // A negative start: 250 ms of silence (2000 bytes of 128), then the data from 0.
    s.loopEnd = 1000;
    s.carryCount = 0;
    // −250 ms is −250 × 8 = −2000 bytes, so the first 2000 bytes of the half are the silence value
    // 128 and ramp byte 0 lands at work[2000].
    ASSERT_EQ(audio::SeekSound(&s, -250), 0);
    EXPECT_EQ(s.decodedPosition, -2000);
    ASSERT_EQ(audio::FillSoundHalf(&s), 0);
    EXPECT_EQ(byteAt(1999), 128);
    EXPECT_EQ(byteAt(2000), 0);
    EXPECT_EQ(byteAt(2008), 1);

    // A start at the length or past it seeks to 10 ms before the end.
    s.carryCount = 0;
    // Any start at or past the 1000 ms length is moved to 990 ms, which is 990 × 8 = 7920 bytes.
    ASSERT_EQ(audio::SeekSound(&s, 5000), 0);
    EXPECT_EQ(s.decodedPosition, 990 * 8);

    // The last pass: after the loop end the rest of the half is silence.
    s.loopsLeft = 1;
    s.carryCount = 0;
    ASSERT_EQ(audio::SeekSound(&s, 900), 0);
    ASSERT_EQ(audio::FillSoundHalf(&s), 0);
    EXPECT_EQ(byteAt(799), 7999 / 8 % 256);
    EXPECT_EQ(byteAt(800), 128);
    EXPECT_EQ(byteAt(half - 1), 128);

    // A loop that gives nothing (loop end 0) fills silence instead of spinning.
    s.loopsLeft = 0;
    s.loopEnd = 0;
    s.carryCount = 0;
    ASSERT_EQ(audio::SeekSound(&s, 0), 0);
    ASSERT_EQ(audio::FillSoundHalf(&s), 0);
    EXPECT_EQ(byteAt(0), 128);
}

// The Ogg tone is decoded to 16-bit stereo at 44100 Hz, so 1100 ms is 194040 bytes.
// decodedPosition is set to that minus `remaining`.
TEST_F(SoundSource, OggLoopEndCloserThan32BytesCountsAsReached) {
    Load(ReadFile(SoundFolder() / "music.ogg"), audio::kSourceOgg);
    const uint32_t half = s.bufferSize / 2;
    for (int64_t remaining : {28, 40}) {
        ASSERT_EQ(audio::SeekSound(&s, 1000), 0);
        s.carryCount = 0;
        s.pendingLoopEnd = 0;
        // Put the loop end `remaining` bytes past the decoding point.
        s.loopEnd = 1100;
        // After the fill the position counts again from the loop start 0. With 40 bytes remaining,
        // 40 bytes are read before the wrap and half + carry − 40 after it; with 28 remaining, the
        // gap under 32 counts as already at the loop end and the whole half + carry comes after
        // the wrap.
        s.decodedPosition = int64_t(s.loopEnd) * s.bytesPerSecond / 1000 - remaining;
        s.loopStart = 0;
        ASSERT_EQ(audio::FillSoundHalf(&s), 0);
        EXPECT_EQ(s.pendingLoopEnd, 1100) << remaining;
        // Under 32 bytes nothing is read before the wrap; otherwise those bytes are.
        EXPECT_EQ(s.decodedPosition, int64_t(half) + s.carryCount - (remaining < 32 ? 0 : remaining)) << remaining;
    }
}

// An IMA ADPCM file loaded as WAV is held as 16-bit PCM marked as converted. Its first 4096 bytes
// must equal sox's decode, and its size may fall up to 2 bytes short of the reference.
TEST_F(SoundSource, AdpcmWavIsConvertedOnce) {
    Load(ReadFile(SoundFolder() / "ima.wav"), audio::kSourceWav);
    EXPECT_EQ(s.pcmOrigin, audio::kPcmConverted);
    EXPECT_EQ(s.format.bits, 16);
    EXPECT_NEAR(double(s.length), 2000, 30);
    const std::vector<uint8_t> ref = PcmOf(ReadFile(SoundFolder() / "ima_ref.wav"));
    ASSERT_GE(s.pcmSize, ref.size() - 2);
    EXPECT_EQ(std::memcmp(s.pcm, ref.data(), 4096), 0);
}

// ---- whole scripts through the sound thread and the headless device ----------------------

constexpr double kHalfScaleRms = 0.5 * 32768 / 1.41421356;

class SoundPlay : public vmtest::InterpreterTest {
protected:
    // The current folder moves to the sound folder so that file="tone" resolves to the files made
    // above. Marking the sound origin and reading the clock together puts Now() and the index of
    // the first output sample on the same zero.
    void SetUp() override {
        InterpreterTest::SetUp();
        oldCwd = fs::current_path();
        fs::current_path(SoundFolder());
        platform::headless::GetConfig().virtualClock = true;
        platform::headless::GetConfig().keepSound = true;
        runtime::g_settings.soundMode = 1;
        resources::g_lookup.config.soundOrder[0] = 1;
        resources::g_lookup.config.soundOrder[1] = 2;
        ASSERT_EQ(audio::OpenSoundDevice(nullptr), 0);
        ASSERT_EQ(audio::StartSound(), 0);
        platform::headless::MarkSoundOrigin();
        origin = platform::TimeGetTime();
    }
    // Milliseconds since sample 0 of what is heard.
    uint32_t Now() const { return platform::TimeGetTime() - origin; }
    uint32_t origin = 0;
    // The interpreter is torn down before the original folder is restored.
    void TearDown() override {
        InterpreterTest::TearDown();
        fs::current_path(oldCwd);
    }
    // Frames of 10 ms on the virtual clock.
    void Run(uint32_t ms) {
        // Each step runs one engine frame and then advances the virtual clock 10 ms. The loop
        // stops early once the engine asks to quit.
        for (uint32_t t = 0; t < ms && !base::QuitRequested(); t += 10) {
            Frame();
            platform::Sleep(10);
        }
    }
    static std::vector<int16_t> Heard() { return platform::headless::SoundOutput(); }
    // RMS of one channel over [from, to) ms of what was heard.
    static double Rms(const std::vector<int16_t>& out, uint32_t from, uint32_t to, int channel = 0) {
        // The output is interleaved stereo at 44100 Hz, so one ms is 44.1 frames and channel c of
        // frame i sits at 2i + c. For example, from = 200 gives frame 8820. The end is clamped to
        // the frames actually heard.
        const size_t a = size_t(from) * 441 / 10, b = std::min(size_t(to) * 441 / 10, out.size() / 2);
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += double(out[2 * i + size_t(channel)]) * out[2 * i + size_t(channel)];
        return b > a ? std::sqrt(sum / double(b - a)) : 0;
    }
    // The first ms at which a channel is louder than the threshold; -1 if never.
    static int Onset(const std::vector<int16_t>& out, int threshold = 2000, uint32_t from = 0) {
        // Only channel 0 is tested. The frame index goes back to ms as i × 10 / 441, so frame 4410
        // is 100 ms.
        for (size_t i = size_t(from) * 441 / 10; i < out.size() / 2; ++i)
            if (std::abs(out[2 * i]) > threshold) return int(i * 10 / 441);
        return -1;
    }
    // Rising zero crossings per second over [from, to) ms.
    static double Frequency(const std::vector<int16_t>& out, uint32_t from, uint32_t to) {
        int n = 0;
        const size_t a = size_t(from) * 441 / 10, b = std::min(size_t(to) * 441 / 10, out.size() / 2);
        // Counts rising crossings on channel 0 only. A 440 Hz tone over 250 ms gives about 110
        // crossings, which is 110 × 1000 / 250 = 440.
        for (size_t i = a + 1; i < b; ++i) n += out[2 * (i - 1)] < 0 && out[2 * i] >= 0;
        return n * 1000.0 / (to - from);
    }
    fs::path oldCwd;
};

// The timeline is: play at 100 ms, volume 128 at about 500 ms, a 500 ms fade-out from about 800
// ms, and queries at about 1500 ms. The measuring windows keep clear of each change by more than
// the onset slack.
TEST_F(SoundPlay, ToneOnsetLevelVolumeAndFadeOut) {
    ASSERT_TRUE(Start("global int $p\nglobal int $k\n@SYSTEM_START\nWAIT ms=100\n"
                      "SOUND name=\"a\" file=\"tone\" play=1\n"
                      "WAIT ms=400\nSOUND name=\"a\" volume=128\n"
                      "WAIT ms=300\nSOUND name=\"a\" play=0 fade=500\n"
                      "WAIT ms=700\nSOUND_INFO name=\"a\" playing to=$p\nSOUND_INFO name=\"a\" kind to=$k\n"
                      "WAIT frames=100000\n"));
    Run(1600);
    ASSERT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const std::vector<int16_t> out = Heard();
    // Within the sound thread's wake periods of the command.
    EXPECT_GE(Onset(out), 100);
    EXPECT_LE(Onset(out), 165);
    EXPECT_NEAR(Rms(out, 50, 90), 0, 1);
    EXPECT_NEAR(Rms(out, 200, 450), kHalfScaleRms, kHalfScaleRms * 0.03);
    EXPECT_NEAR(Frequency(out, 200, 450), 440, 10);
    // Volume 128 is -12.04 dB: a quarter of the amplitude.
    EXPECT_NEAR(Rms(out, 560, 780), kHalfScaleRms / 4, kHalfScaleRms * 0.02);
    // The fade over 500 ms: lower half-way, silent after it.
    EXPECT_LT(Rms(out, 1050, 1100), Rms(out, 820, 850));
    EXPECT_LT(Rms(out, 1380, 1600), 2);
    EXPECT_EQ(Int("p"), 0);
    EXPECT_EQ(Int("k"), audio::kSourceWav);
}

// The music fades in over 1000 ms, so the RMS rises across the early, middle and late windows. Pan
// 0 is full left, so only channel 0 carries the tone.
TEST_F(SoundPlay, FadeInFromSilencePanAndOggFrequency) {
    ASSERT_TRUE(Start("@SYSTEM_START\n"
                      "SOUND name=\"m\" file=\"music\" play=1 fade=1000 volume=256 pan=0\n"
                      "WAIT frames=100000\n"));
    Run(1500);
    ASSERT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const std::vector<int16_t> out = Heard();
    const double early = Rms(out, 50, 150), middle = Rms(out, 450, 550), late = Rms(out, 1100, 1400);
    EXPECT_LT(early, middle);
    EXPECT_LT(middle, late);
    EXPECT_NEAR(late, kHalfScaleRms, kHalfScaleRms * 0.05);
    EXPECT_NEAR(Frequency(out, 1100, 1400), 440, 10);
    EXPECT_LT(Rms(out, 1100, 1400, 1), 2) << "pan 0 leaves the right channel silent";
}

// "one" plays the two-second tone once after 300 ms of silence, so it is silent from about 2300
// ms. "loop" plays at volume 0 and wraps at 500 ms, so it is inaudible but still reported as
// playing.
TEST_F(SoundPlay, NegativeStartAndPlayCounts) {
    // -300 ms: silence first. count=1 ends after one pass; count=0 goes on.
    ASSERT_TRUE(Start("global int $p1\nglobal int $p0\n@SYSTEM_START\n"
                      "SOUND name=\"one\" file=\"tone\" start=-300 count=1 play=1\n"
                      "SOUND name=\"loop\" file=\"tone\" count=0 volume=0\nSOUND name=\"loop\" loop_end=500 play=1\n"
                      "WAIT ms=3000\nSOUND_INFO name=\"one\" playing to=$p1\nSOUND_INFO name=\"loop\" playing to=$p0\n"
                      "WAIT frames=100000\n"));
    Run(3200);
    ASSERT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const std::vector<int16_t> out = Heard();
    EXPECT_GE(Onset(out), 300);
    EXPECT_LE(Onset(out), 365);
    EXPECT_LT(Rms(out, 2500, 3000), 2) << "the single pass has ended";
    EXPECT_EQ(Int("p1"), 0);
    EXPECT_EQ(Int("p0"), 1);
}

// The folder is disabled at about 300 ms and enabled again at about 600 ms. Each window skips the
// first tens of ms after a change so the sound thread's wake period does not blur the result.
TEST_F(SoundPlay, DisabledFolderSilencesItsSounds) {
    ASSERT_TRUE(Start("@SYSTEM_START\n"
                      "SOUND name=\"bgm/\"\nSOUND name=\"bgm/a\" file=\"tone\" play=1\n"
                      "WAIT ms=300\nSOUND name=\"bgm/\" enabled=0\n"
                      "WAIT ms=300\nSOUND name=\"bgm/\" enabled=1\n"
                      "WAIT frames=100000\n"));
    Run(900);
    ASSERT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const std::vector<int16_t> out = Heard();
    EXPECT_GT(Rms(out, 100, 280), kHalfScaleRms * 0.9);
    EXPECT_LT(Rms(out, 420, 640), 2);
    EXPECT_GT(Rms(out, 750, 880), kHalfScaleRms * 0.9);
}

// With background running off, making the window inactive pauses every sound. Sound b also carries
// a pause set by the script and a frequency of 512 set while paused; both must survive the resume
// of the tree.
TEST_F(SoundPlay, BackgroundPauseResumeKeepsScriptPauseAndFrequency) {
    platform::RegisterWindowClass({"QVTEST", platform::DefaultWindowProc, 0, false});
    platform::WindowHandle w = platform::MakeWindow({"QVTEST", "t", 0, 0, 0, 0, 10, 10, nullptr});
    ASSERT_NE(w, nullptr);
    platform::headless::SetWindowActive(w, true);
    {
        // The engine lock guards state that the sound thread also reads while it runs.
        std::lock_guard g(base::EngineLock());
        runtime::g_clocks.backgroundRun = 0;
        audio::g_sound.window = w;
    }
    ASSERT_TRUE(Start("@SYSTEM_START\n"
                      "SOUND name=\"a\" file=\"tone\" play=1\nSOUND name=\"b\" file=\"tone2\" play=1 pause=1\n"
                      "SOUND name=\"b\" frequency=512\n"
                      "WAIT ms=1000\nSOUND name=\"a\" play=0\nSOUND name=\"b\" pause=0\n"
                      "WAIT frames=100000\n"));
    Run(300);
    const uint32_t off = Now();
    platform::headless::SetWindowActive(w, false);
    Run(300);
    const uint32_t on = Now();
    platform::headless::SetWindowActive(w, true);
    Run(200);
    ASSERT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const std::vector<int16_t> out = Heard();
    EXPECT_GT(Rms(out, 100, 280), kHalfScaleRms * 0.9);
    EXPECT_LT(Rms(out, off + 25, on), 2) << "inactive window: every sound stops";
    EXPECT_NEAR(Rms(out, on + 50, on + 150), kHalfScaleRms, kHalfScaleRms * 0.05)
        << "active again: only the tree's pause ends";
    {
        std::lock_guard g(base::EngineLock());
        const audio::SoundState* b =
            audio::StateOf(runtime::FindNode(runtime::g_objectTrees[runtime::kSoundTree].root, "S0/b", false));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->paused, 1) << "the script's pause outlives the resume of the tree";
        EXPECT_NE(b->pauseTime, 0u);
        EXPECT_EQ(b->frequency, 512) << "stored while paused";
    }
    // Resumed by the script, it plays at one and a half times the rate.
    Run(500);
    // Frequency 512 plays at (512 + 256) / 512 = 1.5 times the rate, so 440 Hz becomes 660 Hz.
    EXPECT_NEAR(Frequency(Heard(), 1150, 1400), 660, 15);
}

// Giving a new file to a playing object switches it from the 440 Hz WAV to the 1000 Hz Ogg. The
// length query reports the new 1 s file, and asking about a name never created yields kind 0
// without an error.
TEST_F(SoundPlay, FileOnAPlayingObjectInfoOfUnusedNameAndFolderDelete) {
    ASSERT_TRUE(Start("global int $len\nglobal str $f\nglobal int $n\n@SYSTEM_START\n"
                      "SOUND name=\"se/\"\nSOUND name=\"se/x\" file=\"tone\" play=1\nWAIT ms=200\n"
                      "SOUND name=\"se/x\" file=\"high\" play=1\nSOUND_INFO name=\"se/x\" file to=$f\n"
                      "SOUND_INFO name=\"se/x\" length to=$len\nSOUND_INFO name=\"never\" kind to=$n\n"
                      "WAIT ms=300\nSOUND_DELETE name=\"se/\"\n"
                      "WAIT frames=100000\n"));
    Run(900);
    ASSERT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Str("f"), "high.ogg");
    EXPECT_NEAR(double(Int("len")), 1000, 5);
    EXPECT_EQ(Int("n"), 0);
    const std::vector<int16_t> out = Heard();
    EXPECT_NEAR(Frequency(out, 50, 190), 440, 15);
    EXPECT_NEAR(Frequency(out, 380, 560), 1000, 15);
    EXPECT_LT(Rms(out, 720, 800), 2) << "deleting the folder stopped its sound";
    std::lock_guard g(base::EngineLock());
    // Deleting the folder removes its node and stops its child's sound, while the tree's root "S0"
    // remains.
    EXPECT_EQ(runtime::FindNode(runtime::g_objectTrees[runtime::kSoundTree].root, "S0/se", true), nullptr);
    EXPECT_NE(runtime::FindNode(runtime::g_objectTrees[runtime::kSoundTree].root, "S0", true), nullptr);
}

// The keep-alive object plays the 4000-byte silent WAV, 500 ms long, at volume 2 in a loop. By
// 2400 ms it has finished more than three passes while the heard output stayed at exactly 0.
TEST_F(SoundPlay, KeepAliveLoopsSilenceAndFolderTakesNoFile) {
    ASSERT_TRUE(Start("@SYSTEM_START\nWAIT ms=2500\nSOUND name=\"f/\" file=\"tone\"\nWAIT frames=100000\n"));
    Run(2400);
    {
        std::lock_guard g(base::EngineLock());
        const audio::SoundState* k = audio::StateOf(audio::g_sound.keepAlive);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->state.load(), audio::kSoundPlaying);
        EXPECT_EQ(k->volume, 2);
        EXPECT_EQ(k->length, 500);
        EXPECT_GT(k->passesDone, 3) << "the 4000 silent bytes loop on";
    }
    EXPECT_EQ(Rms(Heard(), 0, 2400), 0);
    // The script gives a file to a folder only at 2500 ms, so the error appears after these
    // further 200 ms and not before.
    Run(200);
    EXPECT_TRUE(Reported(runtime::kErrFolderTakesNoFile, "SOUND"));
}

// A damaged Ogg file ends the engine: the quit flag is raised, the fatal code is kept, and a
// dialog shows the matching sound error text.
TEST_F(SoundPlay, DamagedFileIsAFatalSoundError) {
    ASSERT_TRUE(Start("@SYSTEM_START\nSOUND name=\"a\" file=\"bad.ogg\" play=1\nWAIT frames=100000\n"));
    Run(200);
    EXPECT_TRUE(base::QuitRequested());
    EXPECT_EQ(audio::g_sound.fatalError, 1030);
    const auto& dialogs = platform::headless::Dialogs();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back().caption, "DEBUG Message");
    EXPECT_EQ(dialogs.back().text, audio::SoundErrorMessage(1030));
}

// Posting three ring-fulls of requests makes the poster wait for room several times. Odd i posts a
// no-op and even i sets the volume to i mod 257, so the final volume comes from the last even i.
// Equal read and write indexes show the ring fully drained.
TEST_F(SoundPlay, FullRingWaitsForRoomAndEveryRequestCompletes) {
    runtime::ObjectNode* n = audio::CreateSoundObject("load", false);
    ASSERT_NE(n, nullptr);
    int last = -1;
    for (int i = 0; i < 3 * audio::kRingSize; ++i) {
        last = audio::PostSoundRequest(n, i % 2 ? audio::kReqNop : audio::kReqSetVolume, i % 257);
        ASSERT_GE(last, 0) << i;
    }
    EXPECT_TRUE(audio::WaitSoundRequest(last));
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    std::lock_guard g(base::EngineLock());
    EXPECT_EQ(audio::g_sound.ring->read, audio::g_sound.ring->write);
    EXPECT_EQ(audio::StateOf(n)->volume, (3 * audio::kRingSize - 2) % 257);
}

// The virtual clock moves only through the test's own sleeps, so 150 ms of real time with the
// sound thread running leaves it unchanged.
TEST_F(SoundPlay, SoundThreadDoesNotMoveTheVirtualClock) {
    const uint32_t before = platform::TimeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(platform::TimeGetTime(), before);
}

// The sound thread's sleep between ticks ends when a request is posted, so
// a command that waits for its request does not wait out an idle tick. A
// wake asked for while the worker is awake ends its next sleep.
TEST(SoundThreadSleep, AWakeEndsTheRealClockSleep) {
    platform::headless::Reset();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // A wake that comes before any sleep is kept and ends the next sleep at once. Without that,
    // this call would block for 60 s.
    platform::WorkerWake();
    platform::WorkerSleep(60000);  // ended by the wake that came before it
    std::atomic<bool> done{false};
    std::thread worker([&] {
        platform::WorkerSleep(60000);
        done = true;
    });
    // Keeps waking until the worker reports that it is done, because a wake sent before the worker
    // reaches its sleep still ends that sleep. The 30 s limit keeps a broken wake from hanging the
    // test.
    while (!done && Clock::now() - start < std::chrono::seconds(30)) {
        platform::WorkerWake();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << "the sleeps ran to their end";
}

TEST(SoundTexts, ShiftJisMatchesTheOriginals) {
    for (const audio::SoundText* t : audio::kAllSoundTexts) {
        std::string utf8 = t->utf8;
        // Each text's UTF-8 is piped through the iconv tool into code page 932 and compared with
        // the Shift-JIS bytes stored beside it.
        const std::string cmd = "printf '%s' '" + utf8 + "' | iconv -f UTF-8 -t CP932";
        std::FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string got;
        char buf[512];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
        ::pclose(p);
        EXPECT_EQ(got, t->sjis) << t->utf8;
    }
}

}  // namespace
