// The waveform recording file (.dat) of the KVL-P7199S waveform dialog, in
// plain C++ on POSIX file descriptors (no Qt).
//
// Layout, all numbers little-endian, float32 IEEE 754 single; n is the
// channel count of the dialog that wrote it (6 or 8; the file does not store
// it, the reader must know it):
//
//   offset      size  field
//   0           4     mark 0x55AA55AA
//   4           4     header length, 120
//   8           32    reserved, zero
//   40          32    range codes of channels 0..7 (u32; from n on zero)
//   72          40    reserved, zero
//   112         4     frame count: live ticks from start to stop of the
//                     recording (ticks whose read failed included)
//   116         4     end mark 0xAA55AA55
//   120         4n    history maxima of channels 0..n-1 (float32)
//   120 + 4n    4n    history minima
//   120 + 8n    4n    one frame per successful tick: the n values
//
// A recording first writes a zero header and the extremes as placeholders,
// then appends frames, and at its end writes the final header and extremes.
// An unfinished recording (the program ended first) keeps the zero header;
// its frames are still readable.  A recording of no frames (stopped before
// its first tick, or every read failed) is header and extremes alone.
//
// Sharing: a writer holds an exclusive lock on the file (flock, taken
// without waiting) from its creation to its close, a reader a shared one
// while the file is open.  A second writer, in this process or another,
// is refused before the file is touched, and so is a writer while the file
// is played back and a reader while it is recorded.  Programs that take no
// lock are not kept out.  Only a lock held elsewhere (EWOULDBLOCK) refuses:
// on a file system without advisory locks (the lock fails with ENOLCK,
// EOPNOTSUPP, EINVAL or another error) a file is recorded and played back
// without one.
//
// The header is packed and unpacked field by field, never copied as a
// struct.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The 120-byte header record, field by field as in the file.
struct _WAVE_FILE_HEADER {
    uint32_t mark = 0;
    uint32_t headerLength = 0;
    std::array<uint8_t, 32> reserved1{};
    std::array<uint32_t, 8> rangeCodes{};
    std::array<uint8_t, 40> reserved2{};
    uint32_t frameCount = 0;
    uint32_t endMark = 0;

    bool operator==(const _WAVE_FILE_HEADER&) const = default;
};

namespace wave {

inline constexpr uint32_t kWaveFileMark = 0x55AA55AAu;
inline constexpr uint32_t kWaveFileEndMark = 0xAA55AA55u;
inline constexpr int kWaveHeaderBytes = 120;
// Range-code slots of the header; also the most channels a file may have.
inline constexpr int kWaveFileSlots = 8;

using WaveHeaderBytes = std::array<uint8_t, kWaveHeaderBytes>;

WaveHeaderBytes PackWaveHeader(const _WAVE_FILE_HEADER& header);
_WAVE_FILE_HEADER UnpackWaveHeader(std::span<const uint8_t, kWaveHeaderBytes> bytes);

// The header a finished recording writes: marks, length 120, the range
// codes of channels 0..n-1 (the rest zero), the frame count; every reserved
// byte zero.
_WAVE_FILE_HEADER FinalWaveHeader(std::span<const int> rangeCodes, uint32_t frameCount);
// True when the marks and the length are those a finished recording writes.
bool IsFinishedWaveHeader(const _WAVE_FILE_HEADER& header);

// Offsets and sizes for n channels (1..8).
constexpr int64_t WaveExtremesOffset() { return kWaveHeaderBytes; }
constexpr int64_t WaveFramesOffset(int n) { return kWaveHeaderBytes + 8 * int64_t(n); }
constexpr int64_t WaveFrameBytes(int n) { return 4 * int64_t(n); }
// The smallest file a reader accepts: header and extremes (no frame).
constexpr int64_t WaveMinFileBytes(int n) { return WaveFramesOffset(n); }

// n float32 values, little-endian, and back.
std::vector<uint8_t> PackFloats(std::span<const float> values);
void UnpackFloats(std::span<const uint8_t> bytes, std::span<float> values);

// Writes one recording.  Frames go to the place after the last whole frame
// written; a frame that cannot be written whole is cut off again, so that
// the file never holds a torn frame and later frames stay in step.
class WaveFileWriter {
public:
    WaveFileWriter() = default;
    ~WaveFileWriter();   // closes an open file without a final header
    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    // Creates the file anew (an existing one is emptied) for n channels and
    // writes the placeholders: a zero header and the extremes given (n
    // values each).  False, and no file open, when the file cannot be
    // created, is locked by another writer or reader (EWOULDBLOCK; the file
    // is then left as it was) or the placeholders cannot be written;
    // errno-style code in *error when given.  Where the file system has no
    // locks, the file is recorded without one (HoldsLock false).
    bool Create(const std::string& path, int n, std::span<const float> max, std::span<const float> min,
                int* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }
    bool HoldsLock() const { return m_fd >= 0 && m_locked; }
    int Channels() const { return m_n; }

    // Appends one frame (the first n values).  False when it could not be
    // written (the file then ends after the last whole frame).
    bool AppendFrame(std::span<const float> values);
    int64_t FramesWritten() const { return m_frames; }
    int64_t FailedFrames() const { return m_failed; }

    // Ends the recording: the header at offset 0, then the maxima and the
    // minima after it, then closes the file.  Each step is tried even when
    // one before failed; the result tells which succeeded.  The writer is
    // closed afterwards whatever happened.
    struct FinishResult {
        bool header = false, max = false, min = false, close = false;
    };
    FinishResult Finish(const _WAVE_FILE_HEADER& header, std::span<const float> max, std::span<const float> min);

    // Closes without a final header (true when the close succeeded).
    bool Close();

private:
    int m_fd = -1;
    bool m_locked = false;
    int m_n = 0;
    int64_t m_frames = 0;
    int64_t m_failed = 0;
};

// Reads a recording for playback.
class WaveFileReader {
public:
    enum class OpenResult {
        Ok,
        CannotOpen,   // missing, unreadable, or not a regular file
        Locked,       // being recorded (a writer holds its lock)
        TooShort,     // shorter than the header and the extremes
        BadChannels,  // n outside 1..8
    };

    WaveFileReader() = default;
    ~WaveFileReader();
    WaveFileReader(const WaveFileReader&) = delete;
    WaveFileReader& operator=(const WaveFileReader&) = delete;

    // Opens the file for n channels and reads its header and extremes.  The
    // marks and length field are not required (an unfinished recording has
    // none).  On any result but Ok nothing stays open.  Where the file
    // system has no locks, the file is played back without one.
    OpenResult Open(const std::string& path, int n, int* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }
    bool HoldsLock() const { return m_fd >= 0 && m_locked; }
    // True when the close succeeded (also when nothing was open).
    bool Close();

    int Channels() const { return m_n; }
    const _WAVE_FILE_HEADER& Header() const { return m_header; }
    uint64_t FileSize() const { return m_size; }
    // Whole frames in the file (a trailing part of a frame is not one),
    // at most INT32_MAX.
    int TotalFrames() const { return m_totalFrames; }
    // The extremes stored after the header (n values each).
    std::span<const float> Max() const { return {m_max.data(), size_t(m_n)}; }
    std::span<const float> Min() const { return {m_min.data(), size_t(m_n)}; }

    // Reads up to `count` whole frames from frame `first` into out (n values
    // per frame; out must hold count * n).  Returns the frames read: fewer at
    // the end of the file, 0 outside it or on a read error.
    int ReadFrames(int first, int count, std::span<float> out) const;

private:
    int m_fd = -1;
    bool m_locked = false;
    int m_n = 0;
    uint64_t m_size = 0;
    int m_totalFrames = 0;
    _WAVE_FILE_HEADER m_header{};
    std::array<float, kWaveFileSlots> m_max{}, m_min{};
};

}  // namespace wave
