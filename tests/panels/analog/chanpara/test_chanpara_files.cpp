// The channel parameter files of the dialogs: loaded at the start, saved at
// destruction, exported and imported through the file dialog service, and
// "复位参数"; damaged files and failed writes never end the program.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "chanpara_test_util.h"
#include "file_size_limit.h"

namespace chanpara {
namespace {

using D = CChanParaSetDialog;

// Fixture helpers: file I/O and a fixed edit whose result ExpectEdited checks.
class Files : public ChanParaTest {
protected:
    // Returns an empty array when the file cannot be opened, so a test that needs an existing file
    // asserts the result is not empty.
    static QByteArray Bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An ASSERT in a void helper leaves only the helper, but it still marks the test as failed.
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Channel 1 in custom mode with its own unit and limits, channel 2
    // renamed and shown in raw codes.
    static void Edit(D* d) {
        Choose(d, D::IDC_COMBO_MODE_FIRST + 1, DISPLAY_CUSTOM);
        Type(d, D::IDC_EDIT_LOWER_FIRST + 1, QStringLiteral("-1.5"));
        Type(d, D::IDC_EDIT_UPPER_FIRST + 1, QStringLiteral("2.25"));
        Type(d, D::IDC_EDIT_UNIT_FIRST + 1, QStringLiteral("kPa"));
        Button(d, D::IDC_BUTTON_APPLY_FIRST + 1)->click();
        Type(d, D::IDC_EDIT_NAME_FIRST + 2, QStringLiteral("流量"));
        d->OnNameEnter(2);
        Choose(d, D::IDC_COMBO_MODE_FIRST + 2, DISPLAY_RAWCODE);
    }
    // What Edit leaves in a record. dUpper[3] is channel 2's raw full scale, because limits are
    // indexed ch + 1.
    static void ExpectEdited(const _CHANNEL_PARA& r, const char* what) {
        EXPECT_EQ(r.nDisplayMode[1], DISPLAY_CUSTOM) << what;
        EXPECT_EQ(r.dLower[2], -1.5) << what;
        EXPECT_EQ(r.dUpper[2], 2.25) << what;
        EXPECT_EQ(r.strUnit[1], QStringLiteral("kPa")) << what;
        EXPECT_EQ(r.strName[2], QStringLiteral("流量")) << what;
        EXPECT_EQ(r.nDisplayMode[2], DISPLAY_RAWCODE) << what;
        EXPECT_EQ(r.dUpper[3], 65535.0) << what;
    }
};

// Per model: no file at the first start. Close saves the edits, and the next start loads them,
// except that channel 0's engineering unit and limits come from its current range.
TEST_F(Files, SavedAtDestructionLoadedAtTheNextStart) {
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        const _DEVICE_INFO info = StartModule(m.simModel, 71 + int(modules.size()));
        // ParamFile gives the path of the file for this model and module, which the dialog keeps
        // in m_strParamFile.
        const QString file = ParamFile(m.simModel, info.szIP);
        D* d = Open(m, info, NewOwner(info));
        EXPECT_FALSE(QFileInfo::exists(file)) << "the first start has no file";
        EXPECT_EQ(d->m_strParamFile, file);
        Edit(d);
        Close(d);
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_TRUE(ui.boxes.empty());

        // Channel 0's stored engineering limits give way to its present range.
        Dev().setHolding(kHoldRange, uint16_t(m.altRange));
        OwnerStub* owner = NewOwner(info);
        d = Open(m, info, owner);
        ASSERT_EQ(owner->records.size(), 1u);
        ExpectEdited(owner->Last(), "after the load");
        double upper = 0, lower = 0;
        EXPECT_EQ(owner->Last().strUnit[0], RangeCodeToUnit(m.altRange, &upper, &lower));
        EXPECT_EQ(owner->Last().dUpper[1], upper);
        EXPECT_EQ(Combo(d, D::IDC_COMBO_MODE_FIRST + 1)->currentIndex(), DISPLAY_CUSTOM);
        EXPECT_TRUE(Enabled(d, D::IDC_EDIT_UNIT_FIRST + 1));
        // The loaded custom limit is shown with three decimals.
        EXPECT_EQ(Text(d, D::IDC_EDIT_UPPER_FIRST + 1), QStringLiteral("2.250"));
        EXPECT_EQ(Text(d, D::IDC_EDIT_NAME_FIRST + 2), QStringLiteral("流量"));
        EXPECT_EQ(Text(d, D::IDC_STATIC_NAME_FIRST + 2), QStringLiteral("流量"));
    }
}

// Each damaged or foreign file gives the default record and one message naming the file. The
// dialog still works, and the file it writes at destruction loads at the next start without
// another message.
TEST_F(Files, DamagedOrForeignFileAtStartGivesDefaultsAndAUsableDialog) {
    const Model& m = Models().front();
    const _DEVICE_INFO info = StartModule(m.simModel);
    const QString file = ParamFile(m.simModel);
    const QByteArray cases[] = {
        QByteArray::fromHex("FFFF01001400") + "CSerializeParameters" + QByteArray(10, '\xFF'),  // lengths beyond the end
        QByteArray::fromHex("FFFF01000A00") + "CSomeOther" + QByteArray(2000, '\0'),            // foreign class
        QByteArray("[Color]\r\nbackground=1\r\n"),                                                // not an archive
    };
    for (const QByteArray& bytes : cases) {
        Write(file, bytes);
        ui.boxes.clear();
        OwnerStub* owner = NewOwner(info);
        D* d = Open(m, info, owner);
        ASSERT_EQ(owner->records.size(), 1u);
        EXPECT_EQ(owner->Last().strName[0], QStringLiteral("通道0"));
        EXPECT_EQ(owner->Last().strUnit[0], QStringLiteral("V"));
        // Exactly one message box, starting with the load-failure text and naming the file.
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("通道参数文件无法读取，已使用默认参数")));
        EXPECT_TRUE(ui.boxes[0].text.contains(file));
        // Usable: a change reaches the owner; the destruction writes a good file.
        Choose(d, D::IDC_COMBO_MODE_FIRST, DISPLAY_RAWCODE);
        EXPECT_EQ(owner->records.size(), 2u);
        Close(d);
        // The file written at destruction starts with the same leading bytes as the first case's
        // header.
        EXPECT_TRUE(Bytes(file).startsWith(QByteArray::fromHex("FFFF01001400") + "CSerializeParameters"));
        OwnerStub* again = NewOwner(info);
        Open(m, info, again);
        EXPECT_EQ(again->Last().nDisplayMode[0], DISPLAY_RAWCODE);
        // The count stays 1, so loading the rewritten file raised no second message.
        EXPECT_EQ(ui.boxes.size(), 1u) << "the rewritten file loads";
        Close(dialogs.back());
        // Removed so the next case starts from its own bytes alone.
        QFile::remove(file);
    }
}

// A save that fails at destruction shows one message naming the file. The existing file keeps its
// bytes, and the dialog still leaves the page list.
TEST_F(Files, AFailedSaveAtDestructionIsReportedAndTheDestructionCompletes) {
    const Model& m = Models()[2];
    const _DEVICE_INFO info = StartModule(m.simModel);
    const QString file = ParamFile(m.simModel);
    {
        // An old file that a failed save must leave whole.
        D* d = Open(m, info, NewOwner(info));
        Close(d);
    }
    const QByteArray old = Bytes(file);
    ASSERT_FALSE(old.isEmpty());
    D* d = Open(m, info, NewOwner(info));
    Edit(d);
    {
        // The limit holds only inside this block, so only the save during Close hits it.
        FileSizeLimit limit(100);  // every write beyond 100 bytes fails
        Close(d);
    }
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("通道参数文件保存失败")));
    EXPECT_TRUE(ui.boxes[0].text.contains(file));
    // The old file is byte for byte the same after the failed save.
    EXPECT_EQ(Bytes(file), old);
    EXPECT_TRUE(host.pages.empty()) << "no destroyed dialog is left in the page list";
}

// When the owner's window is destroyed first, the dialog is destroyed with it, and the file is
// saved then. Deleting the owner object later deletes the dialog without a second save.
TEST_F(Files, APanelWhoseWindowGoesFirstTakesItsDialogAlongAndTheFileIsSavedOnce) {
    const Model& m = Models()[1];
    const _DEVICE_INFO info = StartModule(m.simModel);
    OwnerStub* owner = NewOwner(info);
    // Made and created by hand, with the owner as parent.
    D* d = m.make(info, m.traits->rangeCount, m.traits->ranges, owner);
    ASSERT_TRUE(d->Create(m.traits->dialogId, owner));
    // QPointer becomes null once the dialog object is deleted.
    QPointer<QObject> alive(d);
    Edit(d);
    owner->DestroyWindow();  // the panel's window, its dialog with it
    ASSERT_TRUE(QFileInfo::exists(ParamFile(m.simModel)));
    EXPECT_FALSE(zavix::HasPanelPage(d));
    // Removing the file now lets a second save show up as a new file.
    QFile::remove(ParamFile(m.simModel));
    owners.clear();  // the panel object: the dialog goes with it
    EXPECT_TRUE(alive.isNull());
    EXPECT_FALSE(QFileInfo::exists(ParamFile(m.simModel))) << "saved once, when the window went";
    EXPECT_TRUE(ui.boxes.empty());
}

// Export writes the parameters without notifying the owner, and a cancelled dialog does nothing.
// Import loads them into another module's dialog and notifies its owner. A damaged file fails with
// one message; a file that does not exist changes nothing and shows nothing.
TEST_F(Files, ExportAndImportThroughTheFileDialogs) {
    const Model& m = Models().front();
    const _DEVICE_INFO info = StartModule(m.simModel);
    OwnerStub* owner = NewOwner(info);
    D* d = Open(m, info, owner);
    Edit(d);
    const size_t sent = owner->records.size();

    // Export: the save dialog opens on the module's file; the chosen file
    // gets the parameters and the owner hears nothing.
    const QString exported = dir.filePath(QStringLiteral("export"));
    ui.fileNames = {exported};
    Button(d, D::IDC_BUTTON_EXPORT)->click();
    ASSERT_EQ(ui.fileDialogs.size(), 1u);
    EXPECT_EQ(ui.fileDialogs[0], platform::RecordingUiServices::FileDialog::Save);
    EXPECT_EQ(ui.dirs[0], ParamFile(m.simModel));
    EXPECT_EQ(ui.filters[0], QStringLiteral("abc(*.ini);;All(*.*)"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("export.ini")))) << "the default extension";
    EXPECT_EQ(owner->records.size(), sent);
    // A cancelled dialog does nothing.
    Button(d, D::IDC_BUTTON_EXPORT)->click();
    EXPECT_EQ(ui.fileDialogs.size(), 2u);
    EXPECT_TRUE(ui.boxes.empty());

    // Import into a fresh dialog of another module: the parameters, the
    // display modes applied as at the start, the owner notified.
    const _DEVICE_INFO other = StartModule(m.simModel, 72);
    OwnerStub* owner2 = NewOwner(other);
    D* d2 = Open(m, other, owner2);
    ui.fileNames = {dir.filePath(QStringLiteral("export.ini"))};
    Button(d2, D::IDC_BUTTON_IMPORT)->click();
    EXPECT_EQ(ui.fileDialogs.back(), platform::RecordingUiServices::FileDialog::Open);
    EXPECT_EQ(ui.dirs.back(), ParamFile(m.simModel, "127.0.0.72"));
    EXPECT_EQ(ui.filters.back(), QStringLiteral("配置文件(*.ini);;All(*.*)"));
    // The import adds exactly one record to the start's.
    ASSERT_EQ(owner2->records.size(), 2u);
    ExpectEdited(owner2->Last(), "imported");
    EXPECT_EQ(Combo(d2, D::IDC_COMBO_MODE_FIRST + 1)->currentIndex(), DISPLAY_CUSTOM);
    EXPECT_TRUE(Enabled(d2, D::IDC_BUTTON_APPLY_FIRST + 1));
    // Imported raw channel 2: the integer full scale and a disabled edit.
    EXPECT_EQ(Text(d2, D::IDC_EDIT_UPPER_FIRST + 2), QStringLiteral("65535"));
    EXPECT_FALSE(Enabled(d2, D::IDC_EDIT_UPPER_FIRST + 2));
    EXPECT_EQ(Text(d2, D::IDC_STATIC_NAME_FIRST + 2), QStringLiteral("流量"));
    EXPECT_FALSE(QFileInfo::exists(ParamFile(m.simModel, "127.0.0.72"))) << "the module's own file waits for the destruction";

    // A damaged file or a missing one changes nothing.
    Write(dir.filePath(QStringLiteral("bad.ini")), QByteArray::fromHex("FFFF01001400") + "CSerializeParameters");
    ui.fileNames = {dir.filePath(QStringLiteral("bad.ini"))};
    Button(d2, D::IDC_BUTTON_IMPORT)->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("导入配置失败")));
    // A file that does not exist: no record and no second message.
    ui.fileNames = {dir.filePath(QStringLiteral("missing.ini"))};
    Button(d2, D::IDC_BUTTON_IMPORT)->click();
    EXPECT_EQ(owner2->records.size(), 2u);
    EXPECT_EQ(ui.boxes.size(), 1u);
    // Checked on m_ChannelPara directly: neither failed import changed the dialog's state.
    ExpectEdited(d2->m_ChannelPara, "after refused imports");
}

// A path into folders that do not exist fails with one message. A name without an extension that
// matches an existing .ini asks with a yes/no box first; the answer IDNO leaves the file as it
// was.
TEST_F(Files, ExportToAnUnwritablePlaceIsReported) {
    const Model& m = Models()[3];
    const _DEVICE_INFO info = StartModule(m.simModel);
    D* d = Open(m, info, NewOwner(info));
    ui.fileNames = {dir.filePath(QStringLiteral("no/such/folder/x.ini"))};
    Button(d, D::IDC_BUTTON_EXPORT)->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("导出配置失败")));
    // Without an extension over an existing file: asked first.
    ui.fileNames = {dir.filePath(QStringLiteral("x"))};
    Write(dir.filePath(QStringLiteral("x.ini")), "keep");
    ui.boxAnswers = {IDNO};
    Button(d, D::IDC_BUTTON_EXPORT)->click();
    EXPECT_EQ(Bytes(dir.filePath(QStringLiteral("x.ini"))), QByteArray("keep"));
    EXPECT_EQ(ui.boxes.back().type & MB_YESNO, UINT(MB_YESNO));
}

// A six-channel file imported into an eight-channel dialog: channels 0 to 5 take the file's names
// and modes. Channel 5's unit comes from this module's range, and channels 6 and 7 fall back to
// engineering units as at the start.
TEST_F(Files, ImportOfASixChannelFileGivesTheOtherChannelsTheirRangeAsAtStart) {
    const Model& six = Models()[2];
    const Model& eight = Models().front();
    const _DEVICE_INFO info6 = StartModule(six.simModel, 71);
    D* d6 = Open(six, info6, NewOwner(info6));
    Type(d6, D::IDC_EDIT_NAME_FIRST + 5, QStringLiteral("六"));
    d6->OnNameEnter(5);
    Close(d6);

    const _DEVICE_INFO info8 = StartModule(eight.simModel, 72);
    // Channel 7 on code 12, whose unit and limits the checks below expect.
    Dev().setHolding(kHoldRange + 7, 12);
    OwnerStub* owner = NewOwner(info8);
    D* d8 = Open(eight, info8, owner);
    // Channel 7 is set to custom first, so the reset to engineering by the import is visible.
    Choose(d8, D::IDC_COMBO_MODE_FIRST + 7, DISPLAY_CUSTOM);
    ui.fileNames = {ParamFile(six.simModel, "127.0.0.71")};
    Button(d8, D::IDC_BUTTON_IMPORT)->click();
    const _CHANNEL_PARA& r = owner->Last();
    EXPECT_EQ(r.strName[5], QStringLiteral("六"));
    EXPECT_EQ(r.strUnit[5], QStringLiteral("V")) << "channel 5's unit is that of its range on this module";
    EXPECT_TRUE(r.strName[6].isEmpty());
    EXPECT_EQ(r.nDisplayMode[7], DISPLAY_ENGINEERING);
    EXPECT_EQ(r.strUnit[7], QStringLiteral("mA"));
    EXPECT_EQ(r.dLower[8], 4.0);
    EXPECT_EQ(r.dUpper[8], 20.0);
    EXPECT_EQ(Combo(d8, D::IDC_COMBO_MODE_FIRST + 7)->currentIndex(), DISPLAY_ENGINEERING);
    EXPECT_FALSE(Enabled(d8, D::IDC_EDIT_UNIT_FIRST + 7));
}

// "复位参数" rereads the ranges with one code-3 frame and sends one record. Names, modes and units go
// back to defaults and engineering values for the module's current ranges, while each range combo
// keeps its selection.
TEST_F(Files, ResetParametersRereadsTheRangesAndAppliesEngineeringUnits) {
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        auto [info, owner, d] = StartAndOpen(m);
        Edit(d);
        const int selected = Combo(d, D::IDC_COMBO_RANGE_FIRST + 1)->currentIndex();
        // The module's range changes after the combo was read, so the reread must pick up
        // altRange.
        Dev().setHolding(kHoldRange + 1, uint16_t(m.altRange));  // changed behind the dialog's back
        Module().clearFrames();
        const size_t sent = owner->records.size();
        Button(d, D::IDC_BUTTON_RESET_PARAMS)->click();
        EXPECT_EQ(Frames(3, kHoldRange).size(), 1u);
        ASSERT_EQ(owner->records.size(), sent + 1);
        const _CHANNEL_PARA& r = owner->Last();
        double upper = 0, lower = 0;
        const QString unit = RangeCodeToUnit(m.altRange, &upper, &lower);
        EXPECT_EQ(r.nRangeCode[1], m.altRange);
        for (int ch = 0; ch < m.traits->channels; ++ch) {
            EXPECT_EQ(r.strName[ch], QStringLiteral("通道%1").arg(ch));
            EXPECT_EQ(r.nDisplayMode[ch], DISPLAY_ENGINEERING);
            EXPECT_EQ(Combo(d, D::IDC_COMBO_MODE_FIRST + ch)->currentIndex(), DISPLAY_ENGINEERING);
            EXPECT_FALSE(Enabled(d, D::IDC_BUTTON_APPLY_FIRST + ch)) << "the engineering rows are locked again";
        }
        EXPECT_EQ(r.strUnit[1], unit);
        EXPECT_EQ(r.dUpper[2], upper);
        EXPECT_EQ(Text(d, D::IDC_EDIT_UPPER_FIRST + 1), QString::asprintf("%.3f", upper));
        EXPECT_EQ(Text(d, D::IDC_EDIT_NAME_FIRST + 2), QStringLiteral("通道2"));
        // The combo keeps its earlier selection even though the record now holds altRange.
        EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST + 1)->currentIndex(), selected) << "the range boxes keep theirs";
    }
}

}  // namespace
}  // namespace chanpara
