// IP/MAC filter page and timed data sending page against the simulated module.
#include "IpMacFilterPage.h"
#include "TimedSendPage.h"

#include <controls.h>

#include "pages_test_util.h"

namespace {

using pagetest::PageTest;
using pagetest::Req;

// Mirrors the arguments of `Get/SetIPMACFilter`: the mode, an 8-bit row mask for IP and one for
// MAC, eight 4-byte IP rows and eight 6-byte MAC rows. Each array is contiguous, so `&x[0][0]`
// passes the whole table.
struct Filter {
    short mode = 0, ipEnable = 0, macEnable = 0;
    BYTE ip[8][4] = {};
    BYTE mac[8][6] = {};
};

class FilterPage : public PageTest {
protected:
    // Only creates the page; it reads the module when it is shown, not here.
    std::unique_ptr<CIPMACFilter> MakePage() {
        auto page = std::make_unique<CIPMACFilter>(Info(), nullptr);
        EXPECT_TRUE(page->Create(CIPMACFilter::IDD, nullptr));
        return page;
    }
    // Reads the filter straight from the module, bypassing the page.
    Filter ModuleFilter() {
        Filter f;
        EXPECT_EQ(KVLP7000S_GetIPMACFilter(h, &f.mode, &f.ipEnable, &f.macEnable, &f.ip[0][0], &f.mac[0][0]), 1);
        return f;
    }
    // Clears the frames after the write, so that `Requests()` later sees only the page's traffic.
    void SetModuleFilter(const Filter& f) {
        ASSERT_EQ(KVLP7000S_SetIPMACFilter(h, f.mode, f.ipEnable, f.macEnable, &f.ip[0][0], &f.mac[0][0]), 1);
        module->clearFrames();
    }
    // Row controls have consecutive ids, `IDC_IP_FIRST + row`. The check boxes and MAC edits
    // follow the same pattern.
    static CIPAddressCtrl* Ip(CWnd& page, int row) { return page.GetDlgItemAs<CIPAddressCtrl>(CIPMACFilter::IDC_IP_FIRST + row); }
    static bool Visible(CWnd& page, int id) { return !page.GetDlgItem(id)->isHidden(); }
};

// In mode 1 the page shows IP rows. Only checked rows take their edited address; the mode and the
// MAC table go back unchanged.
TEST_F(FilterPage, IpModeIsShownAndWrittenBack) {
    Filter f;
    f.mode = 1;
    // 0x05 sets bits 0 and 2, so rows 0 and 2 start checked.
    f.ipEnable = 0x05;
    // IP row i is 10.0.0.(i+1), and MAC row i ends in 0xA0+i, so an unchanged MAC table can be
    // compared byte for byte.
    for (int i = 0; i < 8; ++i) {
        const BYTE row[4] = {10, 0, 0, BYTE(i + 1)};
        std::memcpy(f.ip[i], row, 4);
        f.mac[i][5] = BYTE(0xA0 + i);
    }
    SetModuleFilter(f);
    auto page = MakePage();
    EXPECT_TRUE(module->frames().empty()) << "nothing is read before the page is shown";
    page->ShowWindow(SW_SHOW);
    // Showing the page costs exactly one read request.
    EXPECT_EQ(Requests(), (std::vector<Req>{{20, 3, 96}}));
    EXPECT_EQ(page->IsDlgButtonChecked(CIPMACFilter::IDC_RADIO_IP), BST_CHECKED);
    EXPECT_EQ(page->IsDlgButtonChecked(CIPMACFilter::IDC_RADIO_MAC), BST_UNCHECKED);
    EXPECT_TRUE(page->GetDlgItem(CIPMACFilter::IDC_RADIO_NONE)->isHidden()) << "no-filter mode is not offered";
    for (int i = 0; i < 8; ++i) {
        // Check box i mirrors bit i of the mask.
        EXPECT_EQ(page->IsDlgButtonChecked(CIPMACFilter::IDC_CHECK_FIRST + i), (0x05 >> i) & 1 ? BST_CHECKED : BST_UNCHECKED) << i;
        EXPECT_EQ(Ip(*page, i)->text(), QString("10.0.0.%1").arg(i + 1));
        EXPECT_TRUE(Visible(*page, CIPMACFilter::IDC_IP_FIRST + i));
        EXPECT_FALSE(Visible(*page, CIPMACFilter::IDC_EDIT_MAC_FIRST + i));
    }
    EXPECT_TRUE(page->GetDlgItem(CIPMACFilter::IDC_BUTTON_SET)->isEnabled());

    // Row 1 enabled with a new address; row 2 unchecked keeps its address.
    page->CheckDlgButton(CIPMACFilter::IDC_CHECK_FIRST + 1, BST_CHECKED);
    Ip(*page, 1)->setText("192.0.2.7");
    page->CheckDlgButton(CIPMACFilter::IDC_CHECK_FIRST + 2, BST_UNCHECKED);
    Ip(*page, 2)->setText("1.1.1.1");
    module->clearFrames();
    Click(*page, CIPMACFilter::IDC_BUTTON_SET);
    EXPECT_EQ(Boxes(), QStringList{"设置成功,请重新搜索模块!"});
    EXPECT_EQ(Requests(), (std::vector<Req>{{21, 3, 96}}));
    const Filter got = ModuleFilter();
    EXPECT_EQ(got.mode, 1);
    EXPECT_EQ(got.ipEnable, 0x03);
    EXPECT_EQ(got.macEnable, 0) << "an IP-mode write clears the MAC mask";
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(got.ip[1]), 4), QByteArray("\xC0\x00\x02\x07", 4));
    EXPECT_EQ(got.ip[2][3], 3) << "an unchecked row keeps the address it had";
    EXPECT_EQ(std::memcmp(got.mac, f.mac, sizeof f.mac), 0) << "the MAC entries go back unchanged";

    // Switching to MAC shows the MAC rows with the MAC mask of the last write.
    Click(*page, CIPMACFilter::IDC_RADIO_MAC);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(Visible(*page, CIPMACFilter::IDC_IP_FIRST + i));
        EXPECT_TRUE(Visible(*page, CIPMACFilter::IDC_EDIT_MAC_FIRST + i));
        EXPECT_EQ(page->IsDlgButtonChecked(CIPMACFilter::IDC_CHECK_FIRST + i), BST_UNCHECKED);
    }
}

// In mode 2 the page shows MAC rows. Malformed text in a checked row stops the write; valid text
// is parsed leniently.
TEST_F(FilterPage, MacRowsAreShownAndCheckedBeforeTheyAreWritten) {
    Filter f;
    f.mode = 2;
    // 0x81 sets bits 0 and 7.
    f.macEnable = 0x81;
    const BYTE mac0[6] = {0x00, 0x0e, 0xc6, 0x01, 0x02, 0xff};
    std::memcpy(f.mac[0], mac0, 6);
    // An IP byte set in MAC mode, to show that the IP table survives a MAC write.
    f.ip[3][0] = 9;
    SetModuleFilter(f);
    auto page = MakePage();
    page->ShowWindow(SW_SHOW);
    EXPECT_EQ(page->IsDlgButtonChecked(CIPMACFilter::IDC_RADIO_MAC), BST_CHECKED);
    EXPECT_EQ(page->GetDlgItemText(CIPMACFilter::IDC_EDIT_MAC_FIRST), "00-0e-c6-01-02-ff");
    // A MAC row is shown as six lowercase hex pairs joined by '-'; all zeros gives
    // 00-00-00-00-00-00.
    EXPECT_EQ(page->GetDlgItemText(CIPMACFilter::IDC_EDIT_MAC_FIRST + 1), "00-00-00-00-00-00");
    EXPECT_EQ(page->IsDlgButtonChecked(CIPMACFilter::IDC_CHECK_FIRST), BST_CHECKED);
    EXPECT_EQ(page->IsDlgButtonChecked(CIPMACFilter::IDC_CHECK_FIRST + 7), BST_CHECKED);
    EXPECT_TRUE(Visible(*page, CIPMACFilter::IDC_EDIT_MAC_FIRST));
    EXPECT_FALSE(Visible(*page, CIPMACFilter::IDC_IP_FIRST));

    // The rejected forms are: a ':' separator, three groups, seven groups, a non-hex digit, a
    // three-digit group, and empty text.
    const QStringList bad = {"00:0e:c6:01:02:ff", "00-0e-c6", "00-0e-c6-01-02-ff-07", "00-0e-c6-01-02-fg",
                             "100-0e-c6-01-02-ff", ""};
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        ui.boxes.clear();
        module->clearFrames();
        page->SetDlgItemText(CIPMACFilter::IDC_EDIT_MAC_FIRST + 1, text);
        // Row 1 is checked so that its text is part of the write.
        page->CheckDlgButton(CIPMACFilter::IDC_CHECK_FIRST + 1, BST_CHECKED);
        Click(*page, CIPMACFilter::IDC_BUTTON_SET);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_TRUE(ui.boxes[0].text.contains("MAC地址格式错误")) << ui.boxes[0].text.toStdString();
        EXPECT_EQ(module->frameCount(), 0u) << "nothing is written";
    }
    // After all the rejected attempts, the module's mask is still 0x81.
    EXPECT_EQ(ModuleFilter().macEnable, 0x81);

    ui.boxes.clear();
    // Surrounding spaces, one-digit groups and upper case are accepted, giving 02 4b 00 aa 00 01.
    // Row 1 is still checked from the loop, so the mask becomes 0x81|0x02 = 0x83.
    page->SetDlgItemText(CIPMACFilter::IDC_EDIT_MAC_FIRST + 1, " 2-4B-00-aa-0-1 ");
    Click(*page, CIPMACFilter::IDC_BUTTON_SET);
    EXPECT_EQ(Boxes(), QStringList{"设置成功,请重新搜索模块!"});
    const Filter got = ModuleFilter();
    EXPECT_EQ(got.mode, 2);
    EXPECT_EQ(got.ipEnable, 0);
    EXPECT_EQ(got.macEnable, 0x83);
    const BYTE mac1[6] = {0x02, 0x4b, 0x00, 0xaa, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(got.mac[1], mac1, 6), 0);
    EXPECT_EQ(std::memcmp(got.mac[0], mac0, 6), 0);
    EXPECT_EQ(got.ip[3][0], 9);
}

// The set button is enabled only after a successful read.
TEST_F(FilterPage, NoWriteWithoutASuccessfulRead) {
    Filter f;
    f.mode = 1;
    f.ipEnable = 0xFF;
    f.ip[0][0] = 172;
    SetModuleFilter(f);
    auto page = MakePage();
    // The fault is injected before showing, so the read on show fails.
    module->inject(sim::Fault::exception());
    page->ShowWindow(SW_SHOW);
    EXPECT_EQ(Boxes(), QStringList{"获取过滤参数失败!"});
    EXPECT_FALSE(page->GetDlgItem(CIPMACFilter::IDC_BUTTON_SET)->isEnabled());
    // Calling the handler directly, past the disabled button, checks that the handler itself
    // refuses to write.
    page->OnBnClickedSetFilter();
    EXPECT_FALSE(Sent(21)) << "a failed read is never followed by a write";

    // A later successful read makes it available; a failed one takes it away.
    page->ShowWindow(SW_HIDE);
    page->ShowWindow(SW_SHOW);
    EXPECT_TRUE(page->GetDlgItem(CIPMACFilter::IDC_BUTTON_SET)->isEnabled());
    page->ShowWindow(SW_HIDE);
    module->inject(sim::Fault::exception());
    page->ShowWindow(SW_SHOW);
    EXPECT_FALSE(page->GetDlgItem(CIPMACFilter::IDC_BUTTON_SET)->isEnabled());
    // The module still holds 0xFF, so nothing was written throughout.
    EXPECT_EQ(ModuleFilter().ipEnable, 0xFF);
}

// A default module has mode 0, and neither radio button is checked. The write keeps mode 0 and
// clears both masks, even though check 0 was ticked.
TEST_F(FilterPage, ModeZeroAndWriteFailure) {
    auto page = MakePage();
    page->ShowWindow(SW_SHOW);
    EXPECT_EQ(page->IsDlgButtonChecked(CIPMACFilter::IDC_RADIO_IP), BST_UNCHECKED);
    EXPECT_EQ(page->IsDlgButtonChecked(CIPMACFilter::IDC_RADIO_MAC), BST_UNCHECKED);
    page->CheckDlgButton(CIPMACFilter::IDC_CHECK_FIRST, BST_CHECKED);
    Click(*page, CIPMACFilter::IDC_BUTTON_SET);
    EXPECT_EQ(Boxes(), QStringList{"设置成功,请重新搜索模块!"});
    const Filter got = ModuleFilter();
    EXPECT_EQ(got.mode, 0);
    EXPECT_EQ(got.ipEnable, 0);
    EXPECT_EQ(got.macEnable, 0);

    ui.boxes.clear();
    module->inject(sim::Fault::exception());
    Click(*page, CIPMACFilter::IDC_BUTTON_SET);
    EXPECT_EQ(Boxes(), QStringList{"设置出错!"});
}

// ---------------------------------------------------------------------------

class SendPage : public PageTest {
protected:
    // Writes eight IP rows, 198.51.100.i, with the given mask and four interval values, then
    // clears the frames.
    void SetModule(short enable, const short interval[4]) {
        BYTE ip[8][4] = {};
        for (int i = 0; i < 8; ++i) {
            ip[i][0] = 198;
            ip[i][1] = 51;
            ip[i][2] = 100;
            ip[i][3] = BYTE(i);
        }
        ASSERT_EQ(KVLP7000S_SetSendToIP(h, enable, &ip[0][0], interval), 1);
        module->clearFrames();
    }
};

TEST_F(SendPage, ShowsTheSettingsEachTimeAndWritesNothing) {
    // 65535 does not fit in a short and is stored as -1; the page must still show "65535".
    const short interval[4] = {1, 2, short(65535), 500};
    // 0x81 checks boxes 0 and 7.
    SetModule(0x81, interval);
    CTcpSendData page(Info(), nullptr);
    ASSERT_TRUE(page.Create(CTcpSendData::IDD, nullptr));
    page.ShowWindow(SW_SHOW);
    EXPECT_TRUE(ui.boxes.empty());
    // The set button stays disabled: the page never writes.
    EXPECT_FALSE(page.GetDlgItem(CTcpSendData::IDC_BUTTON_SET)->isEnabled());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(page.IsDlgButtonChecked(CTcpSendData::IDC_CHECK_FIRST + i), (i == 0 || i == 7) ? BST_CHECKED : BST_UNCHECKED) << i;
        EXPECT_EQ(page.GetDlgItemAs<CIPAddressCtrl>(CTcpSendData::IDC_IP_FIRST + i)->text(), QString("198.51.100.%1").arg(i));
    }
    EXPECT_EQ(page.GetDlgItemText(CTcpSendData::IDC_EDIT_HOURS), "1");
    EXPECT_EQ(page.GetDlgItemText(CTcpSendData::IDC_EDIT_MINUTES), "2");
    EXPECT_EQ(page.GetDlgItemText(CTcpSendData::IDC_EDIT_SECONDS), "65535") << "unsigned";
    EXPECT_EQ(page.GetDlgItemText(CTcpSendData::IDC_EDIT_MILLISECONDS), "500");

    // A mask above 255 leaves the check boxes; a mask of 0 clears them.
    page.ShowWindow(SW_HIDE);
    // 0x100 sets only bit 8, beyond the eight boxes. Box 0 stays checked from the previous show,
    // so the boxes are left as they were.
    SetModule(0x100, interval);
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(page.IsDlgButtonChecked(CTcpSendData::IDC_CHECK_FIRST), BST_CHECKED);
    page.ShowWindow(SW_HIDE);
    SetModule(0, interval);
    page.ShowWindow(SW_SHOW);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(page.IsDlgButtonChecked(CTcpSendData::IDC_CHECK_FIRST + i), BST_UNCHECKED);

    // A failed read: the message, controls unchanged.
    page.ShowWindow(SW_HIDE);
    module->inject(sim::Fault::exception());
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(Boxes(), QStringList{"获取参数失败!"});
    EXPECT_EQ(page.GetDlgItemText(CTcpSendData::IDC_EDIT_MILLISECONDS), "500");
    // Every request sent while the page was used is a read (kind 20).
    for (const Req& r : Requests())
        EXPECT_EQ(r.fc, 20) << "the page only reads";
}

}  // namespace
