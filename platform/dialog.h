// Dialogs built from a resource id.
//
// A dialog resource is declared in code as a table of controls and registered
// under its id; CDialog builds it with Qt layouts when the window is created:
//
//   static const bool reg176 = platform::RegisterDialogTemplate({
//       .id = 176, .caption = "用户登陆",
//       .controls = {
//           {.id = IDC_STATIC, .kind = Ctl::Static, .text = "用户名", .row = 0, .col = 0},
//           {.id = 1021, .kind = Ctl::Edit, .row = 0, .col = 1},
//           {.id = 1122, .kind = Ctl::DefButton, .text = "登录", .row = 2, .col = 0},
//           {.id = IDCANCEL, .kind = Ctl::Button, .text = "取消", .row = 2, .col = 1},
//       }});
//
// Every control is reachable with GetDlgItem(id) and by its Qt object name
// ("IDC_<id>" unless the table names it).  A control whose `parent` is the id
// of a group box (or another container control) is laid out inside it, on
// that container's own grid.
#pragma once

#include "controls.h"
#include "wnd.h"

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
};
}  // namespace ctl

struct DlgControl {
    int id = IDC_STATIC;
    Ctl kind = Ctl::Static;
    QString text;
    int row = 0, col = 0, rowSpan = 1, colSpan = 1;
    int parent = 0;        // id of the container control; 0: the dialog itself
    unsigned style = 0;    // ctl:: flags
    int buddy = 0;         // Spin: id of its edit
    int image = 0;         // Picture/Button: bitmap or icon resource id (images.h)
    int minWidth = 0;      // pixels, 0: natural
    int minHeight = 0;
    QString name;          // Qt object name; empty: "IDC_<id>"
    std::function<QWidget*(QWidget* parent)> create;   // Custom kind, or a subclass for any kind
};

struct DlgTemplate {
    UINT id = 0;
    QString caption;
    std::vector<DlgControl> controls;
    int width = 0, height = 0;   // preferred size in pixels; 0: from the layout
    bool visible = false;        // a child created with Create() shows at once
};

// Registers a template under its id (a later one replaces an earlier);
// returns true so that it can initialise a static.
bool RegisterDialogTemplate(DlgTemplate tpl);
// Factory for DlgControl::create: builds control class T (CTitleBox, CEnTabCtrl...).
template <class T>
QWidget* MakeControl(QWidget* parent) { return new T(parent); }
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
    // Hidden unless the template says visible.  FALSE for an unknown template.
    BOOL Create(UINT nIDTemplate, QWidget* pParentWnd = nullptr);
    BOOL Create(QWidget* pParentWnd = nullptr) { return Create(m_nIDTemplate, pParentWnd); }

    // Modal: builds the dialog as a window over its parent, runs
    // OnInitDialog, runs it through platform::Ui().runModal, destroys the
    // window and returns the result of EndDialog (IDCANCEL when closed).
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

private:
    bool BuildFromTemplate(UINT nIDTemplate);
    void ClearControls();
    int m_nModalResult = -1;
    bool m_bEnded = false;
    bool m_bModal = false;
    bool m_bBuilt = false;
};

template <class T>
void DDX_Control(CDataExchange* pDX, int nIDC, T*& ctrl) {
    ctrl = qobject_cast<T*>(pDX->m_pDlgWnd->GetDlgItem(nIDC));
    if (!ctrl) qWarning("DDX_Control: control %d is missing or of another class", nIDC);
}
