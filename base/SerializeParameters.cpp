/*
 * Reads and writes the parameter archives. CParameterArchive buffers every write in m_out, and
 * only Flush sends it to the device; reads come straight from the device and throw
 * CArchiveException once a length exceeds what remains. The templates below write a class record
 * then Serialize data, or check the record with ReadClass before reading, and they turn the
 * exceptions into a null result with an error text.
 */
#include "SerializeParameters.h"

#include "ansi.h"
#include "oserror.h"
#include "profile.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kUnicodeMarker = 0xFFFE;
// The exclusive upper bound on a class-name length read from a file; a length of 0 or of 64 and
// more is rejected before any name bytes are read.
constexpr int kMaxClassName = 64;

// Throws, so a load stops at the first bad length or field and loadArchive drops the half-read
// object.
[[noreturn]] void fail(CArchiveException::Cause cause, const char* what) { throw CArchiveException(cause, what); }

}  // namespace

// ---------------------------------------------------------------------------
// CParameterArchive

CParameterArchive::CParameterArchive(QIODevice* device, Mode mode) : m_device(device), m_mode(mode) {}

// A sequential device reports no size, so what it has buffered is the bound; a random-access
// device gives the bytes from the current position to its end.
qint64 CParameterArchive::Remaining() const {
    if (m_device->isSequential())
        return m_device->bytesAvailable();
    return m_device->size() - m_device->pos();
}

// The size is checked before reading, so a damaged length never asks the device for more than it
// holds, and it is checked again against what the read actually returned.
QByteArray CParameterArchive::ReadRaw(qint64 size) {
    if (size < 0 || size > Remaining())
        fail(CArchiveException::endOfFile, "存档不完整");
    QByteArray data = m_device->read(size);
    if (data.size() != size)
        fail(CArchiveException::endOfFile, "存档不完整");
    return data;
}

uint8_t CParameterArchive::ReadByte() {
    const QByteArray b = ReadRaw(1);
    return static_cast<uint8_t>(b[0]);
}

uint16_t CParameterArchive::ReadWord() { return qFromLittleEndian<quint16>(ReadRaw(2).constData()); }

uint32_t CParameterArchive::ReadDword() { return qFromLittleEndian<quint32>(ReadRaw(4).constData()); }

int32_t CParameterArchive::ReadInt32() { return static_cast<int32_t>(ReadDword()); }

double CParameterArchive::ReadDouble() {
    const quint64 bits = qFromLittleEndian<quint64>(ReadRaw(8).constData());
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Loops only to consume the Unicode marker. For FF FE FF 03 followed by six bytes, the first pass
// reads FF and the word 0xFFFE, sets unicode and continues; the second pass reads length 3. A
// second marker in one string counts as damage.
QString CParameterArchive::ReadString() {
    bool unicode = false;
    for (;;) {
        quint64 length = ReadByte();
        if (length == 0xFF) {
            length = ReadWord();
            if (length == kUnicodeMarker) {
                if (unicode)
                    fail(CArchiveException::badData, "存档中的文字已损坏");
                unicode = true;
                continue;  // the length follows the marker
            }
            // For example, the bytes FF FF FF 00 00 01 00 give a dword length of 65536.
            if (length == 0xFFFF) {
                length = ReadDword();
                if (length == 0xFFFFFFFFu)
                    fail(CArchiveException::badData, "存档中的文字过长");
            }
        }
        // In Unicode form the length counts characters, so 3 characters need 6 bytes; the product
        // cannot overflow because the length is at most 0xFFFFFFFE.
        const quint64 bytes = unicode ? length * 2 : length;
        if (bytes > static_cast<quint64>(Remaining()))
            fail(CArchiveException::endOfFile, "存档中的文字超出文件末尾");
        const QByteArray data = ReadRaw(static_cast<qint64>(bytes));
        if (!unicode)
            return platform::fromAnsi(data);
        // Each character is rebuilt from a little-endian byte pair; data holds exactly 2 * length
        // bytes after the check above.
        QString s(static_cast<qsizetype>(length), Qt::Uninitialized);
        for (qsizetype i = 0; i < s.size(); ++i)
            s[i] = QChar(qFromLittleEndian<quint16>(data.constData() + 2 * i));
        return s;
    }
}

// Checks the tag, the name length, the name and then the schema, so a file of another class is
// reported as such before any schema mismatch.
void CParameterArchive::ReadClass(const char* className, uint16_t schema) {
    const uint16_t tag = ReadWord();
    if (tag != kNewClassTag)
        fail(CArchiveException::badClass, "文件不是参数存档");
    const uint16_t fileSchema = ReadWord();
    const uint16_t nameLength = ReadWord();
    if (nameLength == 0 || nameLength >= kMaxClassName)
        fail(CArchiveException::badClass, "存档中是未知的类");
    const QByteArray name = ReadRaw(nameLength);
    if (name != QByteArray(className))
        fail(CArchiveException::badClass, "存档中是另一种参数");
    if (fileSchema != schema)
        fail(CArchiveException::badSchema, "存档版本不符");
}

// Only appends to m_out; nothing reaches the device until Flush.
void CParameterArchive::WriteRaw(const void* data, qint64 size) {
    m_out.append(static_cast<const char*>(data), size);
}

void CParameterArchive::WriteWord(uint16_t v) {
    char b[2];
    qToLittleEndian<quint16>(v, b);
    WriteRaw(b, 2);
}

void CParameterArchive::WriteInt32(int32_t v) {
    char b[4];
    qToLittleEndian<quint32>(static_cast<quint32>(v), b);
    WriteRaw(b, 4);
}

void CParameterArchive::WriteDouble(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    char b[8];
    qToLittleEndian<quint64>(bits, b);
    WriteRaw(b, 8);
}

// Always writes the Unicode form, even for ASCII text. For example, 300 characters give FF FE FF,
// then FF and the word 300, then 600 bytes.
void CParameterArchive::WriteString(const QString& s) {
    const quint64 length = static_cast<quint64>(s.size());
    const uint8_t ff = 0xFF;
    WriteRaw(&ff, 1);
    WriteWord(kUnicodeMarker);
    // The thresholds match ReadString: a length of 254 fits in the byte, but 255 needs FF and a
    // word, because FF itself is the escape.
    if (length < 0xFF) {
        const uint8_t b = static_cast<uint8_t>(length);
        WriteRaw(&b, 1);
    } else if (length < 0xFFFE) {
        WriteRaw(&ff, 1);
        WriteWord(static_cast<uint16_t>(length));
    } else {
        WriteRaw(&ff, 1);
        WriteWord(0xFFFF);
        WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(length)));
    }
    for (QChar c : s)
        WriteWord(c.unicode());
}

void CParameterArchive::WriteClass(const char* className, uint16_t schema) {
    const qint64 n = static_cast<qint64>(std::strlen(className));
    WriteWord(kNewClassTag);
    WriteWord(schema);
    WriteWord(static_cast<uint16_t>(n));
    WriteRaw(className, n);
}

// Does nothing when loading or when nothing is buffered. On a short write it throws before
// clearing m_out.
void CParameterArchive::Flush() {
    if (m_mode != store || m_out.isEmpty())
        return;
    if (m_device->write(m_out) != m_out.size())
        fail(CArchiveException::fileError, "存档无法写入");
    m_out.clear();
}

// ---------------------------------------------------------------------------
// The two archive classes

CSerializeParameters::CSerializeParameters() {
    for (int i = 0; i < kSlots; ++i) {
        m_nDisplayMode[i] = DISPLAY_ENGINEERING;
        m_dLower[i] = 0.0;
        m_dUpper[i] = 0.0;
    }
}

// Each slot is stored as name, display mode, unit, lower, upper, and this order is the file
// layout. Loading assigns slot by slot, so a throw leaves the earlier slots changed; loadArchive
// then discards the object.
void CSerializeParameters::Serialize(CParameterArchive& ar) {
    for (int i = 0; i < kSlots; ++i) {
        if (ar.IsStoring()) {
            ar.WriteString(m_strName[i]);
            ar.WriteInt32(m_nDisplayMode[i]);
            ar.WriteString(m_strUnit[i]);
            ar.WriteDouble(m_dLower[i]);
            ar.WriteDouble(m_dUpper[i]);
        } else {
            m_strName[i] = ar.ReadString();
            m_nDisplayMode[i] = ar.ReadInt32();
            m_strUnit[i] = ar.ReadString();
            m_dLower[i] = ar.ReadDouble();
            m_dUpper[i] = ar.ReadDouble();
        }
    }
}

void CSerializeSelfWavePara::Serialize(CParameterArchive& ar) {
    for (int i = 0; i < kSlots; ++i) {
        if (ar.IsStoring())
            ar.WriteString(m_strText[i]);
        else
            m_strText[i] = ar.ReadString();
    }
}

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Builds the whole file in memory (the class record, then the fields) and writes it into the byte
// array with a single Flush.
template <class T>
QByteArray storeArchive(const T& set) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CParameterArchive ar(&buffer, CParameterArchive::store);
    ar.WriteClass(T::kClassName, T::kSchema);
    T copy = set;  // Serialize is the class library's non-const member
    copy.Serialize(ar);
    ar.Flush();
    return bytes;
}

// Catches only archive errors and allocation failure; any other exception passes on to the caller.
template <class T>
std::unique_ptr<T> loadArchive(QIODevice* device, QString* error) {
    try {
        CParameterArchive ar(device, CParameterArchive::load);
        ar.ReadClass(T::kClassName, T::kSchema);
        auto object = std::make_unique<T>();
        object->Serialize(ar);
        return object;  // only a completely read object leaves here
    } catch (const CArchiveException& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    } catch (const std::bad_alloc&) {
        if (error)
            *error = platform::OsErrorText(ENOMEM);
    }
    return nullptr;
}

template <class T>
std::unique_ptr<T> loadBytes(const QByteArray& bytes, QString* error) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return loadArchive<T>(&buffer, error);
}

template <class T>
std::unique_ptr<T> loadFile(const QString& path, QString* error) {
    // Only a regular file is read, and opening it never waits (a FIFO).
    QString reason;
    // A negative descriptor means OpenRegularFile failed and set reason; the QFile then stays
    // closed, and the error below is built from that reason.
    const int fd = platform::OpenRegularFile(path, &reason);
    QFile file;
    // When QFile cannot take the descriptor over, it is closed here, since the file never opened
    // it.
    if (fd >= 0 && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        reason = platform::OsErrorText(EIO);
    }
    if (!file.isOpen()) {
        if (error)
            *error = QStringLiteral("无法打开 %1：%2").arg(path, reason);
        return nullptr;
    }
    return loadArchive<T>(&file, error);
}

template <class T>
bool saveFile(const T* set, const QString& path, QString* error) {
    auto setError = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // A null object fails before any file is touched.
    if (!set)
        return setError(QStringLiteral("没有要保存的参数"));
    const QByteArray bytes = storeArchive(*set);
    // A new file next to the old one, renamed over it only when complete.
    QString why;
    if (!platform::replaceFileContents(path, bytes, &why))
        return setError(why);
    return true;
}

}  // namespace

QByteArray StoreParametersArchive(const CSerializeParameters& set) { return storeArchive(set); }
QByteArray StoreSelfWaveArchive(const CSerializeSelfWavePara& set) { return storeArchive(set); }

std::unique_ptr<CSerializeParameters> LoadParametersArchive(const QByteArray& bytes, QString* error) {
    return loadBytes<CSerializeParameters>(bytes, error);
}
std::unique_ptr<CSerializeSelfWavePara> LoadSelfWaveArchive(const QByteArray& bytes, QString* error) {
    return loadBytes<CSerializeSelfWavePara>(bytes, error);
}

bool SaveParametersFile(const CSerializeParameters* set, const QString& path, QString* error) {
    return saveFile(set, path, error);
}
std::unique_ptr<CSerializeParameters> LoadParametersFile(const QString& path, QString* error) {
    return loadFile<CSerializeParameters>(path, error);
}
bool SaveSelfWaveFile(const CSerializeSelfWavePara* set, const QString& path, QString* error) {
    return saveFile(set, path, error);
}
std::unique_ptr<CSerializeSelfWavePara> LoadSelfWaveFile(const QString& path, QString* error) {
    return loadFile<CSerializeSelfWavePara>(path, error);
}

QString ModuleFileName(const QString& model, const QString& ip, const QString& suffix) {
    auto part = [](QString text) {
        for (QChar& c : text)
            if (c == u'/' || c == QChar(u'\0'))
                c = u'_';
        return text;
    };
    return part(model) + u'(' + part(ip) + u')' + suffix;
}
