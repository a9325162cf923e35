// The alarm settings page on simulated modules: what it reads and writes for
// every analog model, the limit conversions, the refusals that write
// nothing, latch clearing straight through the library, the bind dialogue
// with its questions, and the page's two average-range rules.
#include "alarm_test_util.h"

#include "Conversions.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using alarmtest::Alarm;
using alarmtest::AlarmTest;
using alarmtest::Request;
using Page = CKVLP7000S_AlarmSet;
using Dlg = CKVLP7000S_SetLimitValue;
namespace sa = sim::analog;

constexpr int kRange10V = 9;   // -10~10V: code = (v + 10) * 65535 / 20

class AlarmPage : public AlarmTest {
protected:
    // Every channel of the module on -10~10V, counted into the average.
    void AllChannelsOn10V() {
        for (int ch = 0; ch < sa::aiCount(Dev().model()); ++ch) {
            sa::setInputRange(Dev(), ch, kRange10V);
            sa::setCountedInAverage(Dev(), ch, true);
        }
    }
    // Opens a module and its display, shows channel choice `choice` on the
    // tab of the alarm type, and returns that tab's page.
    Page* OpenAt(const char* model, int host, int choice, int type = 1) {
        OpenModule(model, host);
        AllChannelsOn10V();
        Dlg* dlg = OpenDisplay();
        if (type == 2)
            SelectTab(dlg, 1);
        Choose(dlg, Dlg::IDC_COMBO_CHANNEL, choice);
        return type == 1 ? dlg->UpperPage() : dlg->LowerPage();
    }
    void Submit(Page* page, int mode, const QString& value) {
        Choose(page, Page::IDC_COMBO_MODE, mode);
        Type(page, Page::IDC_EDIT_VALUE, value);
        mod->clearFrames();
        Click(page, Page::IDC_BUTTON_SUBMIT);
    }
};

// Over every analog model: the settings of a channel and of the average
// channel are read into both pages and written back to the right registers,
// the latch of the alarm cleared after a write; the binding controls as the
// model has outputs.
TEST_F(AlarmPage, ReadsAndWritesEveryAnalogModel) {
    int host = 71;
    for (const char* model : alarmtest::kAnalogModels) {
        SCOPED_TRACE(model);
        OpenModule(model, host++);
        AllChannelsOn10V();
        const int outputs = sa::alarmDoCount(model);
        const int channels = std::string(model) == "KVL-P7166S" ? 6 : 8;
        sa::setAlarm(Dev(), 1, 3, Alarm{.mode = 2, .limit = 49151, .binding = outputs ? 2 : 0});
        sa::setAlarm(Dev(), 2, 3, Alarm{.mode = 1, .limit = 16384, .binding = outputs ? 1 : 0});
        Dlg* dlg = OpenDisplay();
        QStringList items{QString::fromUtf8(Dlg::kAverageItem)};
        for (int ch = 0; ch < channels; ++ch)
            items << QString::number(ch);
        EXPECT_EQ(Items(dlg, Dlg::IDC_COMBO_CHANNEL), items);

        // Channel 2: its upper alarm, read as the page refreshes.
        mod->clearFrames();
        Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 3);
        Page* upper = dlg->UpperPage();
        EXPECT_EQ(dlg->GetDlgItemText(Dlg::IDC_EDIT_RANGE), QStringLiteral("-10~10V"));
        EXPECT_EQ(Selected(upper, Page::IDC_COMBO_MODE), 2);
        EXPECT_EQ(upper->GetDlgItemText(Page::IDC_EDIT_VALUE), QStringLiteral("5.000"));
        EXPECT_TRUE(upper->IsRefreshed());
        const std::vector<Request> reads = Requests();
        auto has = [&](Request r) { return std::find(reads.begin(), reads.end(), r) != reads.end(); };
        EXPECT_TRUE(has({3, 256, channels}));       // ranges
        EXPECT_TRUE(has({3, 352, channels + 1}));   // upper modes, average first
        EXPECT_TRUE(has({3, 288, channels + 1}));   // upper limits
        EXPECT_EQ(has({3, 386, channels + 1}), outputs > 0);   // upper bindings
        QWidget* bindGroup = upper->GetDlgItem(Page::IDC_GROUP_BIND);
        EXPECT_EQ(bindGroup->isVisibleTo(upper), outputs > 0);
        EXPECT_EQ(upper->GetDlgItem(Page::IDC_BUTTON_BIND)->isVisibleTo(upper), outputs > 0);
        if (outputs > 0) {
            QStringList dos{QStringLiteral("未绑定")};
            for (int k = 0; k < outputs; ++k)
                dos << QString::number(k);
            EXPECT_EQ(Items(upper, Page::IDC_COMBO_DO), dos);
            EXPECT_EQ(Selected(upper, Page::IDC_COMBO_DO), 2);
        }

        // Written back: mode, limit, then the alarm's latch is cleared.
        Submit(upper, 1, QStringLiteral("2.5"));
        EXPECT_EQ(Writes(), (std::vector<Request>{{6, 352 + 3, 1}, {6, 288 + 3, 40959}, {5, 320 + 2, 0}}));
        EXPECT_EQ(sa::alarm(Dev(), 1, 3).mode, 1);
        EXPECT_EQ(sa::alarm(Dev(), 1, 3).limit, 40959);
        EXPECT_TRUE(BoxTexts().isEmpty());

        // The lower tab shows the lower alarm of the same channel.
        SelectTab(dlg, 1);
        Page* lower = dlg->LowerPage();
        EXPECT_EQ(Selected(lower, Page::IDC_COMBO_MODE), 1);
        EXPECT_EQ(lower->GetDlgItemText(Page::IDC_EDIT_VALUE), QStringLiteral("-5.000"));
        if (outputs > 0) {
            EXPECT_EQ(Selected(lower, Page::IDC_COMBO_DO), 1);
        }

        // The average channel's lower alarm.
        Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 0);
        Submit(lower, 2, QStringLiteral("-2.5"));
        EXPECT_EQ(Writes(), (std::vector<Request>{{6, 369, 2}, {6, 305, 24575}, {5, 337, 0}}));
        EXPECT_TRUE(BoxTexts().isEmpty());
        CloseModule();
    }
}

// A limit code of 0 reads as "未设置"; each refusal shows its message and
// sends no write to the module.
TEST_F(AlarmPage, RefusalsWriteNothing) {
    const QString outOfRange = FloatOutOfRangeMessage();
    const QString modeFailed = QString::fromUtf8(Page::kModeFailedMessage);
    struct Case {
        const char* what;
        int choice;                             // channel choice
        std::function<void(sim::Device&)> set;  // module settings before the display opens
        QString text;                           // typed limit; null keeps what the page shows
        QString box;
    } cases[] = {
        {"limit not set", 2, [](sim::Device& d) { sa::setAlarm(d, 1, 2, Alarm{.mode = 1, .limit = 0}); }, QString(),
         QString::fromUtf8(Page::kNoLimitMessage)},
        {"no number", 1, nullptr, QStringLiteral("abc"), outOfRange},
        {"trailing unit", 1, nullptr, QStringLiteral("5V"), outOfRange},
        {"empty", 1, nullptr, QStringLiteral(""), outOfRange},
        {"nan", 1, nullptr, QStringLiteral("nan"), outOfRange},
        {"beyond double", 1, nullptr, QStringLiteral("1e999"), outOfRange},
        {"beyond float", 1, nullptr, QStringLiteral("1e300"), outOfRange},
        {"outside the range", 1, nullptr, QStringLiteral("10.5"), outOfRange},
        {"range without conversion (1)", 1, [](sim::Device& d) { sa::setInputRange(d, 0, 1); },
         QStringLiteral("0"), outOfRange},
        {"range without conversion (25)", 1, [](sim::Device& d) { sa::setInputRange(d, 0, 25); },
         QStringLiteral("100"), outOfRange},
        {"average without a counted channel", 0,
         [](sim::Device& d) {
             for (int ch = 0; ch < 8; ++ch)
                 sa::setCountedInAverage(d, ch, false);
         },
         QStringLiteral("1"), outOfRange},
        {"mode the box does not know", 1, [](sim::Device& d) { sa::setAlarm(d, 1, 1, Alarm{.mode = 7, .limit = 100}); },
         QStringLiteral("1"), modeFailed},
    };
    int host = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenModule("KVL-P7178S", host++);
        AllChannelsOn10V();
        if (c.set)
            c.set(Dev());
        Dlg* dlg = OpenDisplay();
        Choose(dlg, Dlg::IDC_COMBO_CHANNEL, c.choice);
        Page* page = dlg->UpperPage();
        if (c.box == QString::fromUtf8(Page::kNoLimitMessage)) {
            EXPECT_EQ(page->GetDlgItemText(Page::IDC_EDIT_VALUE), QString::fromUtf8(Page::kNotSetText));
        }
        if (!c.text.isNull())
            Type(page, Page::IDC_EDIT_VALUE, c.text);
        ui.boxes.clear();
        mod->clearFrames();
        Click(page, Page::IDC_BUTTON_SUBMIT);
        EXPECT_TRUE(Writes().empty()) << Writes().front();
        EXPECT_EQ(BoxTexts(), QStringList{c.box});
        CloseModule();
    }
}

// After a refresh that failed part-way the page may show the previous
// channel's settings: Submit and Bind write nothing until a refresh works.
TEST_F(AlarmPage, FailedRefreshHoldsBackSubmitAndBind) {
    Page* page = OpenAt("KVL-P7178S", 90, 1);
    ASSERT_TRUE(page->IsRefreshed());
    sa::refuse(Dev(), 3, 288, 17);   // the limits cannot be read
    Dlg* dlg = display;
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 3);
    EXPECT_FALSE(page->IsRefreshed());
    Type(page, Page::IDC_EDIT_VALUE, QStringLiteral("1"));
    mod->clearFrames();
    Click(page, Page::IDC_BUTTON_SUBMIT);
    Choose(page, Page::IDC_COMBO_DO, 1);
    Click(page, Page::IDC_BUTTON_BIND);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromUtf8(Page::kModeFailedMessage)});

    sa::refuse(Dev(), 3, 0, 0);
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 3);
    ASSERT_TRUE(page->IsRefreshed());
    Submit(page, 2, QStringLiteral("1"));
    EXPECT_EQ(sa::alarm(Dev(), 1, 3).mode, 2);
    EXPECT_EQ(sa::alarm(Dev(), 1, 3).limit, 36044);   // 11 * 65535 / 20
}

// A write the module refuses: its message, and nothing after it.
TEST_F(AlarmPage, FailedWritesAreReported) {
    Page* page = OpenAt("KVL-P7157S", 91, 2);
    sa::refuse(Dev(), 6, 352 + 2, 1);
    Submit(page, 1, QStringLiteral("0"));
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromUtf8(Page::kModeFailedMessage)});
    EXPECT_EQ(CountRequests(6, 288 + 2), 0u);

    sa::refuse(Dev(), 6, 0, 0);
    sa::refuse(Dev(), 6, 288 + 2, 1);
    ui.boxes.clear();
    Submit(page, 1, QStringLiteral("0"));
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromUtf8(Page::kLimitFailedMessage)});
    EXPECT_EQ(sa::alarm(Dev(), 1, 2).mode, 1);
    EXPECT_EQ(CountRequests(5, 320 + 1), 0u);   // the latch stays
}

// Clear latch goes straight to the library (no log row), for a channel and
// for the average channel; a refusal is reported.
TEST_F(AlarmPage, ClearLatchGoesStraightToTheLibrary) {
    Page* page = OpenAt("KVL-P7178S", 92, 4);
    sa::setAlarm(Dev(), 1, 4, Alarm{.mode = 1, .limit = 0x7FFF, .state = true});
    sa::setAlarm(Dev(), 1, 0, Alarm{.mode = 1, .limit = 0x7FFF, .state = true});
    host.logMask = 0x1111;
    host.ClearRows();
    LRESULT shown = ::SendMessage(page->GetSafeHwnd(), WM_USER_UPDATEDATA,
                                  reinterpret_cast<WPARAM>(std::array<BYTE, 2>{1, 1}.data()), 4);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Lamp(page), 1);
    Click(page, Page::IDC_BUTTON_CLEAR_LATCH);
    EXPECT_FALSE(sa::alarm(Dev(), 1, 4).state);
    EXPECT_TRUE(sa::alarm(Dev(), 1, 0).state);
    EXPECT_EQ(Lamp(page), 0);
    EXPECT_TRUE(Rows().isEmpty()) << Rows().join(u'|').toStdString();

    Choose(display, Dlg::IDC_COMBO_CHANNEL, 0);
    Click(page, Page::IDC_BUTTON_CLEAR_LATCH);
    EXPECT_FALSE(sa::alarm(Dev(), 1, 0).state);
    EXPECT_TRUE(BoxTexts().isEmpty());

    sa::refuse(Dev(), 5, 336, 1);
    Click(page, Page::IDC_BUTTON_CLEAR_LATCH);
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromUtf8(Page::kClearFailedMessage)});
}

// The bind dialogue: every other alarm driving the chosen output is offered
// for unbinding, upper alarms first; Cancel stops and keeps what was
// unbound; the box ends showing what the module holds.
TEST_F(AlarmPage, BindAsksBeforeTakingAnOutput) {
    const UINT question = MB_OKCANCEL | MB_ICONQUESTION;
    // Output 1 drives the upper alarm of channel 0; bind it to the lower
    // alarm of channel 2.
    auto prepare = [&](int host) {
        Page* lower = OpenAt("KVL-P7178S", host, 3, 2);
        sa::setAlarm(Dev(), 1, 1, Alarm{.mode = 1, .limit = 100, .binding = 2});
        Choose(lower, Page::IDC_COMBO_DO, 2);
        ui.boxes.clear();
        mod->clearFrames();
        return lower;
    };
    {
        SCOPED_TRACE("cancel");
        Page* lower = prepare(93);
        ui.boxAnswers = {IDCANCEL};
        Click(lower, Page::IDC_BUTTON_BIND);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, QStringLiteral("已绑定到上限AI0通道,是否先解绑再绑定?"));
        EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("提示信息"));
        EXPECT_EQ(ui.boxes[0].type, question);
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(sa::alarm(Dev(), 1, 1).binding, 2);
        EXPECT_EQ(sa::alarm(Dev(), 2, 3).binding, 0);
        CloseModule();
    }
    {
        SCOPED_TRACE("ok");
        Page* lower = prepare(94);
        ui.boxAnswers = {IDOK};
        Click(lower, Page::IDC_BUTTON_BIND);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(Writes(), (std::vector<Request>{{6, 386 + 1, 0}, {6, 403 + 3, 2}}));
        EXPECT_EQ(sa::alarm(Dev(), 1, 1).binding, 0);
        EXPECT_EQ(sa::alarm(Dev(), 2, 3).binding, 2);
        EXPECT_EQ(Selected(lower, Page::IDC_COMBO_DO), 2);
        CloseModule();
    }
    {
        SCOPED_TRACE("two bound, the second cancelled");
        Page* lower = prepare(95);
        sa::setAlarm(Dev(), 2, 0, Alarm{.binding = 2});   // and the average's lower alarm
        ui.boxAnswers = {IDOK, IDCANCEL};
        Click(lower, Page::IDC_BUTTON_BIND);
        ASSERT_EQ(ui.boxes.size(), 2u);
        EXPECT_EQ(ui.boxes[1].text, QStringLiteral("已绑定到下限平均值通道,是否先解绑再绑定?"));
        EXPECT_EQ(sa::alarm(Dev(), 1, 1).binding, 0);   // stays unbound
        EXPECT_EQ(sa::alarm(Dev(), 2, 0).binding, 2);
        EXPECT_EQ(sa::alarm(Dev(), 2, 3).binding, 0);
        CloseModule();
    }
    {
        SCOPED_TRACE("binding the alarm again asks about itself; unbinding asks nothing");
        Page* lower = prepare(96);
        sa::setAlarm(Dev(), 1, 1, Alarm{});
        sa::setAlarm(Dev(), 2, 3, Alarm{.binding = 2});
        ui.boxAnswers = {IDOK};
        Click(lower, Page::IDC_BUTTON_BIND);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, QStringLiteral("已绑定到下限AI2通道,是否先解绑再绑定?"));
        EXPECT_EQ(sa::alarm(Dev(), 2, 3).binding, 2);
        ui.boxes.clear();
        Choose(lower, Page::IDC_COMBO_DO, 0);
        Click(lower, Page::IDC_BUTTON_BIND);
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(sa::alarm(Dev(), 2, 3).binding, 0);
        CloseModule();
    }
    {
        SCOPED_TRACE("a refused binding write shows what the module holds");
        Page* lower = prepare(97);
        sa::setAlarm(Dev(), 1, 1, Alarm{});
        sa::refuse(Dev(), 6, 403 + 3, 1);
        Click(lower, Page::IDC_BUTTON_BIND);
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(Selected(lower, Page::IDC_COMBO_DO), 0);
        CloseModule();
    }
    {
        SCOPED_TRACE("an output the box does not know: nothing chosen, nothing written");
        OpenModule("KVL-P7178S", 98);
        sa::setAlarm(Dev(), 1, 2, Alarm{.binding = 9});
        Dlg* dlg = OpenDisplay();
        Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 2);
        Page* upper = dlg->UpperPage();
        EXPECT_EQ(Selected(upper, Page::IDC_COMBO_DO), -1);
        mod->clearFrames();
        Click(upper, Page::IDC_BUTTON_BIND);
        EXPECT_TRUE(Writes().empty());
        CloseModule();
    }
}

// The lamp and the hint line follow the status records the display hands
// over.
TEST_F(AlarmPage, StatusRecordsSetTheLampAndHint) {
    Page* page = OpenAt("KVL-P7166S", 99, 0);
    auto send = [&](BYTE state, BYTE avgValid, LPARAM choice) {
        BYTE status[2] = {state, avgValid};
        return ::SendMessage(page->GetSafeHwnd(), WM_USER_UPDATEDATA, reinterpret_cast<WPARAM>(status), choice);
    };
    EXPECT_EQ(Lamp(page), 0);
    EXPECT_EQ(send(1, 1, 0), 1);
    EXPECT_EQ(Lamp(page), 1);
    EXPECT_EQ(send(0, 0, 0), 0);   // the average channel without a range
    EXPECT_EQ(Hint(page), QString::fromUtf8(Page::kAvgInvalidHint));
    EXPECT_EQ(Lamp(page), 1);
    EXPECT_EQ(send(2, 0, 3), 1);   // a channel: the flag is not looked at; only 1 is an alarm
    EXPECT_EQ(Hint(page), QString());
    EXPECT_EQ(Lamp(page), 0);
}

// The average channel's range: the page wants every counted channel on one
// range, the display takes the first counted channel's; the KVL-P7176S page
// takes the one its display hands over.
TEST_F(AlarmPage, AverageRangeRules) {
    OpenModule("KVL-P7178S", 100);
    AllChannelsOn10V();
    sa::setInputRange(Dev(), 1, 8);   // -5~5V, also counted
    sa::setAlarm(Dev(), 1, 0, Alarm{.mode = 1, .limit = 49151});
    Dlg* dlg = OpenDisplay();
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 0);
    Page* upper = dlg->UpperPage();
    EXPECT_EQ(dlg->GetDlgItemText(Dlg::IDC_EDIT_RANGE), QStringLiteral("-10~10V"));
    EXPECT_EQ(Hint(upper), QString::fromUtf8(Page::kAvgRangeHint));
    EXPECT_EQ(upper->GetDlgItemText(Page::IDC_EDIT_VALUE), QString());
    sa::setCountedInAverage(Dev(), 1, false);
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 0);
    EXPECT_EQ(Hint(upper), QString());
    EXPECT_EQ(upper->GetDlgItemText(Page::IDC_EDIT_VALUE), QStringLiteral("5.000"));
    CloseModule();

    OpenModule("KVL-P7176S", 101);
    AllChannelsOn10V();
    sa::setAlarm(Dev(), 1, 0, Alarm{.mode = 1, .limit = 49151});
    sa::setInputRange(Dev(), 1, 8);   // the page does not look at the channels
    dlg = OpenDisplay();
    upper = dlg->UpperPage();
    // The display's own reading at its start.
    EXPECT_EQ(upper->m_nAvgRange, kRange10V);
    EXPECT_EQ(upper->GetDlgItemText(Page::IDC_EDIT_VALUE), QStringLiteral("5.000"));
    EXPECT_EQ(dataPanel->SendAvgRange(-1), 1);
    EXPECT_EQ(upper->m_nAvgRange, -1);
    EXPECT_EQ(dlg->LowerPage()->m_nAvgRange, -1);
    EXPECT_EQ(Hint(upper), QString::fromUtf8(Page::kAvgRangeHint));
    EXPECT_EQ(dataPanel->SendAvgRange(kRange10V), 1);
    EXPECT_EQ(dlg->LowerPage()->m_nAvgRange, kRange10V);
    EXPECT_EQ(Hint(upper), QString());
    EXPECT_EQ(upper->GetDlgItemText(Page::IDC_EDIT_VALUE), QStringLiteral("5.000"));
}

}  // namespace
