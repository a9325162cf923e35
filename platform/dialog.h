// Dialogs built from a resource id.
//
// A dialog resource is declared in code as a table of controls and registered
// under its id; CDialog builds it with Qt layouts when the window is created:
//
//   using platform::C; using platform::Ctl; namespace ctl = platform::ctl;
//   static const bool reg176 = platform::RegisterDialogTemplate({176, "用户登陆", {
//       C(IDC_STATIC, Ctl::Static, "用户名").at(0, 0),
//       C(1021, Ctl::Edit).at(0, 1),
//       C(1122, Ctl::DefButton, "登录").at(2, 0).image(182),
//       C(IDCANCEL, Ctl::Button, "取消").at(2, 1),
//   }});
//
// Every control is reachable with GetDlgItem(id) and by its Qt object name
// ("IDC_<id>" unless the table names it).  A control placed .in() the id of a
// group box (or a Frame) is laid out inside it, on that container's own grid.
#pragma once

#include "controls.h"
#include "wnd.h"

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QEventLoop;
class QGridLayout;

namespace platform {

enum class Ctl {
    Static,      // QLabel (text)
    Picture,     // QLabel showing bitmap/icon resource `image`
    Group,       // QGroupBox (title); a container for controls naming it as parent
    Frame,       // plain container without a caption
    Edit,        // QLineEdit, or QPlainTextEdit with ctl::MultiLine
    Button,      // QPushButton (with ctl::PushLike|... see flags)
    DefButton,   // default push button (Enter presses it)
    Check,       // QCheckBox, or a checkable push button with ctl::PushLike
    Radio,       // QRadioButton; ctl::GroupStart begins a new exclusive group
    Combo,       // QComboBox: drop-down list, editable with ctl::Editable
    ListBox,     // QListWidget
    ListCtrl,    // CListCtrl (report view)
    Tree,        // QTreeWidget
    Progress,    // QProgressBar
    Slider,      // QSlider (horizontal)
    Tab,         // CTabCtrl: pages are dialogs created with it as parent
    IPAddress,   // CIPAddressCtrl
    Spin,        // CSpinButtonCtrl bound to the control `buddy`
    Custom,      // made by `create`
};

namespace ctl {
enum : unsigned {
    Disabled = 1u << 0,
    Hidden = 1u << 1,
    ReadOnly = 1u << 2,
    Password = 1u << 3,
    Number = 1u << 4,      // edit accepts digits only
    MultiLine = 1u << 5,
    VScroll = 1u << 6,
    PushLike = 1u << 7,    // check box drawn as a push button
    GroupStart = 1u << 8,  // first radio button of an exclusive group
    Editable = 1u << 9,    // combo box with an edit field
    Sort = 1u << 10,       // combo/list box keeps its items sorted
    Center = 1u << 11,
    Right = 1u << 12,
    ThreeState = 1u << 13,
    CheckBoxes = 1u << 14, // list control rows with check boxes
    Flat = 1u << 15,
    Notify = 1u << 16,     // static sends STN_CLICKED / STN_DBLCLK
    Bitmap = 1u << 17,     // button/check shows only its image; the text stays its window text
    Stretch = 1u << 18,    // the control, its row and its column take the spare room of its container
};
}  // namespace ctl

// One control of a dialog resource.  Built with the fluent setters:
//   DlgControl(1008, Ctl::Edit).at(1, 1)
//   DlgControl(1100, Ctl::Group, "数字量输出配置").at(2, 0, 1, 3)
//   DlgControl(1200, Ctl::Radio, "A").at(0, 0).in(1100).style(ctl::GroupStart)
struct DlgControl {
    int id = IDC_STATIC;
    Ctl kind = Ctl::Static;
    QString text;
    int row = 0, col = 0, rowSpan = 1, colSpan = 1;
    int parent = 0;        // id of the container control; 0: the dialog itself
    unsigned styleFlags = 0;   // ctl:: flags
    int buddyId = 0;       // Spin: id of its edit
    int imageId = 0;       // Picture/Button/Check: bitmap or icon resource id (images.h)
    int minW = 0, minH = 0;    // pixels, 0: natural
    QString fitText;       // Edit: texts ("a\nb") it is sized to show whole
    QString objectName;    // Qt object name; empty: "IDC_<id>"
    std::function<QWidget*(QWidget* parent)> factory;   // Custom kind, or a subclass for any kind

    DlgControl(int nID, Ctl k, QString t = {}) : id(nID), kind(k), text(std::move(t)) {}
    DlgControl& at(int r, int c, int rs = 1, int cs = 1) { row = r; col = c; rowSpan = rs; colSpan = cs; return *this; }
    DlgControl& in(int containerId) { parent = containerId; return *this; }
    DlgControl& style(unsigned f) { styleFlags |= f; return *this; }
    DlgControl& buddy(int nID) { buddyId = nID; return *this; }
    DlgControl& image(int resId) { imageId = resId; return *this; }
    DlgControl& minSize(int w, int h = 0) { minW = w; minH = h; return *this; }
    // An edit that shows texts set at run time: as wide as the widest of these
    // lines needs in its font (what it asks for and its least width).
    DlgControl& widthFor(QString texts) { fitText = std::move(texts); return *this; }
    DlgControl& name(QString n) { objectName = std::move(n); return *this; }
    DlgControl& create(std::function<QWidget*(QWidget*)> f) { factory = std::move(f); return *this; }
    template <class T> DlgControl& as() { factory = [](QWidget* p) -> QWidget* { return new T(p); }; return *this; }
};

struct DlgTemplate {
    UINT id = 0;
    QString caption;
    std::vector<DlgControl> controls;
    int width = 0, height = 0;   // size in dialog units (DialogUnitsToPixels); 0: from the layout
    bool visible = false;        // a child created with Create() shows at once
    // false: the controls keep together at the top left and the spare room
    // stays below and right of them (a dialog window).  true: the controls
    // use the whole area the dialog is given (a page or panel): the top-level
    // containers fill it, the columns share its width, and the spare height
    // stays below the rows inside each container.
    bool fillArea = false;

    DlgTemplate(UINT nID, QString cap, std::vector<DlgControl> ctls)
        : id(nID), caption(std::move(cap)), controls(std::move(ctls)) {}
    DlgTemplate& size(int w, int h) { width = w; height = h; return *this; }
    DlgTemplate& shown() { visible = true; return *this; }
    DlgTemplate& fill() { fillArea = true; return *this; }
};

// Dialog units to pixels at the standard dialog base units ("MS Shell Dlg" 8
// at 96 dpi: 4 horizontal units are 6 pixels, 8 vertical units 13 pixels),
// rounded as the class library rounds them.
QSize DialogUnitsToPixels(int width, int height);

// Registers a template under its id (a later one replaces an earlier);
// returns true so that it can initialise a static.
bool RegisterDialogTemplate(DlgTemplate tpl);
// Factory for DlgControl::create: builds control class T (CTitleBox, CEnTabCtrl...).
template <class T>
QWidget* MakeControl(QWidget* parent) { return new T(parent); }

// Shorthand for the table: C(id, kind, text).
using C = DlgControl;
const DlgTemplate* FindDialogTemplate(UINT id);

}  // namespace platform

class CDialog;

// Data exchange between controls and members (UpdateData).
class CDataExchange {
public:
    CDataExchange(CDialog* dlg, BOOL bSaveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(bSaveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    BOOL m_bFailed = FALSE;   // set by a failing exchange; UpdateData then returns FALSE
};

void DDX_Text(CDataExchange* pDX, int nIDC, QString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);        // failed parse: m_bFailed
void DDX_Text(CDataExchange* pDX, int nIDC, unsigned& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);     // shown with 15 significant digits
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);      // shown with 6 significant digits
// A text that does not parse: a message box asks for a number, the control
// gets the focus, the member keeps its value and UpdateData returns FALSE.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);       // BST_*
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);       // index in the group starting at nIDC, -1 none
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// Binds a member pointer to the control of that id (null when it is not a T).
template <class T>
void DDX_Control(CDataExchange* pDX, int nIDC, T*& ctrl);

class CDialog : public CWnd {
    Q_OBJECT
public:
    explicit CDialog(UINT nIDTemplate = 0, QWidget* pParent = nullptr);
    ~CDialog() override;

    // Modeless: builds the controls as a child of pParentWnd (a CTabCtrl or a
    // CPageHost parent: as a page filling its page area), runs OnInitDialog.
    // Hidden unless the template says visible.  FALSE for an unknown template
    // or off the user-interface thread.
    BOOL Create(UINT nIDTemplate, QWidget* pParentWnd = nullptr);
    BOOL Create(QWidget* pParentWnd = nullptr) { return Create(m_nIDTemplate, pParentWnd); }

    // Modal: builds the dialog as a window over its parent, runs
    // OnInitDialog, runs it through platform::Ui().runModal, destroys the
    // window and returns the result of EndDialog (IDCANCEL when closed); -1
    // for an unknown template or off the user-interface thread.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);
    int GetModalResult() const { return m_nModalResult; }
    bool IsEnded() const { return m_bEnded; }
    bool IsModal() const { return m_bModal; }

    virtual BOOL OnInitDialog();         // base: UpdateData(FALSE); TRUE
    virtual void OnOK();                 // base: UpdateData(TRUE), EndDialog(IDOK)
    virtual void OnCancel();             // base: EndDialog(IDCANCEL)
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    UINT GetTemplateId() const { return m_nIDTemplate; }
    QWidget* GetParentWnd() const { return m_pParentWnd; }

    // BN_CLICKED of IDOK/IDCANCEL without a mapped handler go to OnOK/OnCancel.
    BOOL OnCommand(int nID, UINT code) override;

    // Set by the modal runner.
    QEventLoop* m_pModalLoop = nullptr;

protected:
    UINT m_nIDTemplate;
    QWidget* m_pParentWnd;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

public:
    // A dialog that is a window of its own takes its first size when it is
    // first shown (after OnInitDialog has filled its controls).
    void setVisible(bool visible) override;

private:
    // The first size of a window: the template's size when it gives one,
    // else the size its layout asks for; never below the layout's minimum.
    void SizeWindow();
    bool BuildFromTemplate(UINT nIDTemplate);
    void ClearControls();
    int m_nModalResult = -1;
    bool m_bEnded = false;
    bool m_bModal = false;
    bool m_bBuilt = false;
    bool m_bWindowSized = false;
    QSize m_sizeGiven;   // its size when it was made (after OnInitDialog)
};

template <class T>
void DDX_Control(CDataExchange* pDX, int nIDC, T*& ctrl) {
    ctrl = qobject_cast<T*>(pDX->m_pDlgWnd->GetDlgItem(nIDC));
    if (!ctrl) qWarning("DDX_Control: control %d is missing or of another class", nIDC);
}
