// The .dat recording file: header bytes, finished and unfinished recordings,
// recordings without frames, short and hostile files, failed writes, the
// locks that keep a second recorder out, and file systems without locks.
#include "WaveFile.h"
#include "../failing_locks.h"

#include <filelock.h>

#include "../file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class WaveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "wavefile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Frame k of a test recording: channel c holds k + c / 10 (and one
    // value that is not a plain number).
    static std::array<float, 8> Frame(int k) {
        std::array<float, 8> f{};
        for (int c = 0; c < 8; ++c) f[size_t(c)] = float(k) + float(c) / 10.0f;
        if (k == 3) f[2] = -0.0f;
        return f;
    }
    fs::path dir;
};

// The header of a finished recording, byte for byte.
TEST_F(WaveFileTest, GoldenHeaderBytes) {
    const std::array<int, 6> ranges{9, 11, 12, 9, -1, 130};
    const _WAVE_FILE_HEADER h = wave::FinalWaveHeader(ranges, 10);
    // clang-format off
    const std::array<uint8_t, 120> golden{
        0xAA, 0x55, 0xAA, 0x55,   0x78, 0x00, 0x00, 0x00,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x09, 0x00, 0x00, 0x00,   0x0B, 0x00, 0x00, 0x00,   0x0C, 0x00, 0x00, 0x00,   0x09, 0x00, 0x00, 0x00,
        0xFF, 0xFF, 0xFF, 0xFF,   0x82, 0x00, 0x00, 0x00,   0x00, 0x00, 0x00, 0x00,   0x00, 0x00, 0x00, 0x00,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x0A, 0x00, 0x00, 0x00,   0x55, 0xAA, 0x55, 0xAA,
    };
    // clang-format on
    EXPECT_EQ(wave::PackWaveHeader(h), golden);
    EXPECT_TRUE(wave::IsFinishedWaveHeader(h));
    EXPECT_EQ(wave::UnpackWaveHeader(golden), h);

    // Every byte has its one field: reserved bytes and all slots survive a
    // round trip, and each field lands where the table puts it.
    _WAVE_FILE_HEADER odd;
    odd.mark = 0x01020304;
    odd.headerLength = 0xFFFFFFFF;
    for (size_t i = 0; i < odd.reserved1.size(); ++i) odd.reserved1[i] = uint8_t(0x10 + i);
    for (size_t i = 0; i < 8; ++i) odd.rangeCodes[i] = 0xA0B0C000u + uint32_t(i);
    for (size_t i = 0; i < odd.reserved2.size(); ++i) odd.reserved2[i] = uint8_t(0x80 + i);
    odd.frameCount = 0x7FFFFFFF;
    odd.endMark = 0x0BADF00D;
    const wave::WaveHeaderBytes b = wave::PackWaveHeader(odd);
    EXPECT_EQ(wave::UnpackWaveHeader(b), odd);
    EXPECT_EQ(b[0], 0x04);
    EXPECT_EQ(b[8], 0x10);
    EXPECT_EQ(b[39], 0x10 + 31);
    EXPECT_EQ(b[40], 0x00);
    EXPECT_EQ(b[43], 0xA0);
    EXPECT_EQ(b[68], 0x07);
    EXPECT_EQ(b[72], 0x80);
    EXPECT_EQ(b[111], 0x80 + 39);
    EXPECT_EQ(b[115], 0x7F);
    EXPECT_EQ(b[116], 0x0D);
    EXPECT_FALSE(wave::IsFinishedWaveHeader(odd));
}

// A finished recording of 10 ticks of 6 channels: 408 bytes, the header,
// the extremes and every frame as written; the reader gets them back.
TEST_F(WaveFileTest, FinishedRecordingReadsBack) {
    const std::string path = Path("rec.dat");
    const std::array<float, 6> placeholder{};
    wave::WaveFileWriter w;
    ASSERT_TRUE(w.Create(path, 6, placeholder, placeholder));
    for (int k = 0; k < 10; ++k) ASSERT_TRUE(w.AppendFrame(Frame(k)));
    const std::array<float, 6> max{1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f};
    const std::array<float, 6> min{-1.5f, -2.5f, -3.5f, -4.5f, -5.5f, -6.5f};
    const std::array<int, 6> ranges{9, 9, 11, 12, 9, 9};
    const auto r = w.Finish(wave::FinalWaveHeader(ranges, 10), max, min);
    EXPECT_TRUE(r.header && r.max && r.min && r.close);
    EXPECT_FALSE(w.IsOpen());

    const std::vector<uint8_t> bytes = Bytes(path);
    ASSERT_EQ(bytes.size(), 408u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 120,
                           wave::PackWaveHeader(wave::FinalWaveHeader(ranges, 10)).begin()));
    // Little-endian floats: 1.5f is 0x3FC00000.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 120, bytes.begin() + 124)), (std::vector<uint8_t>{0, 0, 0xC0, 0x3F}));

    wave::WaveFileReader rd;
    ASSERT_EQ(rd.Open(path, 6), wave::WaveFileReader::OpenResult::Ok);
    EXPECT_EQ(rd.FileSize(), 408u);
    EXPECT_EQ(rd.TotalFrames(), 10);
    EXPECT_EQ(rd.Header().frameCount, 10u);
    EXPECT_TRUE(wave::IsFinishedWaveHeader(rd.Header()));
    EXPECT_TRUE(std::equal(max.begin(), max.end(), rd.Max().begin()));
    EXPECT_TRUE(std::equal(min.begin(), min.end(), rd.Min().begin()));
    std::vector<float> out(64 * 6, 42.0f);
    ASSERT_EQ(rd.ReadFrames(0, 64, out), 10);
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(std::bit_cast<uint32_t>(out[size_t(k * 6 + c)]), std::bit_cast<uint32_t>(Frame(k)[size_t(c)]))
                << "frame " << k << " channel " << c;
    // Blocks from the middle and past the end.
    ASSERT_EQ(rd.ReadFrames(8, 5, out), 2);
    EXPECT_EQ(out[0], Frame(8)[0]);
    EXPECT_EQ(rd.ReadFrames(10, 1, out), 0);
    EXPECT_EQ(rd.ReadFrames(-1, 1, out), 0);
    // A buffer too small for the block: only what fits.
    std::vector<float> small(13);
    EXPECT_EQ(rd.ReadFrames(0, 10, small), 2);
    EXPECT_TRUE(rd.Close());
}

// A recording that never got its final header (the program ended): zero
// header, the extremes at their start values, and every frame readable.
// A new recording on an existing file empties it first.
TEST_F(WaveFileTest, UnfinishedRecordingKeepsItsFrames) {
    const std::string path = Path("unfinished.dat");
    WriteBytes(path, std::vector<uint8_t>(5000, 0xEE));
    const std::array<float, 8> max{7, 7, 7, 7, 7, 7, 7, 7}, min{-7, -7, -7, -7, -7, -7, -7, -7};
    {
        wave::WaveFileWriter w;
        ASSERT_TRUE(w.Create(path, 8, max, min));
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(w.AppendFrame(Frame(k)));
    }   // destroyed without Finish
    const std::vector<uint8_t> bytes = Bytes(path);
    ASSERT_EQ(bytes.size(), size_t(120 + 64 + 3 * 32));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 120, [](uint8_t b) { return b == 0; }));

    wave::WaveFileReader rd;
    ASSERT_EQ(rd.Open(path, 8), wave::WaveFileReader::OpenResult::Ok);
    EXPECT_FALSE(wave::IsFinishedWaveHeader(rd.Header()));
    EXPECT_EQ(rd.Header(), _WAVE_FILE_HEADER{});
    EXPECT_EQ(rd.TotalFrames(), 3);
    EXPECT_EQ(rd.Max()[7], 7.0f);
    EXPECT_EQ(rd.Min()[0], -7.0f);
    std::vector<float> out(3 * 8);
    ASSERT_EQ(rd.ReadFrames(0, 3, out), 3);
    EXPECT_EQ(out[2 * 8 + 5], Frame(2)[5]);
}

// Files too short to hold the header and the extremes are refused; header
// and extremes alone are a recording of no frames; a trailing part of a
// frame is no frame; a header that claims more frames than the file holds
// does not count.
TEST_F(WaveFileTest, ShortFilesAreRefused) {
    struct Case {
        int n;
        size_t size;
        wave::WaveFileReader::OpenResult result;
        int frames;
    };
    using R = wave::WaveFileReader::OpenResult;
    const Case cases[] = {
        {6, 0, R::TooShort, 0},        {6, 119, R::TooShort, 0},         {6, 120, R::TooShort, 0},
        {6, 167, R::TooShort, 0},      {6, 168, R::Ok, 0},               {6, 191, R::Ok, 0},
        {6, 192, R::Ok, 1},            {6, 192 + 23, R::Ok, 1},          {6, 192 + 24, R::Ok, 2},
        {8, 183, R::TooShort, 0},      {8, 184, R::Ok, 0},               {8, 216, R::Ok, 1},
        {0, 500, R::BadChannels, 0},   {9, 500, R::BadChannels, 0},
    };
    for (const Case& c : cases) {
        const std::string path = Path("short.dat");
        _WAVE_FILE_HEADER h = wave::FinalWaveHeader(std::array<int, 1>{9}, 1000000);
        std::vector<uint8_t> bytes(c.size, 0x11);
        const wave::WaveHeaderBytes hb = wave::PackWaveHeader(h);
        std::copy_n(hb.begin(), std::min(bytes.size(), hb.size()), bytes.begin());
        WriteBytes(path, bytes);
        wave::WaveFileReader rd;
        EXPECT_EQ(rd.Open(path, c.n), c.result) << "n " << c.n << " size " << c.size;
        EXPECT_EQ(rd.IsOpen(), c.result == R::Ok);
        EXPECT_EQ(rd.TotalFrames(), c.frames) << "n " << c.n << " size " << c.size;
    }
}

// A recording stopped before its first tick: header and extremes, no frame.
// It opens with its header and extremes, and reads no frame.
TEST_F(WaveFileTest, ARecordingWithoutFramesOpens) {
    const std::string path = Path("empty.dat");
    const std::array<float, 6> max{1, 2, 3, 4, 5, 6}, min{-1, -2, -3, -4, -5, -6};
    wave::WaveFileWriter w;
    ASSERT_TRUE(w.Create(path, 6, max, max));
    const auto r = w.Finish(wave::FinalWaveHeader(std::array<int, 6>{12, 9, 9, 9, 9, 9}, 3), max, min);
    EXPECT_TRUE(r.header && r.max && r.min && r.close);
    ASSERT_EQ(fs::file_size(path), 168u);
    wave::WaveFileReader rd;
    ASSERT_EQ(rd.Open(path, 6), wave::WaveFileReader::OpenResult::Ok);
    EXPECT_EQ(rd.TotalFrames(), 0);
    EXPECT_EQ(rd.Header().frameCount, 3u);
    EXPECT_EQ(rd.Header().rangeCodes[0], 12u);
    EXPECT_TRUE(std::equal(min.begin(), min.end(), rd.Min().begin()));
    std::vector<float> out(6, 42.0f);
    EXPECT_EQ(rd.ReadFrames(0, 1, out), 0);
    EXPECT_EQ(out[0], 42.0f);
}

// A recording holds its file for itself: a second writer, in this process
// or in another that asks for the lock, is refused before the file is
// touched, and so is a reader; a file being played back takes no writer but
// other readers.  Once closed, the file is free again.
TEST_F(WaveFileTest, LocksKeepASecondRecorderOut) {
    using R = wave::WaveFileReader::OpenResult;
    const std::string path = Path("shared.dat");
    const std::array<float, 6> z{};
    wave::WaveFileWriter first;
    ASSERT_TRUE(first.Create(path, 6, z, z));
    EXPECT_TRUE(first.HoldsLock());
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(first.AppendFrame(Frame(k)));
    const std::vector<uint8_t> recorded = Bytes(path);

    wave::WaveFileWriter second;
    int err = 0;
    EXPECT_FALSE(second.Create(path, 6, z, z, &err));
    EXPECT_EQ(err, EWOULDBLOCK);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(Bytes(path), recorded) << "the first recording is not emptied";
    wave::WaveFileReader player;
    EXPECT_EQ(player.Open(path, 6, &err), R::Locked);
    EXPECT_FALSE(player.IsOpen());

    // Another process that asks for the lock (flock(1), when installed).
    const bool flockTool = ::access("/usr/bin/flock", X_OK) == 0;
    auto otherProcessGets = [&](const char* mode) {
        const std::string cmd = std::string("/usr/bin/flock -n ") + mode + " -E 75 '" + path + "' true";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    if (flockTool) {
        EXPECT_FALSE(otherProcessGets("-s"));
        EXPECT_FALSE(otherProcessGets("-x"));
    }

    first.Finish(wave::FinalWaveHeader(std::array<int, 6>{9, 9, 9, 9, 9, 9}, 3), z, z);
    ASSERT_EQ(player.Open(path, 6), R::Ok);
    wave::WaveFileReader another;
    EXPECT_EQ(another.Open(path, 6), R::Ok) << "players share the file";
    const std::vector<uint8_t> finished = Bytes(path);
    EXPECT_FALSE(second.Create(path, 6, z, z, &err));
    EXPECT_EQ(err, EWOULDBLOCK);
    EXPECT_EQ(Bytes(path), finished) << "a played file is not replaced";
    if (flockTool) {
        EXPECT_TRUE(otherProcessGets("-s"));
        EXPECT_FALSE(otherProcessGets("-x"));
    }
    EXPECT_EQ(player.TotalFrames(), 3);

    player.Close();
    another.Close();
    ASSERT_TRUE(second.Create(path, 6, z, z));
    EXPECT_EQ(fs::file_size(path), 168u) << "created anew";
    second.Close();
    if (flockTool) {
        EXPECT_TRUE(otherProcessGets("-x"));
    }
}

// Where the file system gives no advisory locks, the lock call fails with
// another error than EWOULDBLOCK: the file is recorded and played back
// without a lock.  Only a lock held elsewhere refuses.
TEST_F(WaveFileTest, WithoutLocksRecordingsAreMadeAndPlayedBackUnlocked) {
    using R = wave::WaveFileReader::OpenResult;
    const std::array<float, 6> max{1, 2, 3, 4, 5, 6}, min{};
    for (int err : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        SCOPED_TRACE(std::strerror(err));
        const std::string path = Path("nolocks.dat");
        FailingLocks noLocks(err, {&platform::SetLockCall});
        wave::WaveFileWriter w;
        ASSERT_TRUE(w.Create(path, 6, max, min));
        EXPECT_FALSE(w.HoldsLock());
        for (int k = 0; k < 4; ++k) ASSERT_TRUE(w.AppendFrame(Frame(k)));
        const auto done = w.Finish(wave::FinalWaveHeader(std::array<int, 6>{9, 9, 9, 9, 9, 9}, 4), max, min);
        EXPECT_TRUE(done.header && done.max && done.min && done.close);

        wave::WaveFileReader rd;
        ASSERT_EQ(rd.Open(path, 6), R::Ok);
        EXPECT_FALSE(rd.HoldsLock());
        EXPECT_EQ(rd.TotalFrames(), 4);
        EXPECT_EQ(rd.Max()[5], 6.0f);
        std::array<float, 6> frame{};
        ASSERT_EQ(rd.ReadFrames(3, 1, frame), 1);
        EXPECT_EQ(frame[1], Frame(3)[1]);
    }

    // A lock held elsewhere still refuses, before the file is touched.
    const std::string path = Path("nolocks.dat");
    const std::vector<uint8_t> before = Bytes(path);
    {
        FailingLocks heldElsewhere(EWOULDBLOCK, {&platform::SetLockCall});
        wave::WaveFileWriter w;
        int err = 0;
        EXPECT_FALSE(w.Create(path, 6, max, min, &err));
        EXPECT_EQ(err, EWOULDBLOCK);
        EXPECT_EQ(Bytes(path), before);
        wave::WaveFileReader rd;
        EXPECT_EQ(rd.Open(path, 6), R::Locked);
        EXPECT_FALSE(rd.IsOpen());
    }
    // Locks again once the file system gives them.
    wave::WaveFileReader rd;
    ASSERT_EQ(rd.Open(path, 6), R::Ok);
    EXPECT_TRUE(rd.HoldsLock());
}

// What is not a regular file is refused without blocking (a FIFO would
// block a plain open), and so is a missing file.  A huge sparse file
// counts at most INT32_MAX frames and reads at its end.
TEST_F(WaveFileTest, HostilePathsAndSizes) {
    using R = wave::WaveFileReader::OpenResult;
    wave::WaveFileReader rd;
    int err = 0;
    EXPECT_EQ(rd.Open(Path("missing.dat"), 6, &err), R::CannotOpen);
    EXPECT_EQ(err, ENOENT);
    EXPECT_EQ(rd.Open(dir.string(), 6, &err), R::CannotOpen);
    EXPECT_EQ(err, EISDIR);
    const std::string fifo = Path("fifo.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(rd.Open(fifo, 6), R::CannotOpen);
    wave::WaveFileWriter w;
    const std::array<float, 6> z{};
    EXPECT_FALSE(w.Create(fifo, 6, z, z));
    EXPECT_FALSE(w.Create(dir.string(), 6, z, z));
    EXPECT_FALSE(w.Create(Path("no/such/dir.dat"), 6, z, z));
    EXPECT_FALSE(w.IsOpen());

    const std::string huge = Path("huge.dat");
    {
        const int fd = ::open(huge.c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        const bool grown = ::ftruncate(fd, off_t(1) << 40) == 0;
        ::close(fd);
        if (!grown) GTEST_SKIP() << "no sparse 1 TiB file here";
    }
    ASSERT_EQ(rd.Open(huge, 6), R::Ok);
    EXPECT_EQ(rd.TotalFrames(), INT32_MAX);
    std::vector<float> out(12, 1.0f);
    EXPECT_EQ(rd.ReadFrames(INT32_MAX - 1, 2, out), 1);
    EXPECT_EQ(out[0], 0.0f);
}

// A frame that cannot be written (the file may not grow) is cut off again
// and counted; the frames before it stay whole, and the final header and
// extremes still go in.
TEST_F(WaveFileTest, FailedAppendsLeaveWholeFrames) {
    const std::string path = Path("full.dat");
    const std::array<float, 6> z{};
    wave::WaveFileWriter w;
    ASSERT_TRUE(w.Create(path, 6, z, z));
    {
        FileSizeLimit limit(168 + 2 * 24 + 10);   // room for two frames and a part of a third
        EXPECT_TRUE(w.AppendFrame(Frame(0)));
        EXPECT_TRUE(w.AppendFrame(Frame(1)));
        EXPECT_FALSE(w.AppendFrame(Frame(2)));
        EXPECT_FALSE(w.AppendFrame(Frame(3)));
        EXPECT_EQ(fs::file_size(path), 168u + 2 * 24);
        const auto r = w.Finish(wave::FinalWaveHeader(std::array<int, 6>{9, 9, 9, 9, 9, 9}, 4), z, z);
        EXPECT_TRUE(r.header && r.max && r.min && r.close);
    }
    EXPECT_EQ(w.FramesWritten(), 2);
    EXPECT_EQ(w.FailedFrames(), 2);
    wave::WaveFileReader rd;
    ASSERT_EQ(rd.Open(path, 6), wave::WaveFileReader::OpenResult::Ok);
    EXPECT_EQ(rd.TotalFrames(), 2);
    EXPECT_EQ(rd.Header().frameCount, 4u);   // ticks, not frames

    // No room for the placeholders: the file is not taken as a recording.
    FileSizeLimit tiny(100);
    EXPECT_FALSE(w.Create(Path("tiny.dat"), 6, z, z));
    EXPECT_FALSE(w.IsOpen());
}

}  // namespace
