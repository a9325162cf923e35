#include "dialog.h"
#include "images.h"
#include "uiservices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeWidget>

#include <map>
#include <set>
#include <mutex>

namespace platform {

namespace {
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<UINT, DlgTemplate>& registry() {
    static std::map<UINT, DlgTemplate> r;
    return r;
}
}  // namespace

bool RegisterDialogTemplate(DlgTemplate tpl) {
    std::lock_guard lk(registryMutex());
    const UINT id = tpl.id;
    registry().insert_or_assign(id, std::move(tpl));
    return true;
}

QSize DialogUnitsToPixels(int width, int height) {
    // MulDiv(units, base, 4 or 8): rounded to the nearest pixel.
    auto scale = [](int units, int base, int div) { return int((qint64(units) * base + div / 2) / div); };
    return QSize(scale(width, 6, 4), scale(height, 13, 8));
}

const DlgTemplate* FindDialogTemplate(UINT id) {
    std::lock_guard lk(registryMutex());
    auto it = registry().find(id);
    return it == registry().end() ? nullptr : &it->second;
}

}  // namespace platform

using platform::Ctl;
namespace ctl = platform::ctl;

CDialog::CDialog(UINT nIDTemplate, QWidget* pParent)
    : CWnd(nullptr), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParent) {}

CDialog::~CDialog() {
    if (m_pModalLoop) m_pModalLoop->quit();
}

namespace {

// An edit sized for the texts it is to show (DlgControl::widthFor): as wide
// as the widest needs in its font, what it asks for (instead of Qt's room
// for 17 characters) and its least; it still grows where its column is wider.
class TextSizedEdit : public QLineEdit {
public:
    TextSizedEdit(const QString& texts, const QString& text, QWidget* parent)
        : QLineEdit(text, parent), m_texts(texts.split(u'\n')) {}
    QSize sizeHint() const override { return QSize(TextsWidth(), QLineEdit::sizeHint().height()); }
    QSize minimumSizeHint() const override {
        const QSize s = QLineEdit::minimumSizeHint();
        return QSize(std::max(s.width(), TextsWidth()), s.height());
    }

private:
    int TextsWidth() const {
        const QFontMetrics fm = fontMetrics();
        int text = 0;
        for (const QString& line : m_texts) text = std::max(text, fm.horizontalAdvance(line));
        // As QLineEdit measures its hint: the text, the margins either side
        // (2 pixels each and the text margins), the cursor and the frame.
        QStyleOptionFrame opt;
        opt.initFrom(this);
        opt.lineWidth = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this) : 0;
        const QMargins tm = textMargins();
        const QSize inner(text + 2 * 2 + tm.left() + tm.right() + 1, fm.height());
        return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, inner, this).width();
    }

    QStringList m_texts;
};

// A combo box as wide as its longest item whenever its items change, also at
// its least (Qt keeps the least width it measured first, mostly before
// OnInitDialog added the items).  A box never shown does not tell its
// layouts that it changed: it tells them itself.
class ItemSizedCombo : public QComboBox {
public:
    explicit ItemSizedCombo(QWidget* parent) : QComboBox(parent) {
        setSizeAdjustPolicy(QComboBox::AdjustToContents);
        const auto relayout = [this] {
            for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
                w->updateGeometry();
                if (QLayout* l = w->layout()) l->invalidate();
            }
        };
        connect(model(), &QAbstractItemModel::rowsInserted, this, relayout);
        connect(model(), &QAbstractItemModel::rowsRemoved, this, relayout);
        connect(model(), &QAbstractItemModel::dataChanged, this, relayout);
        connect(model(), &QAbstractItemModel::modelReset, this, relayout);
    }
    QSize minimumSizeHint() const override {
        return QSize(std::max(sizeHint().width(), QComboBox::minimumSizeHint().width()),
                     QComboBox::minimumSizeHint().height());
    }
};

QWidget* makeControl(const platform::DlgControl& c, QWidget* parent) {
    if (c.factory) {
        if (QWidget* w = c.factory(parent)) {
            if (!c.text.isEmpty()) platform::SetWindowText(w, c.text);
            return w;
        }
    }
    const unsigned s = c.styleFlags;
    switch (c.kind) {
    case Ctl::Static: {
        auto* l = new QLabel(c.text, parent);
        if (s & ctl::Notify) l->setProperty("stnNotify", true);
        if (s & ctl::Center) l->setAlignment(Qt::AlignCenter);
        else if (s & ctl::Right) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    }
    case Ctl::Picture: {
        auto* l = new QLabel(parent);
        QPixmap pm = platform::LoadBitmap(c.imageId);
        if (pm.isNull()) platform::SetIcon(l, platform::LoadIcon(c.imageId));
        else platform::SetBitmap(l, pm);
        return l;
    }
    case Ctl::Group: return new QGroupBox(c.text, parent);
    case Ctl::Frame: return new QWidget(parent);
    case Ctl::Edit: {
        if (s & ctl::MultiLine) {
            auto* e = new QPlainTextEdit(parent);
            e->setPlainText(c.text);
            e->setReadOnly(s & ctl::ReadOnly);
            e->setVerticalScrollBarPolicy((s & ctl::VScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
            return e;
        }
        auto* e = c.fitText.isEmpty() ? new QLineEdit(c.text, parent) : new TextSizedEdit(c.fitText, c.text, parent);
        e->setReadOnly(s & ctl::ReadOnly);
        if (s & ctl::Password) e->setEchoMode(QLineEdit::Password);
        if (s & ctl::Number)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        if (s & ctl::Center) e->setAlignment(Qt::AlignCenter);
        else if (s & ctl::Right) e->setAlignment(Qt::AlignRight);
        return e;
    }
    case Ctl::Button:
    case Ctl::DefButton:
    case Ctl::Check: {
        QAbstractButton* b = nullptr;
        if (c.kind == Ctl::Check && !(s & ctl::PushLike)) {
            auto* cb = new QCheckBox(c.text, parent);
            if (s & ctl::ThreeState) cb->setTristate(true);
            b = cb;
        } else {
            auto* pb = new QPushButton(parent);
            pb->setAutoDefault(false);
            if (c.kind == Ctl::DefButton) pb->setDefault(true);
            if (c.kind == Ctl::Check) pb->setCheckable(true);
            if (s & ctl::Flat) pb->setFlat(true);
            b = pb;
        }
        if (s & ctl::Bitmap) b->setProperty("bitmapOnly", true);
        platform::SetWindowText(b, c.text);
        if (c.imageId) {
            QPixmap pm = platform::LoadBitmap(c.imageId);
            if (pm.isNull()) platform::SetIcon(b, platform::LoadIcon(c.imageId));
            else platform::SetBitmap(b, pm);
        }
        return b;
    }
    case Ctl::Radio: return new QRadioButton(c.text, parent);
    case Ctl::Combo: {
        // As wide as its longest item, whenever the items change.
        auto* cb = new ItemSizedCombo(parent);
        cb->setEditable(s & ctl::Editable);
        if (s & ctl::Editable) cb->setInsertPolicy(QComboBox::NoInsert);
        if (!c.text.isEmpty()) {
            // "a\nb\nc": the initial items.
            cb->addItems(c.text.split(u'\n'));
            cb->setCurrentIndex(-1);
        }
        return cb;
    }
    case Ctl::ListBox: {
        auto* l = new QListWidget(parent);
        l->setSortingEnabled(s & ctl::Sort);
        return l;
    }
    case Ctl::ListCtrl: {
        auto* l = new CListCtrl(parent);
        l->SetCheckBoxes(s & ctl::CheckBoxes);
        return l;
    }
    case Ctl::Tree: {
        auto* t = new QTreeWidget(parent);
        t->setHeaderHidden(true);
        return t;
    }
    case Ctl::Progress: {
        auto* p = new QProgressBar(parent);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        return p;
    }
    case Ctl::Slider: return new QSlider(Qt::Horizontal, parent);
    case Ctl::Tab: {
        auto* t = new CTabCtrl(parent);
        t->setWindowTitle(c.text);
        return t;
    }
    case Ctl::IPAddress: return new CIPAddressCtrl(parent);
    case Ctl::Spin: return new CSpinButtonCtrl(parent);
    case Ctl::Custom: break;
    }
    auto* w = new QWidget(parent);
    w->setWindowTitle(c.text);
    return w;
}

QGridLayout* gridOf(QWidget* container) {
    if (auto* g = qobject_cast<QGridLayout*>(container->layout())) return g;
    auto* g = new QGridLayout(container);
    if (qobject_cast<QGroupBox*>(container) == nullptr) g->setContentsMargins(0, 0, 0, 0);
    return g;
}

}  // namespace

bool CDialog::BuildFromTemplate(UINT nIDTemplate) {
    const platform::DlgTemplate* tpl = platform::FindDialogTemplate(nIDTemplate);
    if (!tpl) {
        qWarning("dialog resource %u is not registered", nIDTemplate);
        return false;
    }
    m_nIDTemplate = nIDTemplate;
    setWindowTitle(tpl->caption);
    if (objectName().isEmpty()) setObjectName(QStringLiteral("IDD_%1").arg(nIDTemplate));

    auto* body = new QGridLayout(this);
    std::map<int, QWidget*> containers;       // id -> container widget
    std::map<QWidget*, std::pair<int, int>> extent;   // container -> max row/col used
    std::map<QWidget*, std::pair<int, int>> stretchAt;   // container -> row/col of its ctl::Stretch control
    QButtonGroup* radioGroup = nullptr;
    QWidget* radioParent = nullptr;
    std::vector<std::pair<CSpinButtonCtrl*, int>> spins;

    for (const auto& c : tpl->controls) {
        QWidget* container = this;
        if (c.parent != 0) {
            auto it = containers.find(c.parent);
            if (it != containers.end()) container = it->second;
            else qWarning("dialog %u: control %d names unknown container %d", nIDTemplate, c.id, c.parent);
        }
        QWidget* w = makeControl(c, container);
        if (!c.objectName.isEmpty()) w->setObjectName(c.objectName);
        SetDlgCtrlID(w, c.id);
        if (c.minW > 0) w->setMinimumWidth(c.minW);
        if (c.minH > 0) w->setMinimumHeight(c.minH);
        if (c.styleFlags & ctl::Disabled) w->setEnabled(false);

        QGridLayout* g = container == this ? body : gridOf(container);
        g->addWidget(w, c.row, c.col, std::max(1, c.rowSpan), std::max(1, c.colSpan));
        auto& ext = extent[container];
        ext.first = std::max(ext.first, c.row + std::max(1, c.rowSpan));
        ext.second = std::max(ext.second, c.col + std::max(1, c.colSpan));
        if (c.styleFlags & ctl::Hidden) w->setVisible(false);
        if ((c.styleFlags & ctl::Stretch) && !stretchAt.count(container)) {
            w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            stretchAt[container] = {c.row, c.col};
        }

        if (c.kind == Ctl::Group || c.kind == Ctl::Frame) containers[c.id] = w;
        if (auto* rb = qobject_cast<QRadioButton*>(w)) {
            if (!radioGroup || (c.styleFlags & ctl::GroupStart) || radioParent != container) {
                radioGroup = new QButtonGroup(container);
                radioParent = container;
            }
            radioGroup->addButton(rb);
        }
        if (auto* sp = qobject_cast<CSpinButtonCtrl*>(w)) spins.emplace_back(sp, c.buddyId);
        WireControl(w);
    }
    for (auto& [sp, buddy] : spins) sp->SetBuddy(GetDlgItem(buddy));
    // Keep the controls together at the top left; spare room goes below and
    // right.  A template that fills its area lets its containers take the
    // room instead: the top-level ones fill the dialog, and the room inside
    // a container goes to what can grow tall (a tab or list, and the
    // containers around it).  Any other container keeps its controls at its
    // top left; a top-level one fills the height when it stands alone in its
    // row (else the spare height stays below), one inside another keeps its
    // natural height, so that it never takes room from a tab.
    auto growsTall = [](const platform::DlgControl& c) {
        return c.kind == Ctl::Tab || c.kind == Ctl::ListBox || c.kind == Ctl::ListCtrl || c.kind == Ctl::Tree ||
               (c.kind == Ctl::Edit && (c.styleFlags & ctl::MultiLine));
    };
    std::set<int> tall;   // containers holding a control that grows tall
    std::map<int, int> parentOf;
    bool topTall = false;
    if (tpl->fillArea) {
        for (const auto& c : tpl->controls)
            if (c.kind == Ctl::Group || c.kind == Ctl::Frame) parentOf[c.id] = c.parent;
        for (const auto& c : tpl->controls) {
            if (!growsTall(c))
                continue;
            topTall = topTall || c.parent == 0;
            for (int p = c.parent, hops = 0; p != 0 && hops < 64; ++hops) {
                tall.insert(p);
                auto it = parentOf.find(p);
                topTall = topTall || it == parentOf.end() || it->second == 0;
                p = it == parentOf.end() ? 0 : it->second;
            }
        }
    }
    const bool topFillsHeight = topTall || extent[this].first <= 1;
    for (auto& [container, ext] : extent) {
        QGridLayout* g = container == this ? body : gridOf(container);
        if (auto st = stretchAt.find(container); st != stretchAt.end()) {
            // The spare room goes to the stretching control's row and column.
            g->setRowStretch(st->second.first, 1);
            g->setColumnStretch(st->second.second, 1);
            continue;
        }
        if (!tpl->fillArea) {
            g->setRowStretch(ext.first, 1);
            g->setColumnStretch(ext.second, 1);
            continue;
        }
        if (container == this) {
            if (!topFillsHeight)
                g->setRowStretch(ext.first, 1);
            continue;
        }
        const int id = GetDlgCtrlID(container);
        if (tall.count(id))
            continue;
        if (parentOf[id] == 0 && topFillsHeight)
            g->setRowStretch(ext.first, 1);
        else
            container->setSizePolicy(container->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
        g->setColumnStretch(ext.second, 1);
    }
    if (tpl->width > 0 && tpl->height > 0) resize(platform::DialogUnitsToPixels(tpl->width, tpl->height));
    m_bBuilt = true;
    return true;
}

void CDialog::ClearControls() {
    QList<QPointer<QObject>> kids;
    for (QObject* o : children())
        if (o->isWidgetType() || qobject_cast<QButtonGroup*>(o)) kids.append(o);
    for (auto& k : kids) delete k.data();
    delete layout();
    m_bBuilt = false;
    m_bWindowSized = false;
}

void CDialog::SizeWindow() {
    if (m_bWindowSized || !isWindow() || !m_bBuilt) return;
    m_bWindowSized = true;
    // A size given after the dialog was made (by its creator) stays.
    if (testAttribute(Qt::WA_Resized) && size() != m_sizeGiven) return;
    // Measured now, with the texts and items OnInitDialog has put in; not
    // limited to a part of the screen as Qt's adjustSize() limits a window.
    // Controls of a window never shown do not tell their layouts that their
    // hints changed: every hint is taken afresh.
    for (QWidget* w : findChildren<QWidget*>()) w->updateGeometry();
    for (QLayout* l : findChildren<QLayout*>()) l->invalidate();
    if (QLayout* l = layout()) l->activate();
    const platform::DlgTemplate* tpl = platform::FindDialogTemplate(m_nIDTemplate);
    const QSize size = tpl && tpl->width > 0 && tpl->height > 0
                           ? platform::DialogUnitsToPixels(tpl->width, tpl->height)
                           : sizeHint();
    resize(size.expandedTo(minimumSizeHint()));
}

void CDialog::setVisible(bool visible) {
    if (visible) SizeWindow();
    CWnd::setVisible(visible);
}

BOOL CDialog::Create(UINT nIDTemplate, QWidget* pParentWnd) {
    if (m_bBuilt) return FALSE;
    if (!platform::IsUiThread()) {
        qWarning("dialog %u: windows are made on the user-interface thread only", nIDTemplate);
        return FALSE;
    }
    const platform::DlgTemplate* tpl = platform::FindDialogTemplate(nIDTemplate);
    if (!tpl) {
        qWarning("dialog resource %u is not registered", nIDTemplate);
        return FALSE;
    }
    if (pParentWnd) m_pParentWnd = pParentWnd;
    QWidget* host = m_pParentWnd;
    if (auto* tab = qobject_cast<CTabCtrl*>(host)) host = tab->PageArea();
    if (!m_hWnd) CreateHandle();
    m_bModal = false;
    m_bEnded = false;
    // Build and size the dialog before it joins its parent, so that a parent
    // that places its children (page area, panel area) has the last word.
    setParent(nullptr);
    QWidget::setVisible(false);   // created hidden; shown below when the template says so
    BuildFromTemplate(nIDTemplate);
    setAutoFillBackground(true);
    if (tpl->width <= 0 || tpl->height <= 0) adjustSize();
    setParent(host, host ? Qt::Widget : Qt::Window);
    QWidget::setVisible(false);
    if (auto* pages = qobject_cast<CPageHost*>(host)) setGeometry(pages->rect());
    const bool visible = tpl->visible;
    OnInitDialog();
    m_sizeGiven = size();
    if (visible) ShowWindow(SW_SHOW);
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    if (!platform::IsUiThread()) {
        qWarning("dialog %u: no modal dialog from a worker thread", m_nIDTemplate);
        return -1;
    }
    if (!platform::FindDialogTemplate(m_nIDTemplate)) {
        qWarning("dialog resource %u is not registered", m_nIDTemplate);
        return -1;
    }
    if (m_bBuilt) ClearControls();
    // Without a parent the dialog belongs to the main window (or the modal
    // dialog in front), as in the class library, and opens centred over it.
    QWidget* owner = platform::DialogOwner(m_pParentWnd);
    // A size given before the run stays (as does the size of a run before).
    const bool sizeGiven = testAttribute(Qt::WA_Resized);
    setParent(owner, Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    if (!m_hWnd) CreateHandle();
    m_bModal = true;
    m_bEnded = false;
    m_nModalResult = -1;
    BuildFromTemplate(m_nIDTemplate);
    OnInitDialog();
    m_sizeGiven = sizeGiven ? QSize() : size();
    SizeWindow();
    platform::CenterOver(this, owner);
    // OnInitDialog may already have ended the dialog.
    INT_PTR result = m_bEnded ? m_nModalResult : platform::Ui().runModal(*this);
    m_pModalLoop = nullptr;
    DestroyWindow();
    m_bModal = false;
    // The object belongs to its creator, never to the owner window.
    setParent(nullptr);
    return result;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bEnded = true;
    if (m_pModalLoop) m_pModalLoop->quit();
    hide();
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return dx.m_bFailed ? FALSE : TRUE;
}

BOOL CDialog::OnCommand(int nID, UINT code) {
    if (CWnd::OnCommand(nID, code)) return TRUE;
    if (code == BN_CLICKED && nID == IDOK) { OnOK(); return TRUE; }
    if (code == BN_CLICKED && nID == IDCANCEL) { OnCancel(); return TRUE; }
    return FALSE;
}

void CDialog::keyPressEvent(QKeyEvent* e) {
    // Enter and Esc act only on a dialog that is a window of its own; a page
    // inside the panel area ignores them.
    if (isWindow()) {
        if (e->key() == Qt::Key_Escape) {
            OnCommand(IDCANCEL, BN_CLICKED);
            return;
        }
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !qobject_cast<QPlainTextEdit*>(focusWidget())) {
            for (QPushButton* b : findChildren<QPushButton*>())
                if (b->isDefault() && b->isEnabled() && b->isVisible()) {
                    b->click();
                    return;
                }
            OnCommand(IDOK, BN_CLICKED);
            return;
        }
    }
    CWnd::keyPressEvent(e);
}

void CDialog::closeEvent(QCloseEvent* e) {
    if (isWindow() && m_bModal && !m_bEnded) {
        e->ignore();
        OnCommand(IDCANCEL, BN_CLICKED);
        return;
    }
    CWnd::closeEvent(e);
}

// ---------------------------------------------------------------------------
// Data exchange

void DDX_Text(CDataExchange* pDX, int nIDC, QString& value) {
    if (pDX->m_bSaveAndValidate) value = pDX->m_pDlgWnd->GetDlgItemText(nIDC);
    else pDX->m_pDlgWnd->SetDlgItemText(nIDC, value);
}

namespace {
void ddxFail(CDataExchange* pDX, int nIDC, const QString& prompt) {
    if (!pDX->m_bFailed) {
        AfxMessageBox(prompt, MB_ICONEXCLAMATION);
        if (QWidget* w = pDX->m_pDlgWnd->GetDlgItem(nIDC)) w->setFocus();
    }
    pDX->m_bFailed = TRUE;
}

bool parseReal(const QString& text, double& out) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok) out = v;
    return ok;
}
}  // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    if (pDX->m_bSaveAndValidate) {
        BOOL ok = FALSE;
        int v = platform::ParseDlgInt(pDX->m_pDlgWnd->GetDlgItemText(nIDC), &ok, TRUE);
        if (ok) value = v;
        else ddxFail(pDX, nIDC, QStringLiteral("请输入一个整数。"));
    } else {
        pDX->m_pDlgWnd->SetDlgItemText(nIDC, QString::number(value));
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, unsigned& value) {
    if (pDX->m_bSaveAndValidate) {
        BOOL ok = FALSE;
        int v = platform::ParseDlgInt(pDX->m_pDlgWnd->GetDlgItemText(nIDC), &ok, FALSE);
        if (ok) value = unsigned(v);
        else ddxFail(pDX, nIDC, QStringLiteral("请输入一个正整数。"));
    } else {
        pDX->m_pDlgWnd->SetDlgItemText(nIDC, QString::number(value));
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
    if (pDX->m_bSaveAndValidate) {
        double v = 0;
        if (parseReal(pDX->m_pDlgWnd->GetDlgItemText(nIDC), v)) value = v;
        else ddxFail(pDX, nIDC, QStringLiteral("请输入一个数字。"));
    } else {
        pDX->m_pDlgWnd->SetDlgItemText(nIDC, QString::number(value, 'g', 15));
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
    if (pDX->m_bSaveAndValidate) {
        double v = 0;
        if (parseReal(pDX->m_pDlgWnd->GetDlgItemText(nIDC), v)) value = float(v);
        else ddxFail(pDX, nIDC, QStringLiteral("请输入一个数字。"));
    } else {
        pDX->m_pDlgWnd->SetDlgItemText(nIDC, QString::number(double(value), 'g', 6));
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    if (pDX->m_bSaveAndValidate) value = int(pDX->m_pDlgWnd->IsDlgButtonChecked(nIDC));
    else pDX->m_pDlgWnd->CheckDlgButton(nIDC, UINT(value));
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    auto* first = qobject_cast<QRadioButton*>(pDX->m_pDlgWnd->GetDlgItem(nIDC));
    QButtonGroup* g = first ? first->group() : nullptr;
    if (!g) return;
    QList<QAbstractButton*> buttons = g->buttons();
    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked()) value = i;
    } else {
        g->setExclusive(false);
        for (int i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(i == value);
        g->setExclusive(true);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    auto* cb = qobject_cast<QComboBox*>(pDX->m_pDlgWnd->GetDlgItem(nIDC));
    if (!cb) return;
    if (pDX->m_bSaveAndValidate) index = cb->currentIndex();
    else cb->setCurrentIndex(index);
}
