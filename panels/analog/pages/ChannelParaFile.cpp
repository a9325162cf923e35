/*
 * Moves channel settings between the dialog's _CHANNEL_PARA record and the CSerializeParameters
 * archive of the module's parameter file. LoadAtStart and Import copy names, modes, units and
 * limits from a loaded archive into the record. LoadAtStart and ResetParameters fall back to
 * defaults, and Save copies back and writes. Limit arrays are offset by one: slot 0 holds the
 * average channel and channel ch uses ch+1.
 */
#include "ChannelParaFile.h"

#include "Conversions.h"

#include <QFileInfo>

#include <algorithm>

namespace analog {
namespace {

// One archive slot goes to the average channel's limits, so the file holds one channel fewer than
// it has slots.
constexpr int kMaxFileChannels = CSerializeParameters::kSlots - 1;

int clampChannels(int channels) { return std::clamp(channels, 0, kMaxFileChannels); }

}  // namespace

QString ChannelParaFileName(const QString& model, const QString& ip) {
    return ModuleFileName(model, ip, QStringLiteral(".ini"));
}

QString ChannelParaFilePath(const QString& directory, const QString& model, const QString& ip) {
    const QString name = ChannelParaFileName(model, ip);
    if (directory.isEmpty())
        return name;
    // An empty directory yields the bare name; a slash is added only when missing, so "cfg" and
    // "cfg/" both give "cfg/" + name.
    return directory.endsWith(u'/') ? directory + name : directory + u'/' + name;
}

void ApplyDisplayMode(_CHANNEL_PARA& data, int channel, const ChannelParaRules& rules) {
    // Rejects channels whose limit slot channel+1 would fall outside the record.
    if (channel < 0 || channel + 1 >= _CHANNEL_PARA::kEntries)
        return;
    switch (data.nDisplayMode[channel]) {
    // Raw-code mode shows codes from 0 to the full scale, for example 0..65535.
    case DISPLAY_RAWCODE:
        data.dLower[channel + 1] = 0.0;
        data.dUpper[channel + 1] = rules.fullScale;
        if (rules.rawModeClearsUnit)
            data.strUnit[channel].clear();
        break;
    case DISPLAY_CUSTOM:
        break;
    // Any other mode, engineering included, takes the unit and both limits from the channel's
    // range code.
    default:
        data.strUnit[channel] =
            RangeCodeToUnit(data.nRangeCode[channel], &data.dUpper[channel + 1], &data.dLower[channel + 1]);
        break;
    }
}

void ApplyDisplayModes(_CHANNEL_PARA& data, const ChannelParaRules& rules) {
    const int n = clampChannels(rules.channels);
    for (int ch = 0; ch < n; ++ch)
        ApplyDisplayMode(data, ch, rules);
}

void FillParameterArchive(CSerializeParameters& archive, const _CHANNEL_PARA& data, int channels) {
    const int n = clampChannels(channels);
    // The average channel's limits are written as zero on every save.
    archive.m_dLower[0] = 0.0;
    archive.m_dUpper[0] = 0.0;
    for (int ch = 0; ch < n; ++ch) {
        archive.m_strName[ch] = data.strName[ch];
        archive.m_nDisplayMode[ch] = data.nDisplayMode[ch];
        archive.m_strUnit[ch] = data.strUnit[ch];
        archive.m_dLower[ch + 1] = data.dLower[ch + 1];
        archive.m_dUpper[ch + 1] = data.dUpper[ch + 1];
    }
}

void TakeParameterArchive(_CHANNEL_PARA& data, const CSerializeParameters& archive, int channels) {
    const int n = clampChannels(channels);
    for (int ch = 0; ch < n; ++ch) {
        data.strName[ch] = archive.m_strName[ch];
        data.nDisplayMode[ch] = archive.m_nDisplayMode[ch];
        data.strUnit[ch] = archive.m_strUnit[ch];
    }
    // The <= copies n+1 limit slots: the average channel plus each channel, so n=6 copies slots
    // 0..6.
    for (int i = 0; i <= n; ++i) {
        data.dLower[i] = archive.m_dLower[i];
        data.dUpper[i] = archive.m_dUpper[i];
    }
}

CChannelParaFile::CChannelParaFile(const ChannelParaRules& rules) : m_rules(rules) {}

int CChannelParaFile::channels() const { return clampChannels(m_rules.channels); }

// The archive is created on first use, so defaults and Save work without a loaded file.
CSerializeParameters& CChannelParaFile::archive() {
    if (!m_pParams)
        m_pParams = std::make_unique<CSerializeParameters>();
    return *m_pParams;
}

// Units and limits come from nRangeCode, so the range codes must already be in the record. Record
// and archive both get the defaults.
void CChannelParaFile::SetDefaultParameters(_CHANNEL_PARA& data) {
    CSerializeParameters& a = archive();
    for (int ch = 0; ch < channels(); ++ch) {
        data.strName[ch] = QStringLiteral("通道%1").arg(ch);
        data.nDisplayMode[ch] = DISPLAY_ENGINEERING;
        data.strUnit[ch] = RangeCodeToUnit(data.nRangeCode[ch], &data.dUpper[ch + 1], &data.dLower[ch + 1]);
        a.m_strName[ch] = data.strName[ch];
        a.m_nDisplayMode[ch] = data.nDisplayMode[ch];
        a.m_strUnit[ch] = data.strUnit[ch];
        a.m_dLower[ch + 1] = data.dLower[ch + 1];
        a.m_dUpper[ch + 1] = data.dUpper[ch + 1];
    }
}

CChannelParaFile::StartResult CChannelParaFile::LoadAtStart(const QString& path, _CHANNEL_PARA& data,
                                                            QString* error) {
    StartResult result = StartResult::NoFile;
    // A missing file gives NoFile and an unreadable one Damaged. Both fall back to defaults, and a
    // failed load keeps the previous archive.
    if (QFileInfo::exists(path)) {
        if (auto loaded = LoadParametersFile(path, error)) {
            m_pParams = std::move(loaded);
            TakeParameterArchive(data, *m_pParams, channels());
            result = StartResult::Loaded;
        } else {
            result = StartResult::Damaged;
        }
    }
    if (result != StartResult::Loaded)
        SetDefaultParameters(data);
    ApplyDisplayModes(data, m_rules);
    return result;
}

// A refused import leaves both the record and the archive unchanged.
CChannelParaFile::ImportResult CChannelParaFile::Import(const QString& path, _CHANNEL_PARA& data, QString* error) {
    if (!QFileInfo::exists(path))
        return ImportResult::NoFile;
    auto loaded = LoadParametersFile(path, error);
    if (!loaded)
        return ImportResult::Refused;
    m_pParams = std::move(loaded);
    TakeParameterArchive(data, *m_pParams, channels());
    ApplyDisplayModes(data, m_rules);
    return ImportResult::Imported;
}

void CChannelParaFile::ResetParameters(_CHANNEL_PARA& data) {
    SetDefaultParameters(data);
    ApplyDisplayModes(data, m_rules);
}

// The archive is filled before writing, and archive() guarantees m_pParams is non-null here.
bool CChannelParaFile::Save(const QString& path, const _CHANNEL_PARA& data, QString* error) {
    FillParameterArchive(archive(), data, channels());
    return SaveParametersFile(m_pParams.get(), path, error);
}

}  // namespace analog
