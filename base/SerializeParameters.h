// Per-module parameter archives: the display parameters of up to 60 analog
// channels and the 60 texts of the averaged waveform dialog.
//
// The files (".ini" by name, binary by content) hold one object in the class
// library's object-archive format, little-endian:
//   FFFF (a new class follows), schema (WORD), name length (WORD), class name
//   in ASCII, then the object's data. Strings are stored in Unicode form:
//   FF FE FF, the length in characters (one byte below 255; else FF and a
//   WORD below 0xFFFE; else FF FFFF and a DWORD), then UTF-16LE characters.
//
// Loading checks every length against what the file still holds, so a short,
// foreign or damaged file fails cleanly. Saving writes a new file and then
// replaces the old one: a failed save leaves the old file as it was.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

class QIODevice;

// Display modes of an analog channel.
enum : int32_t {
    DISPLAY_ENGINEERING = 0,
    DISPLAY_RAWCODE = 1,
    DISPLAY_CUSTOM = 2,
};

// Why an archive could not be read or written.
class CArchiveException : public std::runtime_error {
public:
    enum Cause { fileError, endOfFile, badClass, badSchema, badData };
    CArchiveException(Cause cause, const std::string& what) : std::runtime_error(what), m_cause(cause) {}
    Cause cause() const { return m_cause; }

private:
    Cause m_cause;
};

// An archive of the class library's format over a device, for storing or for
// loading. Read errors throw CArchiveException.
class CParameterArchive {
public:
    enum Mode { store, load };
    CParameterArchive(QIODevice* device, Mode mode);

    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }

    void WriteClass(const char* className, uint16_t schema);
    // Reads a class record and checks that it names `className` with `schema`.
    void ReadClass(const char* className, uint16_t schema);

    void WriteWord(uint16_t v);
    void WriteInt32(int32_t v);
    void WriteDouble(double v);
    void WriteString(const QString& s);

    uint16_t ReadWord();
    int32_t ReadInt32();
    double ReadDouble();
    QString ReadString();

    // Writes what is buffered to the device (storing); throws on a failed write.
    void Flush();

private:
    uint8_t ReadByte();
    uint32_t ReadDword();
    QByteArray ReadRaw(qint64 size);
    void WriteRaw(const void* data, qint64 size);
    qint64 Remaining() const;

    QIODevice* m_device;
    Mode m_mode;
    QByteArray m_out;
};

// Channel display parameters (archive schema 1).
class CSerializeParameters {
public:
    static constexpr int kSlots = 60;
    static constexpr uint16_t kSchema = 1;
    static constexpr const char* kClassName = "CSerializeParameters";

    CSerializeParameters();
    virtual ~CSerializeParameters() = default;
    virtual void Serialize(CParameterArchive& ar);

    QString m_strName[kSlots];
    int32_t m_nDisplayMode[kSlots];
    QString m_strUnit[kSlots];
    double m_dLower[kSlots];
    double m_dUpper[kSlots];
};

// Texts of the averaged waveform dialog (archive schema 2).
class CSerializeSelfWavePara {
public:
    static constexpr int kSlots = 60;
    static constexpr uint16_t kSchema = 2;
    static constexpr const char* kClassName = "CSerializeSelfWavePara";

    CSerializeSelfWavePara() = default;
    virtual ~CSerializeSelfWavePara() = default;
    virtual void Serialize(CParameterArchive& ar);

    QString m_strText[kSlots];
};

// The whole archive file of one object.
QByteArray StoreParametersArchive(const CSerializeParameters& set);
QByteArray StoreSelfWaveArchive(const CSerializeSelfWavePara& set);

// One object read from archive bytes; null (and `error` set) when the bytes
// are short, foreign or damaged.
std::unique_ptr<CSerializeParameters> LoadParametersArchive(const QByteArray& bytes, QString* error = nullptr);
std::unique_ptr<CSerializeSelfWavePara> LoadSelfWaveArchive(const QByteArray& bytes, QString* error = nullptr);

// Name of a module's own archive in the program's directory: the model, the
// IP in parentheses, then `suffix` (".ini" for the channel parameters,
// "_Wave.ini" for the waveform texts).  '/' and NUL in the model or IP
// become '_', so the name never leaves the directory.
QString ModuleFileName(const QString& model, const QString& ip, const QString& suffix);

// File helpers. Save: false (and `error`) when the file cannot be written;
// the old file then stays whole. Load: a new object owned by the caller, or
// null (and `error`) for a missing, unreadable, short, foreign or damaged file.
bool SaveParametersFile(const CSerializeParameters* set, const QString& path, QString* error = nullptr);
std::unique_ptr<CSerializeParameters> LoadParametersFile(const QString& path, QString* error = nullptr);
bool SaveSelfWaveFile(const CSerializeSelfWavePara* set, const QString& path, QString* error = nullptr);
std::unique_ptr<CSerializeSelfWavePara> LoadSelfWaveFile(const QString& path, QString* error = nullptr);
