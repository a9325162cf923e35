// What the digital channel pages (DI and DO, of every model) share: the
// page's channel, the panel's mode table, the mode list with its apply
// buttons, the handlers of the controls every page has and their
// registration, and the showing of control groups.  A page names its
// controls (ChannelPageIds), supplies how its channel is read
// (RefreshChannel), which call writes a mode, and what its own buttons do.
#pragma once

#include "DigitalCommon.h"
#include "KVLP7000S_BaseClass.h"

#include <atomic>
#include <initializer_list>

// The controls that every channel page has (0: the page has none).  The
// page base registers their handlers.
struct ChannelPageIds {
    int modeList = 0;        // CBN_SELCHANGE: OnSelChangeMode
    int listModes = 0;       // how many of the list's entries are modes (0: all)
    int applyCurrent = 0;    // OnApplyCurrent: the selected mode to this channel
    int applyAll = 0;        // OnApplyAll: the selected mode to every channel
    int setCurrent = 0;      // OnSetCurrent: the page's settings to this channel
    int setAll = 0;          // OnSetAll: the page's settings to every channel
    int output = 0;          // DO pages: OnOutputSwitch
    int levelLed = 0;        // DO pages: the output's LED
    int lowWidth = 0;        // DO pages: EN_CHANGE and EN_KILLFOCUS of the
    int highWidth = 0;       //   pulse widths: OnWidthChanged
};

class CDigitalChannelPage : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    ~CDigitalChannelPage() override;

    // A shown page reads its channel anew.
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    // Reads the channel's settings from the module and shows the controls of
    // its mode.
    virtual void RefreshChannel() = 0;
    // Gives the page another channel of its panel (0 .. channel count - 1).
    virtual void SetChannel(int ch);

    // Handlers of the shared controls.
    // Writes the selected mode to the page's channel, then reads it back.
    void OnApplyCurrent();
    // Writes the selected mode to every channel (refreshed after it where
    // the page says so).
    void OnApplyAll();
    // The mode list's selection changed: the controls of that mode.
    virtual void OnSelChangeMode() = 0;
    virtual void OnSetCurrent() = 0;
    virtual void OnSetAll() = 0;
    // DO pages (CDigitalOutputPage).
    virtual void OnOutputSwitch() {}
    virtual void OnWidthChanged() {}
    // WM_USER_UPDATEDATA from the panel's poll thread.
    virtual LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam) = 0;

    int m_nChannel;
    int m_nChannelCount;
    std::atomic<int>* m_pModes;
    int m_nModeBuf[digital::kMaxChannels] = {};

protected:
    // ids: the page's shared controls; pModes stays the panel's.
    // refreshAfterApplyAll: the page reads its channel again after "应用所有通道".
    CDigitalChannelPage(UINT nIDTemplate, _DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes,
                        int nChannel, int nChannelCount, const ChannelPageIds& ids, bool refreshAfterApplyAll,
                        CWnd* pParent);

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

private:
    int m_nModeList;
    int m_nListModes;
    bool m_bRefreshAfterApplyAll;
};

// What the DO pages share besides: the output switch and the output's level,
// the pulse rate of the typed widths.
class CDigitalOutputPage : public CDigitalChannelPage {
    Q_OBJECT
public:
    ~CDigitalOutputPage() override;

    // The panel's count of output writes: the output switch counts its
    // writes there, so that a poll that read the levels before a write does
    // not show them as current.  Optional.
    void SetOutputWriteCounter(std::atomic<uint32_t>* counter) { m_pOutputWrites = counter; }
    // The output's level from the panel's poll thread.
    LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam) override;

protected:
    CDigitalOutputPage(UINT nIDTemplate, _DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes,
                       int nChannel, int nChannelCount, const ChannelPageIds& ids, CWnd* pParent);

    int WriteModes(const int* modes, int first, int last) override;

    // The frequency and duty cycle that the typed widths give.
    void ShowPulseRate(int idFrequency, int idDuty);
    // The output level shown by the LED and the output switch.
    void ShowOutputLevel(bool high);
    // Writes the output switch's state (BST_CHECKED: high) to the page's
    // channel alone, counted in the panel's count of output writes.  Returns
    // the module's answer, 0 without a module.
    int WriteOutputSwitch(UINT state);
    // A switch that could not be written goes back to what the output still
    // is (state: the switch's state that was to be written).
    void RevertOutputSwitch(UINT state);

private:
    int m_nOutput, m_nLevelLed, m_nLowWidth, m_nHighWidth;
    std::atomic<uint32_t>* m_pOutputWrites = nullptr;
};

// The counter and latch controls of the DI pages (0: the page has none).
struct InputPageIds {
    int startStop = 0;       // OnStartStop: the channel's counter
    int clearCount = 0;      // OnClearCount
    int clearLatch = 0;      // OnClearLatch
    int clearOverflow = 0;   // OnClearOverflow: clears the flag, shows 0 in `overflow`
    int overflow = 0;
    int initValue = 0;       // the initial count's edit, written by setInit
    int setInit = 0;         // OnSetInitValue
    // What WM_USER_UPDATEDATA shows: the level and latch LEDs, the count and
    // the frequency (frequencyDivisor: the module's counts per hertz).
    int levelLed = 0;
    int latchLed = 0;
    int count = 0;
    int frequency = 0;
    int frequencyDivisor = 10;
};

// What the DI pages share besides: the counter and latch actions on the
// page's channel, and their registration.
class CDigitalInputPage : public CDigitalChannelPage {
    Q_OBJECT
public:
    // The entries of the mode list, modes 1 to 5.
    static constexpr const char* kModeNames[] = {"DI输入", "低到高锁存", "高到低锁存", "计数器", "频率"};

    ~CDigitalInputPage() override;

    void OnClearCount();
    void OnClearLatch();
    void OnClearOverflow();
    // Writes the typed initial count of the page's channel.
    void OnSetInitValue();
    // Starts or stops the channel's counter.
    virtual void OnStartStop() = 0;
    // The values of the panel's poll thread.
    LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam) override;

protected:
    CDigitalInputPage(UINT nIDTemplate, _DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes,
                      int nChannel, int nChannelCount, const ChannelPageIds& ids, const InputPageIds& inputIds,
                      CWnd* pParent);

    int WriteModes(const int* modes, int first, int last) override;

    // The counter's start/stop button: "停止" while the counter runs.
    static QString StartStopText(bool running);
    void SetStartStopText(bool running);

private:
    InputPageIds m_inputIds;
};
