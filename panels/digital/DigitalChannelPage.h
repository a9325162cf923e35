// What the digital channel pages (DI and DO, of every model) share: the
// page's channel, the panel's mode table, the mode list with its apply
// buttons, and the showing of control groups.  A page supplies how its
// channel is read (RefreshChannel) and which call writes a mode.
#pragma once

#include "DigitalCommon.h"
#include "KVLP7000S_BaseClass.h"

#include <atomic>
#include <initializer_list>

class CDigitalChannelPage : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    ~CDigitalChannelPage() override;

    // A shown page reads its channel anew.
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    // Reads the channel's settings from the module and shows the controls of
    // its mode.
    virtual void RefreshChannel() = 0;

    // Writes the selected mode to the page's channel, then reads it back.
    void OnApplyCurrent();

    int m_nChannel;
    int m_nChannelCount;
    std::atomic<int>* m_pModes;
    int m_nModeBuf[digital::kMaxChannels] = {};

protected:
    // nModeList: id of the mode list; nListModes: how many of its entries
    // are modes (0: all of them).  pModes stays the panel's.
    CDigitalChannelPage(UINT nIDTemplate, _DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes,
                        int nChannel, int nChannelCount, int nModeList, int nListModes, CWnd* pParent);

    // The module call that writes channel modes (DISetMode or DOSetMode).
    virtual int WriteModes(const int* modes, int first, int last) = 0;

    // Mode of the selected list entry, 0 when nothing (or no mode) is selected.
    int SelectedMode() const;
    // Selects a mode read from the module in the list.  A mode the list does
    // not know leaves it without a selection, so that no apply button can
    // write a mode the user did not choose; 0 (not read) changes nothing.
    void ShowModeInList(int mode);
    // Writes one channel's mode; the panel's table takes it only when the
    // module accepted it.
    BOOL SetChannelMode(int ch, int mode);
    // Writes the selected mode to every channel of the page; false when
    // nothing was written (no module, no mode selected).
    bool ApplyModeToAll();

    bool HasDevice() const { return DeviceHandle() != KVL_NO_DEVICE; }
    void ShowControls(const std::initializer_list<int>& ids, bool on);

    // DO pages: the frequency and duty cycle that the typed widths give.
    void ShowPulseRate(int idLow, int idHigh, int idFrequency, int idDuty);
    // DO pages: the output level shown by the LED and the output switch.
    void ShowOutputLevel(bool high, int idLed, int idOutput);
    // DO pages: writes the output switch's state (BST_CHECKED: high) to the
    // page's channel alone, counting the write before and after in writes
    // (optional).  Returns the module's answer, 0 without a module.
    int WriteOutputSwitch(UINT state, std::atomic<uint32_t>* writes);
    // DO pages: a switch that could not be written goes back to what the
    // output still is (state: the switch's state that was to be written).
    void RevertOutputSwitch(int idOutput, UINT state);

private:
    int m_nModeList;
    int m_nListModes;
};

// What the DI pages share besides: the counter and latch actions on the
// page's channel.
class CDigitalInputPage : public CDigitalChannelPage {
    Q_OBJECT
public:
    ~CDigitalInputPage() override;

    void OnClearCount();
    void OnClearLatch();
    // Writes the typed initial count of the page's channel.
    void OnSetInitValue();

protected:
    // nInitValue: id of the initial count's edit.
    CDigitalInputPage(UINT nIDTemplate, _DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes,
                      int nChannel, int nChannelCount, int nModeList, int nListModes, int nInitValue,
                      CWnd* pParent);

    int WriteModes(const int* modes, int first, int last) override;

private:
    int m_nInitValue;
};
