// bench_sound.cpp -- the sound thread's decoding work for 16 Ogg Vorbis
// streams playing at once, beside bare libvorbisfile decoding the same
// audio with its decoders kept open. Each stream needs two refills of half a
// second per second of playing, so the time of one round (16 refills) x 2
// is the share of one core; the counter `core_pct` reports it. The engine
// opens, seeks and closes a decoder for every refill; `Reopen` measures that
// alone. The music is made with sox and oggenc when the benchmark starts.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "audio/sound.h"
#include "audio/sound_source.h"
#include "runtime/settings.h"
#include "shell/engine_reset.h"

namespace {

constexpr int kStreams = 16;

const std::vector<uint8_t>& Music() {
    static const std::vector<uint8_t> bytes = [] {
        const auto dir = std::filesystem::temp_directory_path() / "quvine_bench_sound";
        std::filesystem::create_directories(dir);
        const std::string cmd = "cd '" + dir.string() +
                                "' && sox -n -r 44100 -c 2 -b 16 m.wav synth 10 sine 220-880 sine 330 2>/dev/null && "
                                "oggenc -Q -q 5 -o m.ogg m.wav";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "bench_sound: sox or oggenc failed\n");
        std::ifstream in(dir / "m.ogg", std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}};
    }();
    return bytes;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The share of one core: processor seconds per round x 2 rounds per second,
// in percent (processor time of this thread, so other load does not count).
struct CoreShare {
    benchmark::State& state;
    double start = ThreadCpuSeconds();
    ~CoreShare() {
        const double perRound = (ThreadCpuSeconds() - start) / double(std::max<int64_t>(state.iterations(), 1));
        state.counters["core_pct"] = perRound * 2 * 100;
    }
};

void EngineRefills(benchmark::State& state) {
    shell::ResetEngine();
    runtime::g_settings.soundMode = 1;
    std::vector<audio::SoundState> streams(kStreams);
    for (audio::SoundState& s : streams) {
        s.image = static_cast<uint8_t*>(std::malloc(Music().size()));
        std::memcpy(s.image, Music().data(), Music().size());
        s.imageSize = uint32_t(Music().size());
        s.sourceKind = audio::kSourceOgg;
        if (audio::OpenSoundDecoder(&s) != 0 || audio::SeekSound(&s, 0) != 0) state.SkipWithError("open failed");
    }
    {
        CoreShare share{state};
        for (auto _ : state)
            for (audio::SoundState& s : streams)
                if (audio::FillSoundHalf(&s) != 0) state.SkipWithError("refill failed");
    }
    for (audio::SoundState& s : streams) {
        audio::ReleaseSoundBuffers(&s);
        audio::FreeSoundImage(&s);
    }
}

struct Reader {
    const uint8_t* data;
    long size, pos;
};
size_t Read(void* out, size_t a, size_t b, void* src) {
    auto* r = static_cast<Reader*>(src);
    const size_t n = std::min<size_t>(a * b, size_t(r->size - r->pos));
    std::memcpy(out, r->data + r->pos, n);
    r->pos += long(n);
    return n;
}
int Seek(void* src, ogg_int64_t off, int whence) {
    auto* r = static_cast<Reader*>(src);
    r->pos = long(whence == SEEK_SET ? off : whence == SEEK_CUR ? r->pos + off : r->size + off);
    return 0;
}
long Tell(void* src) { return static_cast<Reader*>(src)->pos; }
const ov_callbacks kCallbacks = {Read, Seek, nullptr, Tell};

// The yardstick: the same half seconds from decoders that stay open.
void BareVorbisfile(benchmark::State& state) {
    std::vector<Reader> readers(kStreams, Reader{Music().data(), long(Music().size()), 0});
    std::vector<OggVorbis_File> files(kStreams);
    for (int i = 0; i < kStreams; ++i) ov_open_callbacks(&readers[size_t(i)], &files[size_t(i)], nullptr, 0, kCallbacks);
    std::vector<char> half(44100 * 4 / 2 + 4096);
    CoreShare share{state};
    for (auto _ : state) {
        for (OggVorbis_File& f : files) {
            size_t filled = 0;
            while (filled < 44100 * 2) {
                int stream = 0;
                const long n = ov_read(&f, half.data() + filled, 4096, 0, 2, 1, &stream);
                if (n <= 0) ov_pcm_seek(&f, 0);
                else filled += size_t(n);
            }
        }
    }
    for (OggVorbis_File& f : files) ov_clear(&f);
}

// What the engine adds per refill: opening on the image and seeking.
void Reopen(benchmark::State& state) {
    Reader r{Music().data(), long(Music().size()), 0};
    int64_t at = 0;
    CoreShare share{state};
    for (auto _ : state) {
        for (int i = 0; i < kStreams; ++i) {
            OggVorbis_File f;
            r.pos = 0;
            ov_open_callbacks(&r, &f, nullptr, 0, kCallbacks);
            ov_pcm_seek(&f, at);
            ov_clear(&f);
            at = (at + 22050) % (44100 * 9);
        }
    }
}

}  // namespace

BENCHMARK(BareVorbisfile)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineRefills)->Unit(benchmark::kMillisecond);
BENCHMARK(Reopen)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
