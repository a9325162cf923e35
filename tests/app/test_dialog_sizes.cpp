// Every dialog window the program opens, measured as the program opens it
// (through its commands, panels and buttons): its size (the template's where
// the template gives one, and room on a 1366 x 768 screen), no control
// outside its box or over another, no control squeezed, every text whole.
// And every module panel with each of its pages as the tree shows it: every
// text whole.  Texts are measured in the fonts present, so that the checks
// hold whatever fonts the machine has.
#include "AboutDlg.h"
#include "DisplayListInfo.h"
#include "DlgLink.h"
#include "LinkedModule.h"
#include "ModifyIP.h"
#include "SetColor.h"
#include "SetTimeOut.h"
#include "WaveView.h"
#include "WaveView_Avg.h"
#include "analog/KVLP7176S.h"
#include "analog/KVLP7199S.h"
#include "analog/KVLP7199S_AI.h"
#include "analog/TabbedAnalogPanels.h"
#include "analog/pages/ChanParaSet.h"

#include "MainFrm.h"
#include "tree_test_util.h"

#include <controls.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What a dialog may take of a 1366 x 768 screen, beside its frame and the
// desktop's panels.
constexpr QSize kScreenRoom(1150, 720);
// How far a dialog may stray from its template's size.
constexpr int kTemplateSlack = 20;

std::string Name(const QWidget* w) { return w->objectName().toStdString(); }

std::string Geometry(const QWidget* w) {
    const QRect r = w->geometry();
    std::ostringstream s;
    s << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    return s.str();
}

// The width a line edit shows its text in.
int TextRoom(const QLineEdit* e) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins tm = e->textMargins();
    return r.width() - tm.left() - tm.right() - 2 * 2;   // QLineEdit keeps 2 pixels either side
}

// The width a combo box shows its current item in.
int TextRoom(const QComboBox* cb) {
    if (cb->lineEdit())
        return TextRoom(cb->lineEdit());
    QStyleOptionComboBox opt;
    opt.initFrom(cb);
    opt.rect = cb->rect();
    opt.editable = false;
    return cb->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb).width();
}

// The controls of a dialog (what its template made) that are shown.
std::vector<QWidget*> ShownControls(QWidget* dlg) {
    std::vector<QWidget*> controls;
    for (QWidget* c : dlg->findChildren<QWidget*>())
        if (c->property("dlgCtrlId").isValid() && c->isVisibleTo(dlg))
            controls.push_back(c);
    return controls;
}

// Everything wrong with the shown dialog's controls: outside their box,
// over a sibling (unless `overlaps` is false), smaller than Qt's least size
// for them, or showing a text that does not fit.
std::vector<std::string> LayoutFaults(QWidget* dlg, bool overlaps = true) {
    std::vector<std::string> faults;
    const std::vector<QWidget*> controls = ShownControls(dlg);
    for (QWidget* c : controls) {
        const std::string name = Name(c) + " at " + Geometry(c);
        if (!c->parentWidget()->rect().contains(c->geometry()))
            faults.push_back(name + " lies outside its box " + Name(c->parentWidget()));
        for (QWidget* o : controls)
            if (overlaps && o->parentWidget() == c->parentWidget() && c < o && c->geometry().intersects(o->geometry()))
                faults.push_back(name + " overlaps " + Name(o) + " at " + Geometry(o));
        const QSize least = c->minimumSizeHint();
        if (least.isValid() && (c->width() < least.width() || c->height() < least.height()))
            faults.push_back(name + " is squeezed below its least size");
        const QFontMetrics fm = c->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(c); label && !label->wordWrap() && !label->text().isEmpty()) {
            for (QString line : label->text().split(u'\n')) {
                line.remove(u'\r');
                if (fm.horizontalAdvance(line) > label->contentsRect().width())
                    faults.push_back(name + " cuts its text \"" + line.toStdString() + "\"");
            }
        }
        if (auto* e = qobject_cast<QLineEdit*>(c); e && e->echoMode() == QLineEdit::Normal && !e->text().isEmpty()) {
            if (fm.horizontalAdvance(e->text()) > TextRoom(e))
                faults.push_back(name + " cuts its text \"" + e->text().toStdString() + "\"");
        }
        if (auto* cb = qobject_cast<QComboBox*>(c)) {
            for (int i = 0; i < cb->count(); ++i)
                if (fm.horizontalAdvance(cb->itemText(i)) > TextRoom(cb))
                    faults.push_back(name + " cuts its item \"" + cb->itemText(i).toStdString() + "\"");
        }
    }
    return faults;
}

// The list views of a shown panel that do not show every column whole: with
// the vertical scroll bar their rows bring (whether it shows yet or not),
// and within the panel area, which must not scroll sideways.
std::vector<std::string> CutColumns(QWidget* panel) {
    std::vector<std::string> faults;
    for (CListCtrl* l : panel->findChildren<CListCtrl*>()) {
        if (l->window() != panel->window() || !l->isVisibleTo(panel))
            continue;
        int room = l->viewport()->width();
        if (!l->verticalScrollBar()->isVisible())
            room -= l->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, l);
        if (l->header()->length() > room)
            faults.push_back(Name(l) + " shows " + std::to_string(room) + " pixels of its columns' " +
                             std::to_string(l->header()->length()));
    }
    for (QWidget* p = panel->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p); area && area->horizontalScrollBar()->maximum() > 0)
            faults.push_back("the panel area scrolls sideways: " + std::to_string(area->viewport()->width()) +
                             " pixels for the panel's " + std::to_string(panel->width()));
    return faults;
}

// Lets pending layout requests run (a combo box that adjusted itself to new
// items asks its layout to place it again).
void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Waits (bounded) until the shown panel shows every list column whole, as
// the tree's pane is fitted a moment after a panel asked for other room;
// the faults left then.
std::vector<std::string> WaitForWholeColumns(QWidget* panel) {
    std::vector<std::string> faults;
    apptest::WaitFor([&] {
        Settle();
        return (faults = CutColumns(panel)).empty();
    }, 3000);
    return faults;
}

// The same for a panel's whole layout (nothing outside its box, nothing
// squeezed), which the pane's fitting gives it room for too.
std::vector<std::string> WaitForLayout(QWidget* panel) {
    std::vector<std::string> faults;
    apptest::WaitFor([&] {
        Settle();
        return (faults = LayoutFaults(panel, false)).empty();
    }, 3000);
    return faults;
}

class DialogSizes : public treetest::TreeTest {
protected:
    using Measure = std::function<void(CDialog&)>;
    // A dialog of the program: `open` opens it as the program does and
    // measures it while it is shown.
    struct Case {
        std::string what;
        std::function<void(const Measure&)> open;
    };

    // Checks a shown dialog window; `what` names it in failures.
    static void Check(const std::string& what, CDialog& dlg) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(dlg.isWindow());
        ASSERT_TRUE(dlg.isVisible());
        Settle();
        const QSize size = dlg.size();
        EXPECT_LE(size.width(), kScreenRoom.width());
        EXPECT_LE(size.height(), kScreenRoom.height());
        if (const platform::DlgTemplate* tpl = platform::FindDialogTemplate(dlg.GetTemplateId());
            tpl && tpl->width > 0 && tpl->height > 0) {
            const QSize expected = platform::DialogUnitsToPixels(tpl->width, tpl->height);
            EXPECT_LE(std::abs(size.width() - expected.width()), kTemplateSlack) << size.width();
            EXPECT_LE(std::abs(size.height() - expected.height()), kTemplateSlack) << size.height();
        }
        for (const std::string& fault : LayoutFaults(&dlg))
            ADD_FAILURE() << fault;
    }

    // A modal dialog that `run` opens, measured while it runs.
    void Modal(UINT id, const std::function<void()>& run, const Measure& measure) {
        int runs = 0;
        ui.modalScripts[id] = [&](CDialog& d) {
            ++runs;
            d.show();
            measure(d);
            d.EndDialog(IDCANCEL);
        };
        run();
        ui.modalScripts.erase(id);
        EXPECT_EQ(runs, 1) << "dialog " << id;
    }

    static void Click(CWnd* w, int id) {
        auto* b = qobject_cast<QAbstractButton*>(w->GetDlgItem(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }

    // A tabbed analog panel's channel-parameter dialog ("通道参数设置") or
    // averaged waveform dialog ("显示波形"), each kept by the panel.
    Case TabbedCase(const TabbedPanelTraits& t, bool wave) {
        return {std::string(t.model) + (wave ? " averaged waveform dialog" : " channel-parameter dialog"),
                [this, &t, wave](const Measure& measure) {
                    _DIALOG_ITEM* e = LogIn(t.model, host++);
                    auto* panel = dynamic_cast<CTabbedAnalogPanel*>(e->pFuncDlg[0]);
                    ASSERT_NE(panel, nullptr);
                    Click(panel, wave ? t.showWave : t.channelPara);
                    CDialog* dlg = wave ? static_cast<CDialog*>(panel->WaveView()) : panel->ChannelDialog();
                    ASSERT_NE(dlg, nullptr);
                    measure(*dlg);
                    dlg->ShowWindow(SW_HIDE);
                }};
    }

    // Shows the module's first module panel and each page of its tabs in
    // turn, and reports every list column it cuts.
    void ExpectEveryColumnWhole(_DIALOG_ITEM* e) {
        QTreeWidgetItem* node = Node(e);
        ASSERT_NE(node, nullptr);
        ASSERT_GE(node->childCount(), 1);
        tree->setCurrentItem(node->child(0));
        CKVLP7000S_BaseClass* panel = e->pFuncDlg[0];
        ASSERT_TRUE(panel->isVisible());
        const QList<CTabCtrl*> tabs = panel->findChildren<CTabCtrl*>();
        ASSERT_FALSE(tabs.empty());
        for (CTabCtrl* tab : tabs) {
            if (!tab->isVisibleTo(panel))
                continue;
            for (int t = 0; t < tab->GetItemCount(); ++t) {
                tab->TabBar()->setCurrentIndex(t);
                for (const std::string& fault : WaitForWholeColumns(panel))
                    ADD_FAILURE() << e->info.szVersion << " page " << t << ": " << fault;
            }
        }
    }

    int host = 40;
};

TEST_F(DialogSizes, EveryDialogFitsItsTemplateAndTheScreenWithNothingCut) {
    std::vector<Case> cases{
        // The shell's dialogs.
        {"connect dialog", [this](const Measure& m) { Modal(CDlgLink::IDD, [] { theApp.m_pDoc->OnConnectModule(); }, m); }},
        {"module test dialog", [this](const Measure& m) { Modal(CLinkedModule::IDD, [] { theApp.m_pDoc->OnTestModule(); }, m); }},
        {"time-out dialog", [this](const Measure& m) { Modal(CSetTimeOut::IDD, [] { theApp.m_pDoc->OnTimeOutSettings(); }, m); }},
        {"colour dialog", [this](const Measure& m) { Modal(CSetColor::IDD, [] { theApp.m_pDoc->OnBackgroundColor(); }, m); }},
        {"prompt settings dialog",
         [this](const Measure& m) { Modal(CDisplayListInfo::IDD, [] { theApp.m_pDoc->OnPromptSettings(); }, m); }},
        {"about box", [this](const Measure& m) { Modal(CAboutDlg::IDD, [] { theApp.OnAppAbout(); }, m); }},
        {"login dialog",
         [this](const Measure& m) {
             _DIALOG_ITEM* e = AddConnected(StartModule("KVL-P7142S", host++));
             tree->setCurrentItem(Node(e));
             Modal(CLogin::IDD, [this] { tree->OnSelChanged(); }, m);
         }},
        {"network dialog",
         [this](const Measure& m) {
             _DIALOG_ITEM* e = LogIn("KVL-P7142S", host++);
             ASSERT_EQ(e->info.bLogin, 1);
             tree->setCurrentItem(Node(e));
             Modal(CModifyIP::IDD, [this] { tree->OnDblClk(); }, m);
         }},
        // The analog panels' dialogs.
        {"KVL-P7176S averaged waveform dialog",
         [this](const Measure& m) {
             _DIALOG_ITEM* e = LogIn("KVL-P7176S", host++);
             auto* panel = dynamic_cast<CKVLP7176S*>(e->pFuncDlg[0]);
             ASSERT_NE(panel, nullptr);
             Modal(CWaveView_Avg::IDD, [panel] { Click(panel, CKVLP7176S::IDC_WAVE); }, m);
         }},
        {"KVL-P7199S waveform dialog",
         [this](const Measure& m) {
             _DIALOG_ITEM* e = LogIn("KVL-P7199S", host++);
             auto* panel = dynamic_cast<CKVLP7199S*>(e->pFuncDlg[0]);
             ASSERT_NE(panel, nullptr);
             Modal(CWaveView::IDD, [panel] { Click(panel->AIPage(), CKVLP7199S_AI::IDC_WAVE); }, m);
         }},
    };
    for (const TabbedPanelTraits* t :
         {&kTraitsKVLP7178S, &kTraitsKVLP7157S, &kTraitsKVLP7166S, &kTraitsKVLP7174S, &kTraitsKVLP7174R}) {
        cases.push_back(TabbedCase(*t, false));
        cases.push_back(TabbedCase(*t, true));
    }

    for (const Case& c : cases) {
        int measured = 0;
        c.open([&](CDialog& dlg) {
            ++measured;
            Check(c.what, dlg);
        });
        EXPECT_EQ(measured, 1) << c.what << " was not measured";
    }
}

}  // namespace
namespace {

// Every panel of every model and each page of its tabs, as the tree shows
// them in the main window at its default size: nothing outside its box,
// nothing squeezed, every text whole (a range edit of the KVL-P7166S's alarm
// display, the output modes of the digital panels' lists).  The panels lay
// some controls one over another by design (the IP and MAC entries of the
// filter page), so overlapping is not looked for here.
TEST_F(DialogSizes, EveryPanelShowsItsTextsWhole) {
    const char* models[] = {"KVL-P7132S", "KVL-P7134S", "KVL-P7136S", "KVL-P7137S", "KVL-P7138S", "KVL-P7141S",
                            "KVL-P7142S", "KVL-P7145S", "KVL-P7146S", "KVL-P7157S", "KVL-P7166S", "KVL-P7174S",
                            "KVL-P7174R", "KVL-P7176S", "KVL-P7178S", "KVL-P7199S"};
    int checked = 0;
    for (const char* model : models) {
        _DIALOG_ITEM* e = LogIn(model, host++);
        ASSERT_EQ(e->info.bLogin, 1) << model;
        QTreeWidgetItem* node = Node(e);
        std::vector<CKVLP7000S_BaseClass*> panels{e->pMainDlg};
        for (int i = 0; i < e->nFuncDlgCount; ++i)
            panels.push_back(e->pFuncDlg[i]);
        for (int c = 0; c <= node->childCount(); ++c) {
            tree->setCurrentItem(c == 0 ? node : node->child(c - 1));
            CKVLP7000S_BaseClass* shown = panels[size_t(c)];
            ASSERT_TRUE(shown->isVisible()) << model << " panel " << c;
            auto check = [&](const std::string& where) {
                Settle();
                ++checked;
                for (const std::string& fault : WaitForLayout(shown))
                    ADD_FAILURE() << model << " " << Name(shown) << where << ": " << fault;
                for (const std::string& fault : WaitForWholeColumns(shown))
                    ADD_FAILURE() << model << " " << Name(shown) << where << ": " << fault;
            };
            check("");
            for (CTabCtrl* tab : shown->findChildren<CTabCtrl*>()) {
                if (!tab->isVisibleTo(shown))
                    continue;
                for (int t = 0; t < tab->GetItemCount(); ++t) {
                    tab->TabBar()->setCurrentIndex(t);   // as a user does: the panel shows the page
                    check(" page " + std::to_string(t) + " of " + Name(tab));
                }
            }
        }
    }
    EXPECT_GT(checked, 50);
}

}  // namespace
namespace {

// At the default window size, with a KVL-P7178S and then a KVL-P7157S
// logged in alone, the tree's pane leaves their panels the room to show
// every column of their lists whole (the tree scrolls sideways instead).
TEST_F(DialogSizes, ListColumnsShowWholeBesideTheTreeWithOneOrTwoModules) {
    ASSERT_TRUE(apptest::WaitFor([] { return theApp.MainFrame()->frameGeometry().size() == QSize(1150, 850); }));
    std::vector<_DIALOG_ITEM*> entries;
    for (const char* model : {"KVL-P7178S", "KVL-P7157S"}) {
        entries.push_back(LogIn(model, host++));
        ASSERT_EQ(entries.back()->info.bLogin, 1) << model;
        for (_DIALOG_ITEM* e : entries)
            ExpectEveryColumnWhole(e);
    }
}

// The main window as it opens on a 1366 x 768 screen (over the whole
// screen), with the real panels of the modules logged in: the tree shows
// every node whole, and the KVL-P7178S and KVL-P7157S panels every column of
// their lists, with 16 modules as with one or two.  ctest runs these on such
// a screen (app_tests.cmake); elsewhere they are skipped.
class OnA1366x768Screen : public DialogSizes {
protected:
    void SetUp() override {
        DialogSizes::SetUp();
        if (HasFatalFailure())
            return;
        const QRect area = theApp.MainFrame()->screen()->availableGeometry();
        if (area.size() != QSize(1366, 768))
            GTEST_SKIP() << "the screen is " << area.width() << " x " << area.height() << ", not 1366 x 768";
        ASSERT_EQ(theApp.MainFrame()->frameGeometry(), area) << "the window opens over the whole screen";
    }

    void ExpectEveryNodeWhole() {
        for (const std::string& cut : treetest::WaitForWholeNodes(tree))
            ADD_FAILURE() << "node cut: " << cut << "; tree pane " << tree->width() << " of "
                          << theApp.MainFrame()->width();
    }
};

TEST_F(OnA1366x768Screen, EveryNodeOfSixteenModulesAndEveryListColumnShowWhole) {
    const char* models[] = {"KVL-P7132S", "KVL-P7134S", "KVL-P7136S", "KVL-P7137S", "KVL-P7138S", "KVL-P7141S",
                            "KVL-P7142S", "KVL-P7145S", "KVL-P7146S", "KVL-P7157S", "KVL-P7166S", "KVL-P7174S",
                            "KVL-P7174R", "KVL-P7176S", "KVL-P7178S", "KVL-P7199S"};
    std::vector<_DIALOG_ITEM*> entries;
    for (const char* model : models) {
        entries.push_back(LogIn(model, host++));
        ASSERT_EQ(entries.back()->info.bLogin, 1) << model;
    }
    ExpectEveryNodeWhole();
    ASSERT_GT(tree->verticalScrollBar()->maximum(), 0) << "so many nodes that the tree scrolls up and down";
    for (_DIALOG_ITEM* e : entries)
        if (std::strncmp(e->info.szVersion, "KVL-P7178S", 10) == 0 || std::strncmp(e->info.szVersion, "KVL-P7157S", 10) == 0)
            ExpectEveryColumnWhole(e);
    ExpectEveryNodeWhole();
}

TEST_F(OnA1366x768Screen, WithOneOrTwoModulesEveryNodeAndEveryListColumnShowWhole) {
    _DIALOG_ITEM* first = LogIn("KVL-P7178S", host++);
    ASSERT_EQ(first->info.bLogin, 1);
    ExpectEveryNodeWhole();
    ExpectEveryColumnWhole(first);
    _DIALOG_ITEM* second = LogIn("KVL-P7157S", host++);
    ASSERT_EQ(second->info.bLogin, 1);
    ExpectEveryNodeWhole();
    ExpectEveryColumnWhole(second);
    ExpectEveryColumnWhole(first);
}

}  // namespace
