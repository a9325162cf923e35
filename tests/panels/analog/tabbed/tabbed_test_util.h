// Fixture of the tabbed analog panel tests: a simulated module on loopback
// with a connected handle, the panel made by its model table factory and
// created as the device tree creates it, the program directory (channel
// parameter files, the CSV file) in a temporary folder, scripted message
// boxes, and the five models as a table.
#pragma once

#include "Conversions.h"
#include "DeviceHandles.h"
#include "HistoryCsv.h"
#include "WaveView_Avg.h"
#include "analog/TabbedAnalogPanels.h"
#include "analog/pages/SaveDataDlg_csv.h"
#include "digital/KVLP7000S_DO2.h"

#include <analog.h>
#include <analog_signal.h>
#include <controls.h>
#include <usermsg.h>
#include <server.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sim_test_util.h"

namespace tabbedtest {

// Register map of the simulated module, as the library addresses it.
constexpr int kInAvg = 256, kInTemp = 399, kInMaxAvg = 400, kInMinAvg = 417;
constexpr int kHoldTrim = 287;
constexpr int kCoilDo = 0, kCoilOpen = 304, kCoilSampleEnable = 384;

// The count of a logged read or multiple write.
inline int Count(const std::vector<uint8_t>& f) { return devtest::FrameWord(f, 10); }

using Factory = CKVLP7000S_BaseClass* (*)(const _DEVICE_INFO&, const QString&);

// One model of the family.
struct Model {
    const char* name;
    const TabbedPanelTraits* traits;
    Factory make;
    UINT idd;       // the named class's resource
    int range;      // the module's input range after factory defaults
    int inputs;     // inputs the module has (sampled by default)
};

inline const std::vector<Model>& Models() {
    static const std::vector<Model> models = {
        {"KVL-P7178S", &kTraitsKVLP7178S, MakeKVLP7178S, CKVLP7178S::IDD, 9, 8},
        {"KVL-P7157S", &kTraitsKVLP7157S, MakeKVLP7157S, CKVLP7157S::IDD, 17, 8},
        {"KVL-P7166S", &kTraitsKVLP7166S, MakeKVLP7166S, CKVLP7166S::IDD, 32, 6},
        {"KVL-P7174S", &kTraitsKVLP7174S, MakeKVLP7174S, CKVLP7174S::IDD, 9, 4},
        {"KVL-P7174R", &kTraitsKVLP7174R, MakeKVLP7174R, CKVLP7174R::IDD, 9, 4},
    };
    return models;
}
inline const Model& ModelOf(const char* name) {
    for (const Model& m : Models())
        if (std::string(m.name) == name)
            return m;
    return Models().front();
}

// The engineering text of a raw code on a range (the conversion's rule).
inline QString Eng(int range, uint16_t code) {
    QString text;
    CodeToValueText(range, code, nullptr, &text);
    return text;
}

// Threads of this process now that carry the process's own name (ours and
// the simulator's; Qt's pool threads, which come and go with painting, have
// names of their own).
inline int ThreadCount() {
    auto nameOf = [](const QString& statDir) {
        QFile f(statDir + QStringLiteral("/comm"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray own = nameOf(QStringLiteral("/proc/self"));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int n = 0;
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        n += nameOf(tasks.filePath(t)) == own ? 1 : 0;
    return n;
}

class TabbedTest : public devtest::SimModuleTest {
protected:
    void SetUp() override {
        devtest::SimModuleTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        Close();
        devtest::SimModuleTest::TearDown();
    }

    // A module of the model on 127.0.0.<host>, sampled once, with codes set
    // by `prepare`; then the panel as the tree makes it, shown.
    CTabbedAnalogPanel* Open(const Model& m, int host, const std::function<void(sim::Device&)>& prepare = {}) {
        info = StartModule(m.name, host);
        sim::analog::sample(Dev());
        if (prepare)
            prepare(Dev());
        model = &m;
        return Reopen();
    }
    // Another panel on the same module.
    CTabbedAnalogPanel* Reopen() {
        Close();
        panel = dynamic_cast<CTabbedAnalogPanel*>(model->make(info, QStringLiteral("数据采集")));
        EXPECT_NE(panel, nullptr);
        EXPECT_TRUE(panel->Create(model->idd, nullptr));
        panel->ShowWindow(SW_SHOW);
        return panel;
    }
    // As the tree does: the window first, then the object.
    void Close() { devtest::DestroyAndDelete(panel); }
    const TabbedPanelTraits& T() const { return panel->Traits(); }

    QAbstractButton* Button(CWnd* w, int id) const { return qobject_cast<QAbstractButton*>(w->GetDlgItem(id)); }
    bool Enabled(int id) const { return panel->GetDlgItem(id) && panel->GetDlgItem(id)->isEnabled(); }
    void Click(int id) { Button(panel, id)->click(); }
    void Start() { Click(T().start); }
    void Stop() { Click(T().stop); }
    // The user types an interval and leaves the edit.
    void SetInterval(const QString& text) {
        panel->GetDlgItemAs<QLineEdit>(T().intervalEdit)->setText(text);
        panel->OnEnKillfocusInterval();
    }
    QString IntervalText() const { return panel->GetDlgItemText(T().intervalEdit); }
    // The user picks a tab.
    void SelectTab(int index) {
        panel->GetDlgItemAs<CTabCtrl>(T().tab)->SetCurSel(index);
        panel->OnTcnSelchangeTab();
    }
    void SaveOn() {
        Button(panel->SaveBar(), CSaveDataDlg_csv::IDC_CHECK_SAVE)->click();
        ASSERT_TRUE(panel->SaveBar()->IsSaving());
    }
    void SaveOff() { Button(panel->SaveBar(), CSaveDataDlg_csv::IDC_CHECK_SAVE)->click(); }
    // The channel settings as the dialog would send them.
    void SendSettings(const _CHANNEL_PARA& para) {
        panel->SendMessage(WM_USER_CHANNELPARA, 0, reinterpret_cast<LPARAM>(&para));
    }
    _CHANNEL_PARA CurrentSettings() const { return panel->Settings()->para; }

    // Rows a list page was sent since its count was last reset.
    static int Rows(CAnalogListPage* page) { return page->m_nReadCount; }
    bool WaitRows(CAnalogListPage* page, int n, int timeoutMs = 10000) {
        return apptest::WaitFor([&] { return Rows(page) >= n; }, timeoutMs);
    }
    // The texts of a table's last row shown, without the read number.
    static QStringList LastRow(CAnalogListPage* page, CListCtrl* list) {
        page->RefreshTables();
        QStringList texts;
        const int row = list->GetItemCount() - 1;
        if (row < 0)
            return texts;
        for (int col = 1; col < list->GetColumnCount(); ++col)
            texts << list->GetItemText(row, col);
        return texts;
    }
    QStringList LastRealTimeRow() const { return LastRow(panel->RealTimePage(), panel->RealTimePage()->m_listData); }

    // Request frames of the module with that function code (and address).
    std::vector<std::vector<uint8_t>> Frames(int fc, int addr = -1) const {
        return devtest::FramesOf(*modules.back(), fc, addr);
    }
    size_t AiReads() const { return Frames(4, kInAvg).size(); }
    // Waits (bounded) until the current run's thread has ended.
    bool WaitThreadEnd(int timeoutMs = 10000) {
        return apptest::WaitFor([&] { return !panel->IsThreadAlive(); }, timeoutMs);
    }

    // The CSV file's lines (without their line ends), the last empty one left out.
    QString CsvPath() const { return panel->SaveBar()->m_strFilePath; }
    QStringList CsvLines() const {
        QFile f(CsvPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& l : analog::csv::splitLines(f.readAll()))
            if (!l.isEmpty())
                lines << QString::fromLocal8Bit(l);
        return lines;
    }
    static bool IsDataLine(const QString& line) { return line.size() > 20 && line[4] == u'-' && line[10] == u':'; }
    QStringList DataLines() const {
        QStringList out;
        for (const QString& l : CsvLines())
            if (IsDataLine(l))
                out << l;
        return out;
    }
    // The value fields of a data line.
    static QStringList Fields(const QString& line) {
        QStringList f = line.split(QStringLiteral(","));
        f.removeFirst();
        for (QString& s : f)
            s = s.trimmed();
        return f;
    }

    QTemporaryDir dir;
    apptest::ScopedEnv programDir{"ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path())};
    apptest::ScriptedUi ui;
    const Model* model = nullptr;
    _DEVICE_INFO info{};
    CTabbedAnalogPanel* panel = nullptr;
};

}  // namespace tabbedtest
