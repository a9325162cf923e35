// The program-side channel parameters of a channel-parameter dialog (names,
// display modes, units, display limits) and their per-module file: defaults,
// the display-mode rule, and load, save, export and import on the parameter
// archive (CSerializeParameters).
//
// The dialog keeps its channels' data in a _CHANNEL_PARA (the record it sends
// to its panel); these functions read and write the entries of channels
// 0..n-1 and limit entries 0..n of it and nothing else.
//
// File slots: names, display modes and units of channels 0..n-1 in slots
// 0..n-1; limits with the average channel first (slot 0, always written as
// 0.0) and channel i in slot i + 1. Other slots keep what the archive object
// holds: empty when the dialog made it, or a loaded file's values, which are
// written back unchanged.
#pragma once

#include "AnalogRecords.h"
#include "SerializeParameters.h"

#include <QString>

#include <memory>

namespace analog {

// What the members of the dialog family differ in, as far as their data goes.
struct ChannelParaRules {
    int channels = 8;                // n: 8, or 6 for the KVL-P7166S (clamped to 0..59)
    int fullScale = 65535;           // raw full-scale code: the upper limit in raw mode
    bool rawModeClearsUnit = false;  // raw mode empties the channel's unit (four-channel models)
};

// "model(ip).ini" from the texts the module reports; a "/" or NUL in them
// becomes "_", so the name is one file name inside the directory.
QString ChannelParaFileName(const QString& model, const QString& ip);
// The file in `directory` (the program directory).
QString ChannelParaFilePath(const QString& directory, const QString& model, const QString& ip);

// The display-mode rule for channel `channel` (limits at channel + 1):
//   DISPLAY_RAWCODE  limits 0 and the full-scale code; the unit stays
//                    (is emptied with rawModeClearsUnit);
//   DISPLAY_CUSTOM   the user's unit and limits stay;
//   any other mode   unit and limits of the channel's range (RangeCodeToUnit;
//                    a range without them empties the unit, keeps the limits).
void ApplyDisplayMode(_CHANNEL_PARA& data, int channel, const ChannelParaRules& rules);
// The rule for every channel 0..n-1.
void ApplyDisplayModes(_CHANNEL_PARA& data, const ChannelParaRules& rules);

// The dialog's data into the archive slots (limit slot 0 = 0.0).
void FillParameterArchive(CSerializeParameters& archive, const _CHANNEL_PARA& data, int channels);
// The archive's slots into the data: names, modes and units of 0..n-1,
// limits 0..n (the average channel's included).
void TakeParameterArchive(_CHANNEL_PARA& data, const CSerializeParameters& archive, int channels);

// The archive object of one dialog (its m_pParams) with the file operations.
// A file is read into a new object, which replaces the current one only when
// the whole file was read; no file error ends the program or reaches the
// caller as an exception.
class CChannelParaFile {
public:
    explicit CChannelParaFile(const ChannelParaRules& rules);

    const ChannelParaRules& Rules() const { return m_rules; }
    // The archive object, null until first needed.
    const CSerializeParameters* Archive() const { return m_pParams.get(); }

    // Defaults from the range codes in data.nRangeCode (the caller reads them
    // from the module first): names "通道0"..., display mode 0, unit and limits
    // of each channel's range, written into the data and the archive object.
    // The average channel's limits are not touched.
    void SetDefaultParameters(_CHANNEL_PARA& data);

    enum class StartResult {
        Loaded,   // the file was read
        NoFile,   // no file: defaults
        Damaged,  // the file could not be read (short, foreign, damaged): defaults
    };
    // The load when the dialog starts, then each channel's display mode.
    StartResult LoadAtStart(const QString& path, _CHANNEL_PARA& data, QString* error = nullptr);

    enum class ImportResult {
        Imported,  // the file was read and its parameters taken
        NoFile,    // no such file: nothing changed
        Refused,   // the file could not be read: nothing changed
    };
    // "导入配置" with the chosen path: on success the slots are taken and each
    // channel's display mode applied, as at start (channels a shorter file
    // left empty take their range's unit and limits in display mode 0).
    ImportResult Import(const QString& path, _CHANNEL_PARA& data, QString* error = nullptr);

    // "复位参数": the defaults, then each channel's display mode.
    void ResetParameters(_CHANNEL_PARA& data);

    // The saving at destruction and "导出配置": fills the archive object from
    // the data and writes it through a new file renamed over the old one. A
    // failure is returned (the old file stays whole).
    bool Save(const QString& path, const _CHANNEL_PARA& data, QString* error = nullptr);

private:
    CSerializeParameters& archive();
    int channels() const;

    ChannelParaRules m_rules;
    std::unique_ptr<CSerializeParameters> m_pParams;
};

}  // namespace analog
