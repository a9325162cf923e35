// Fixture of the channel-parameter dialog tests: a simulated module on
// loopback with a connected handle, a stub owner panel that keeps every
// record it receives, the program directory in a temporary folder, scripted
// message boxes and file dialogs, and the four members of the family as a
// table.
#pragma once

#include "DeviceHandles.h"
#include "analog/pages/ChanParaSets.h"

#include <analog.h>
#include <server.h>
#include <usermsg.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim_test_util.h"

namespace chanpara {

// Register map of the simulated module, as the library addresses it.
constexpr int kHoldRange = 256, kHoldBindUpper = 386, kHoldBindLower = 403;
constexpr int kCoilDo = 0, kCoilPowerOn = 32, kCoilSafe = 64;
constexpr int kCoilResetMax = 256, kCoilResetMaxAvg = 272, kCoilResetMinAvg = 273, kCoilResetMin = 288;
constexpr int kCoilAvgEnable = 368, kCoilSampleEnable = 384;

// A logged request frame: start address; the word at a byte offset (10:
// for single writes the value, for block writes the quantity).
inline int Addr(const std::vector<uint8_t>& f) { return devtest::FrameAddress(f); }
inline int Word(const std::vector<uint8_t>& f, size_t at) { return devtest::FrameWord(f, at); }

// The owner panel: keeps a copy of every record it is sent.
class OwnerStub : public devtest::TestPanel {
public:
    explicit OwnerStub(const _DEVICE_INFO& info) : TestPanel(info, TRUE, nullptr, "数据采集") {
        OnMessage(WM_USER_CHANNELPARA, [this](WPARAM w, LPARAM l) -> LRESULT {
            EXPECT_EQ(w, WPARAM(0));
            records.push_back(*reinterpret_cast<const _CHANNEL_PARA*>(l));
            return 0;
        });
    }
    const _CHANNEL_PARA& Last() const { return records.back(); }
    std::vector<_CHANNEL_PARA> records;
};

// One member of the family.
struct Model {
    const char* name;            // for messages
    const ChanParaTraits* traits;
    const char* simModel;        // the module the dialog is made for
    std::function<CChanParaSetDialog*(const _DEVICE_INFO&, int count, const _RANGE_ITEM* items, CWnd* owner)> make;
    int altRange;                // a code of the table other than the module's default
};

template <class T>
CChanParaSetDialog* Make(const _DEVICE_INFO& info, int count, const _RANGE_ITEM* items, CWnd* owner) {
    return new T(info, 65535, count, items, owner);
}

inline const std::vector<Model>& Models() {
    static const std::vector<Model> models = {
        {"KVL-P7178S", &kChanParaKVLP7178S, "KVL-P7178S", Make<CKVLP7178S_ChanParaSet>, 12},
        {"KVL-P7157S", &kChanParaKVLP7157S, "KVL-P7157S", Make<CKVLP7157S_ChanParaSet>, 16},
        {"KVL-P7166S", &kChanParaKVLP7166S, "KVL-P7166S", Make<CKVLP7166S_ChanParaSet>, 64},
        {"KVL-P7174S", &kChanParaAI8, "KVL-P7174S", Make<CAI8ChannelSetDialog>, 12},
        {"KVL-P7174R", &kChanParaAI8, "KVL-P7174R", Make<CAI8ChannelSetDialog>, 130},
    };
    return models;
}

// Scripted message boxes and file dialogs that also keep the folder or file
// and the filter they were opened with.
struct FileDialogUi : apptest::ScriptedUi {
    std::vector<QString> dirs, filters;
    QString getSaveFileName(QWidget* p, const QString& caption, const QString& dir, const QString& filter) override {
        dirs.push_back(dir);
        filters.push_back(filter);
        return RecordingUiServices::getSaveFileName(p, caption, dir, filter);
    }
    QString getOpenFileName(QWidget* p, const QString& caption, const QString& dir, const QString& filter) override {
        dirs.push_back(dir);
        filters.push_back(filter);
        return RecordingUiServices::getOpenFileName(p, caption, dir, filter);
    }
};

class ChanParaTest : public devtest::SimModuleTest {
protected:
    void SetUp() override {
        devtest::SimModuleTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        for (CChanParaSetDialog*& d : dialogs)
            Destroy(d);
        dialogs.clear();
        owners.clear();
        devtest::SimModuleTest::TearDown();
    }

    // No test of the dialogs checks a time-out, but each request the module
    // refuses costs one receive time-out (the library drains the connection
    // after it): the sends get room on a loaded machine, the receives the
    // time-out for refusals.
    static constexpr int kRoomMs = devtest::kRoomMs;
    static constexpr int kRecvMs = devtest::kRefusalRecvMs;

    // A simulated module of that model on 127.0.0.<host>, connected, with
    // its factory settings in place (so that a test may change them).
    _DEVICE_INFO StartModule(const std::string& model, int host = 71) {
        const _DEVICE_INFO info = devtest::SimModuleTest::StartModule(model, host, kRoomMs, kRecvMs);
        sim::analog::sample(Dev());
        return info;
    }

    OwnerStub* NewOwner(const _DEVICE_INFO& info) {
        owners.push_back(std::make_unique<OwnerStub>(info));
        return owners.back().get();
    }

    // The dialog as its panel makes it: constructed with the model's range
    // table, then created with the owner as parent (hidden).
    CChanParaSetDialog* Open(const Model& m, const _DEVICE_INFO& info, CWnd* owner) {
        return Open(m, info, owner, m.traits->rangeCount, m.traits->ranges);
    }
    CChanParaSetDialog* Open(const Model& m, const _DEVICE_INFO& info, CWnd* owner, int count,
                             const _RANGE_ITEM* items) {
        CChanParaSetDialog* d = m.make(info, count, items, owner);
        EXPECT_TRUE(d->Create(m.traits->dialogId, owner));
        dialogs.push_back(d);
        return d;
    }
    // A module of the model at the next free address, prepared, then its
    // dialog with a stub owner.
    struct Opened {
        _DEVICE_INFO info;
        OwnerStub* owner;
        CChanParaSetDialog* d;
    };
    Opened StartAndOpen(const Model& m, const std::function<void(sim::Device&)>& prepare = {}) {
        const _DEVICE_INFO info = StartModule(m.simModel, 71 + int(modules.size()));
        if (prepare)
            prepare(Dev());
        OwnerStub* owner = NewOwner(info);
        CChanParaSetDialog* d = Open(m, info, owner);
        // The dialog starts from the module's settings: its first read
        // succeeded (without it the dialog starts from zeros, and a test
        // would go on from them).
        EXPECT_EQ(owner->records.empty() ? -1 : owner->records.front().nRangeCode[0], Dev().holding(kHoldRange))
            << "the dialog's first read";
        return {info, owner, d};
    }
    // As the panel does: the window first, then the object.
    static void Destroy(CChanParaSetDialog*& d) { devtest::DestroyAndDelete(d); }
    void Close(CChanParaSetDialog* d) {
        for (auto& q : dialogs)
            if (q == d)
                Destroy(q);
    }

    // The module's file in the program directory.
    QString ParamFile(const char* model, const char* ip = "127.0.0.71") const {
        return dir.path() + QStringLiteral("/%1(%2).ini").arg(QString::fromUtf8(model), QString::fromUtf8(ip));
    }

    static QAbstractButton* Button(CWnd* w, int id) { return qobject_cast<QAbstractButton*>(w->GetDlgItem(id)); }
    static QComboBox* Combo(CWnd* w, int id) { return w->GetDlgItemAs<QComboBox>(id); }
    static QString Text(CWnd* w, int id) { return w->GetDlgItemText(id); }
    static bool Enabled(CWnd* w, int id) { return w->GetDlgItem(id) && w->GetDlgItem(id)->isEnabled(); }
    static bool Checked(CWnd* w, int id) { return w->IsDlgButtonChecked(id) == BST_CHECKED; }
    // A user's choice in a drop-down list.
    static void Choose(CWnd* w, int id, int item) {
        QComboBox* box = Combo(w, id);
        ASSERT_NE(box, nullptr);
        apptest::ChooseEntry(box, item);
    }
    static void Type(CWnd* w, int id, const QString& text) { w->GetDlgItemAs<QLineEdit>(id)->setText(text); }

    // Request frames of the module with that function code (and address).
    std::vector<std::vector<uint8_t>> Frames(int fc, int addr = -1) const {
        return devtest::FramesOf(*modules.back(), fc, addr);
    }
    // Single-coil writes to that coil: the values written, in order.
    std::vector<int> CoilWrites(int coil) const {
        std::vector<int> v;
        for (auto& f : Frames(5, coil))
            v.push_back(Word(f, 10) == 0xFF00 ? 1 : 0);
        return v;
    }

    QTemporaryDir dir;
    apptest::ScopedEnv programDir{"ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path())};
    FileDialogUi ui;
    std::vector<std::unique_ptr<OwnerStub>> owners;
    std::vector<CChanParaSetDialog*> dialogs;
};

}  // namespace chanpara
