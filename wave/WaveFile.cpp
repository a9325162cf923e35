/*
 * Reads and writes the waveform recording file over raw POSIX descriptors, packing the header and
 * float frames byte by byte in little-endian order so the host's struct layout never matters. A
 * writer opens the file and takes an exclusive non-blocking lock, then empties it and writes a
 * zeroed header and the extremes as placeholders. It appends frames at offsets computed from its
 * count of whole frames, and Finish overwrites header and extremes before closing. A reader takes
 * a shared lock, checks that the file holds at least the header and extremes, keeps both, and
 * derives the whole-frame count from the file size. Every access goes through pread or pwrite at
 * an explicit offset, so no file position is shared.
 */
#include "WaveFile.h"

#include <filelock.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wave {

namespace {

// Header field offsets.
constexpr size_t kOffMark = 0, kOffLength = 4, kOffReserved1 = 8, kOffRanges = 40, kOffReserved2 = 72,
                 kOffFrameCount = 112, kOffEndMark = 116;
// The offsets must tile the 120-byte header without gaps: 8+32=40, 40+4*8=72, 72+40=112,
// 116+4=120; changing kWaveFileSlots or a reserved size stops the build here rather than shifting
// fields in the file.
static_assert(kOffReserved1 + 32 == kOffRanges && kOffRanges + 4 * kWaveFileSlots == kOffReserved2 &&
              kOffReserved2 + 40 == kOffFrameCount && kOffEndMark + 4 == size_t(kWaveHeaderBytes));

// Stores little-endian whatever the host order is: 0x11223344 becomes the bytes 44 33 22 11.
void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Each byte is widened to uint32_t before its shift, so moving a byte of 0x80 or more into bit 31
// stays unsigned.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The whole buffer at `offset`, retrying short and interrupted writes.
bool WriteAll(int fd, const uint8_t* data, size_t size, int64_t offset) {
    // pwrite leaves the descriptor's own offset alone, so the offset is advanced by hand; a return
    // of 0 counts as failure, since retrying it could loop forever.
    while (size > 0) {
        const ssize_t w = ::pwrite(fd, data, size, off_t(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        size -= size_t(w);
        offset += w;
    }
    return true;
}

// Up to `size` bytes at `offset`; the bytes read (fewer at the end of the
// file), -1 on an error.
int64_t ReadUpTo(int fd, uint8_t* data, size_t size, int64_t offset) {
    // A 0 from pread means end of file: the loop stops and the shorter total is returned for the
    // caller to compare with what it asked for.
    int64_t done = 0;
    while (size > 0) {
        const ssize_t r = ::pread(fd, data, size, off_t(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        data += r;
        size -= size_t(r);
        offset += r;
        done += r;
    }
    return done;
}

// Opens without blocking on a FIFO or device, and keeps only regular files.
int OpenRegular(const std::string& path, int flags, int* error) {
    // O_NONBLOCK keeps open from hanging on a FIFO without a writer; with O_CREAT the mode 0666 is
    // further narrowed by the process umask.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        if (error) *error = errno;
        return -1;
    }
    struct stat st {};
    // When fstat fails, st stays zeroed and the error reported is EINVAL; a directory reports
    // EISDIR.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return -1;
    }
    // The non-blocking flag was only needed for open and is cleared for the I/O that follows; if
    // F_GETFL fails it stays set.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

using platform::FileLock;

// The file's lock, taken without waiting: LOCK_EX or LOCK_SH.  Only a lock
// held elsewhere keeps the file from being used (EWOULDBLOCK in *error); on
// a file system without locks the file is used without one.
FileLock LockFd(int fd, int how, int* error) {
    // Only HeldElsewhere writes *error; the other outcomes leave it as it was, and callers take
    // lock ownership from the returned value.
    const FileLock lock = platform::TryLockFile(fd, how);
    if (lock == FileLock::HeldElsewhere && error) *error = EWOULDBLOCK;
    return lock;
}

// A negative descriptor counts as already closed and gives true; fd becomes -1 whatever close
// returned, so a second call does nothing.
bool CloseFd(int& fd) {
    if (fd < 0) return true;
    const int r = ::close(fd);
    fd = -1;
    // Linux releases the descriptor even when close reports EINTR.
    return r == 0;
}

// The channels the header's range slots can describe, which is also the size of the reader's
// extreme arrays.
bool ValidChannels(int n) { return n >= 1 && n <= kWaveFileSlots; }

}  // namespace

// ---- Header -------------------------------------------------------------------

WaveHeaderBytes PackWaveHeader(const _WAVE_FILE_HEADER& h) {
    // Starts from a zeroed array and writes each field at its fixed offset; the reserved arrays
    // are copied as they are, not forced to zero.
    WaveHeaderBytes b{};
    PutU32(&b[kOffMark], h.mark);
    PutU32(&b[kOffLength], h.headerLength);
    std::copy(h.reserved1.begin(), h.reserved1.end(), b.begin() + kOffReserved1);
    for (int i = 0; i < kWaveFileSlots; ++i) PutU32(&b[kOffRanges + 4 * size_t(i)], h.rangeCodes[size_t(i)]);
    std::copy(h.reserved2.begin(), h.reserved2.end(), b.begin() + kOffReserved2);
    PutU32(&b[kOffFrameCount], h.frameCount);
    PutU32(&b[kOffEndMark], h.endMark);
    return b;
}

// Mirror of PackWaveHeader, field by field at the same offsets, so unpacking a packed header gives
// back an equal struct under the defaulted operator==.
_WAVE_FILE_HEADER UnpackWaveHeader(std::span<const uint8_t, kWaveHeaderBytes> b) {
    _WAVE_FILE_HEADER h;
    h.mark = GetU32(&b[kOffMark]);
    h.headerLength = GetU32(&b[kOffLength]);
    std::copy_n(b.begin() + kOffReserved1, h.reserved1.size(), h.reserved1.begin());
    for (int i = 0; i < kWaveFileSlots; ++i) h.rangeCodes[size_t(i)] = GetU32(&b[kOffRanges + 4 * size_t(i)]);
    std::copy_n(b.begin() + kOffReserved2, h.reserved2.size(), h.reserved2.begin());
    h.frameCount = GetU32(&b[kOffFrameCount]);
    h.endMark = GetU32(&b[kOffEndMark]);
    return h;
}

// Codes past kWaveFileSlots are dropped and missing ones stay zero; each int is stored as its u32
// bit pattern, so -1 would read back as 0xFFFFFFFF.
_WAVE_FILE_HEADER FinalWaveHeader(std::span<const int> rangeCodes, uint32_t frameCount) {
    _WAVE_FILE_HEADER h;
    h.mark = kWaveFileMark;
    h.headerLength = kWaveHeaderBytes;
    const size_t n = std::min(rangeCodes.size(), size_t(kWaveFileSlots));
    for (size_t i = 0; i < n; ++i) h.rangeCodes[i] = uint32_t(rangeCodes[i]);
    h.frameCount = frameCount;
    h.endMark = kWaveFileEndMark;
    return h;
}

// Neither the frame count nor the range codes are checked; a placeholder header fails already on
// its zero mark.
bool IsFinishedWaveHeader(const _WAVE_FILE_HEADER& h) {
    return h.mark == kWaveFileMark && h.headerLength == uint32_t(kWaveHeaderBytes) && h.endMark == kWaveFileEndMark;
}

// bit_cast keeps the exact IEEE bits, including -0.0 and NaN payloads, and PutU32 fixes the byte
// order; 3 values give 12 bytes.
std::vector<uint8_t> PackFloats(std::span<const float> values) {
    std::vector<uint8_t> b(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) PutU32(&b[4 * i], std::bit_cast<uint32_t>(values[i]));
    return b;
}

void UnpackFloats(std::span<const uint8_t> bytes, std::span<float> values) {
    // Converts only as many values as both sides hold: 10 bytes into room for 4 floats fill 2, and
    // the rest of values is left untouched.
    const size_t n = std::min(values.size(), bytes.size() / 4);
    for (size_t i = 0; i < n; ++i) values[i] = std::bit_cast<float>(GetU32(&bytes[4 * i]));
}

// ---- Writer -------------------------------------------------------------------

WaveFileWriter::~WaveFileWriter() { Close(); }

bool WaveFileWriter::Create(const std::string& path, int n, std::span<const float> max, std::span<const float> min,
                            int* error) {
    // Any earlier file is closed first, so a failed Create leaves the writer closed.
    Close();
    // Checked before anything is opened, so a bad n or short extremes leave the file system
    // untouched.
    if (!ValidChannels(n) || max.size() < size_t(n) || min.size() < size_t(n)) {
        if (error) *error = EINVAL;
        return false;
    }
    // Emptied only once the lock is held: a file another writer records to
    // or a reader plays back stays whole.
    m_fd = OpenRegular(path, O_RDWR | O_CREAT, error);
    if (m_fd < 0) return false;
    const FileLock lock = LockFd(m_fd, LOCK_EX, error);
    if (lock == FileLock::HeldElsewhere) {
        Close();
        return false;
    }
    // False here means the file system gave no lock and recording goes on without one.
    m_locked = lock == FileLock::Held;
    if (::ftruncate(m_fd, 0) != 0) {
        if (error) *error = errno;
        Close();
        return false;
    }
    // The counters restart for each recording; m_frames alone decides where the next frame goes.
    m_n = n;
    m_frames = 0;
    m_failed = 0;
    // The placeholder is 120 zero bytes followed by n maxima and n minima, 120 + 8n bytes in all;
    // for n = 6 the first frame then starts at 168.
    const WaveHeaderBytes zero{};
    std::vector<uint8_t> head(zero.begin(), zero.end());
    const std::vector<uint8_t> mx = PackFloats(max.first(size_t(n)));
    const std::vector<uint8_t> mn = PackFloats(min.first(size_t(n)));
    head.insert(head.end(), mx.begin(), mx.end());
    head.insert(head.end(), mn.begin(), mn.end());
    if (!WriteAll(m_fd, head.data(), head.size(), 0)) {
        // A write that returned 0 sets no errno, so EIO is reported then.
        if (error) *error = errno ? errno : EIO;
        Close();
        return false;
    }
    return true;
}

bool WaveFileWriter::AppendFrame(std::span<const float> values) {
    // A closed writer fails without counting; a span shorter than n values counts as a failed
    // frame.
    if (m_fd < 0) return false;
    if (values.size() < size_t(m_n)) {
        ++m_failed;
        return false;
    }
    // The offset follows from the whole frames written: for n = 6 after 3 frames, 168 + 3 * 24 =
    // 240.
    const int64_t at = WaveFramesOffset(m_n) + m_frames * WaveFrameBytes(m_n);
    const std::vector<uint8_t> bytes = PackFloats(values.first(size_t(m_n)));
    if (!WriteAll(m_fd, bytes.data(), bytes.size(), at)) {
        // Cut a torn frame off again, so that the next one lands in step.
        if (::ftruncate(m_fd, off_t(at)) != 0) { /* the next append overwrites it */ }
        ++m_failed;
        return false;
    }
    // Only a whole write advances the count, so after a failure the next frame is written at the
    // same offset.
    ++m_frames;
    return true;
}

WaveFileWriter::FinishResult WaveFileWriter::Finish(const _WAVE_FILE_HEADER& header, std::span<const float> max,
                                                    std::span<const float> min) {
    // Every flag of r starts false, so a closed writer reports all four false, and a step skipped
    // for a short span reports false.
    FinishResult r;
    if (m_fd < 0) return r;
    const size_t n = size_t(m_n);
    const WaveHeaderBytes head = PackWaveHeader(header);
    r.header = WriteAll(m_fd, head.data(), head.size(), 0);
    if (max.size() >= n) {
        const std::vector<uint8_t> b = PackFloats(max.first(n));
        r.max = WriteAll(m_fd, b.data(), b.size(), WaveExtremesOffset());
    }
    if (min.size() >= n) {
        const std::vector<uint8_t> b = PackFloats(min.first(n));
        // The minima follow the maxima at 120 + 4n, e.g. 144 for n = 6.
        r.min = WriteAll(m_fd, b.data(), b.size(), WaveExtremesOffset() + WaveFrameBytes(m_n));
    }
    // Closing comes last even after failed writes, and the descriptor, and with it its lock, is
    // given up here.
    r.close = Close();
    return r;
}

bool WaveFileWriter::Close() { return CloseFd(m_fd); }

// ---- Reader -------------------------------------------------------------------

WaveFileReader::~WaveFileReader() { Close(); }

WaveFileReader::OpenResult WaveFileReader::Open(const std::string& path, int n, int* error) {
    // Any earlier file is closed first; until the file is accepted only the local fd is used and
    // every failure path closes it, so no member points at a rejected file.
    Close();
    if (!ValidChannels(n)) {
        if (error) *error = EINVAL;
        return OpenResult::BadChannels;
    }
    int fd = OpenRegular(path, O_RDONLY, error);
    if (fd < 0) return OpenResult::CannotOpen;
    const FileLock lock = LockFd(fd, LOCK_SH, error);
    if (lock == FileLock::HeldElsewhere) {
        CloseFd(fd);
        return OpenResult::Locked;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (error) *error = errno;
        CloseFd(fd);
        return OpenResult::CannotOpen;
    }
    const uint64_t size = uint64_t(st.st_size);
    // Checked against the size before any read: for n = 8, a file under 184 bytes is TooShort.
    if (size < uint64_t(WaveMinFileBytes(n))) {
        CloseFd(fd);
        return OpenResult::TooShort;
    }
    // Sized for the largest n, 120 + 64 bytes; only the first 120 + 8n are read.
    std::array<uint8_t, kWaveHeaderBytes + 8 * kWaveFileSlots> head{};
    const size_t headBytes = size_t(WaveFramesOffset(n));
    if (ReadUpTo(fd, head.data(), headBytes, 0) != int64_t(headBytes)) {
        if (error) *error = EIO;
        CloseFd(fd);
        return OpenResult::TooShort;   // shrank meanwhile
    }
    m_fd = fd;
    m_locked = lock == FileLock::Held;
    m_n = n;
    m_size = size;
    m_header = UnpackWaveHeader(std::span<const uint8_t, kWaveHeaderBytes>(head.data(), kWaveHeaderBytes));
    m_max.fill(0.0f);
    m_min.fill(0.0f);
    UnpackFloats(std::span<const uint8_t>(head.data() + kWaveHeaderBytes, 4 * size_t(n)),
                 std::span<float>(m_max.data(), size_t(n)));
    UnpackFloats(std::span<const uint8_t>(head.data() + kWaveHeaderBytes + 4 * size_t(n), 4 * size_t(n)),
                 std::span<float>(m_min.data(), size_t(n)));
    // Whole frames only: a 200-byte file with n = 6 gives (200 - 168) / 24 = 1 frame, and the 8
    // trailing bytes are ignored.
    const uint64_t frames = (size - uint64_t(WaveFramesOffset(n))) / uint64_t(WaveFrameBytes(n));
    m_totalFrames = int(std::min<uint64_t>(frames, uint64_t(INT_MAX)));
    return OpenResult::Ok;
}

bool WaveFileReader::Close() {
    m_size = 0;
    m_totalFrames = 0;
    return CloseFd(m_fd);
}

int WaveFileReader::ReadFrames(int first, int count, std::span<float> out) const {
    // A negative first, a count of 0 or less, or a first at or past the last frame read nothing.
    if (m_fd < 0 || first < 0 || count <= 0 || first >= m_totalFrames) return 0;
    count = std::min(count, m_totalFrames - first);
    // Also capped by the room in out: with n = 6 and 50 floats of room, at most 8 frames are read.
    count = int(std::min<size_t>(size_t(count), out.size() / size_t(m_n)));
    if (count <= 0) return 0;
    const size_t frameBytes = size_t(WaveFrameBytes(m_n));
    std::vector<uint8_t> bytes(size_t(count) * frameBytes);
    const int64_t got = ReadUpTo(m_fd, bytes.data(), bytes.size(),
                                 WaveFramesOffset(m_n) + int64_t(first) * int64_t(frameBytes));
    if (got <= 0) return 0;
    // A short read keeps only its whole frames; a partial trailing frame is dropped, and only
    // those frames' values in out are written.
    const int frames = int(uint64_t(got) / frameBytes);
    UnpackFloats(std::span<const uint8_t>(bytes.data(), size_t(frames) * frameBytes),
                 out.first(size_t(frames) * size_t(m_n)));
    return frames;
}

}  // namespace wave
