/*
 * Routes every message box, file dialog, modal run and URL opening through one replaceable
 * UiServices object: Ui() returns whatever SetUiServices installed, else a static default. The
 * real service builds a Qt message box from the MB_* style bits and maps the clicked button back
 * to an ID* answer, and it opens Qt file dialogs over the window DialogOwner picks; on the
 * offscreen platform it answers at once instead. Callers go through ShowMessageBox, which fills in
 * the caption and, off the user-interface thread, queues the box and returns its negative answer.
 * RecordingUiServices records each request and answers from queues a test fills in advance.
 */
#include "uiservices.h"
#include "dialog.h"
#include "wnd.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>

#include <algorithm>
#include <memory>

namespace platform {

QString AppTitle() { return QStringLiteral("VarnikKVL-P7000S设备测试系统"); }

namespace {
// The fallback service. g_current points here whenever nothing else is installed, so Ui() always
// has an object to return.
UiServices g_default;
UiServices* g_current = &g_default;

// The answer of a box nobody clicked: the declining or dismissing button. MB_OKCANCEL,
// MB_YESNOCANCEL and MB_RETRYCANCEL fall to the default IDCANCEL. Example: MB_YESNO |
// MB_ICONQUESTION is 0x24; masked with 0xF it gives 0x4, so IDNO.
int negativeAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

// The recording service's answer when its queue is empty: the accepting button.
// MB_ABORTRETRYIGNORE gives IDABORT, its first button, and MB_OK and MB_OKCANCEL fall to IDOK.
int positiveAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
    }
}
}  // namespace

UiServices& Ui() { return *g_current; }

// Returns null, not &g_default, when the default was in use. A ScopedUiServices that restores that
// value through SetUiServices(nullptr) therefore reinstalls the default, and no caller is handed
// the static object as if it owned it.
UiServices* SetUiServices(UiServices* s) {
    UiServices* prev = g_current == &g_default ? nullptr : g_current;
    g_current = s ? s : &g_default;
    return prev;
}

// On the offscreen platform (tests) nobody could answer a modal box: the
// real service then answers at once instead of blocking the test.
static bool headless() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

int UiServices::messageBox(QWidget* parent, const QString& text, const QString& caption, UINT type) {
    if (headless()) {
        qWarning("message box on the offscreen platform, answered at once: %s", qPrintable(text));
        return negativeAnswer(type);
    }
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    // Only the icon nibble is examined; any other value there leaves the box without an icon.
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // Each button's answer id, text and Qt role. The vector's order is the order in which the
    // buttons are added, and that order decides the default and escape buttons below.
    struct B { int id; QString text; QMessageBox::ButtonRole role; };
    std::vector<B> buttons;
    const QString ok = QStringLiteral("确定"), cancel = QStringLiteral("取消");
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, ok, QMessageBox::AcceptRole}, {IDCANCEL, cancel, QMessageBox::RejectRole}}; break;
    case MB_YESNO: buttons = {{IDYES, QStringLiteral("是"), QMessageBox::YesRole}, {IDNO, QStringLiteral("否"), QMessageBox::NoRole}}; break;
    case MB_YESNOCANCEL:
        buttons = {{IDYES, QStringLiteral("是"), QMessageBox::YesRole}, {IDNO, QStringLiteral("否"), QMessageBox::NoRole},
                   {IDCANCEL, cancel, QMessageBox::RejectRole}};
        break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, QStringLiteral("重试"), QMessageBox::AcceptRole}, {IDCANCEL, cancel, QMessageBox::RejectRole}}; break;
    case MB_ABORTRETRYIGNORE:
        // Abort takes the reject role, and retry and ignore the accept role, so which of them
        // ended the box is known only from clickedButton below.
        buttons = {{IDABORT, QStringLiteral("中止"), QMessageBox::RejectRole}, {IDRETRY, QStringLiteral("重试"), QMessageBox::AcceptRole},
                   {IDIGNORE, QStringLiteral("忽略"), QMessageBox::AcceptRole}};
        break;
    default: buttons = {{IDOK, ok, QMessageBox::AcceptRole}}; break;
    }
    std::vector<QPushButton*> made;
    for (auto& b : buttons) made.push_back(box.addButton(b.text, b.role));
    // MB_DEFBUTTON2 (0x100) lies outside both masks. It makes the second button the default when
    // there is one: MB_OKCANCEL | MB_DEFBUTTON2 gives 取消, while MB_OK | MB_DEFBUTTON2 keeps 确定.
    int def = (type & MB_DEFBUTTON2) && made.size() > 1 ? 1 : 0;
    box.setDefaultButton(made[size_t(def)]);
    // The last button answers Escape: 取消 for the types with a cancel button, 否 for MB_YESNO, 忽略
    // for abort/retry/ignore, and 确定 for MB_OK.
    box.setEscapeButton(made.back());
    box.exec();
    // Buttons are matched by position to their ids. A box closed without any of them clicked gets
    // the negative answer.
    for (size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i]) return buttons[i].id;
    return negativeAnswer(type);
}

QString UiServices::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (headless()) return {};
    return QFileDialog::getSaveFileName(DialogOwner(parent), caption, dir, filter);
}

QString UiServices::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (headless()) return {};
    return QFileDialog::getOpenFileName(DialogOwner(parent), caption, dir, filter);
}

QString UiServices::getFileNameToWrite(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (headless()) return {};
    // Qt's own dialog: a desktop's native open dialog would refuse a name
    // that does not exist yet.
    QFileDialog dlg(DialogOwner(parent), caption, dir, filter);
    // The open form with AnyFile accepts a name that does not exist yet. DontConfirmOverwrite
    // keeps Qt from asking about a name that does exist.
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    // Empty when the dialog is cancelled or ends with nothing selected.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().constFirst();
}

namespace {
// The save form whose accept asks before a file is created; an existing
// file is taken as it is.
class FileDialogToAppend : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Checks only when exactly one non-empty name is selected. The question goes through
    // ShowMessageBox, and so through the installed service, which means a test's
    // RecordingUiServices answers it. Any answer but IDYES returns without accepting.
    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && !files.constFirst().isEmpty()) {
            const QFileInfo info(files.constFirst());
            if (!info.exists()) {
                const QString text = QStringLiteral("%1\n该文件不存在。\n要创建该文件吗?").arg(info.fileName());
                if (ShowMessageBox(this, text, windowTitle(), MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return;  // the dialog stays open
            }
        }
        QFileDialog::accept();
    }
};
}  // namespace

// Returns the dialog unshown; the caller runs exec and owns it through the unique_ptr. The
// non-native dialog is what makes the overridden accept above run.
std::unique_ptr<QFileDialog> MakeFileDialogToAppend(QWidget* owner, const QString& caption, const QString& dir,
                                                    const QString& filter, const QString& defaultSuffix) {
    // An empty caption leaves Qt's own caption of the save form.
    auto dlg = std::make_unique<FileDialogToAppend>(owner, caption, dir, filter);
    // With DontConfirmOverwrite, an existing file is taken without Qt's overwrite question, which
    // suits a file that is only appended to.
    dlg->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    dlg->setDefaultSuffix(defaultSuffix);
    return dlg;
}

QString UiServices::getFileNameToAppend(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter, const QString& defaultSuffix) {
    if (headless()) return {};
    // The unique_ptr deletes the dialog when this method returns, after its selection has been
    // read.
    auto dlg = MakeFileDialogToAppend(DialogOwner(parent), caption, dir, filter, defaultSuffix);
    if (dlg->exec() != QDialog::Accepted || dlg->selectedFiles().isEmpty()) return {};
    return dlg->selectedFiles().constFirst();
}

QString UiServices::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
    if (headless()) return {};
    return QFileDialog::getExistingDirectory(DialogOwner(parent), caption, dir);
}

// The dialog reaches this local loop through m_pModalLoop. The loop runs only if the dialog has
// not already ended, for instance while it was being shown, so such a dialog returns its result at
// once.
INT_PTR UiServices::runModal(CDialog& dlg) {
    QEventLoop loop;
    QPointer<CDialog> guard(&dlg);
    dlg.m_pModalLoop = &loop;
    dlg.show();
    dlg.raise();
    dlg.activateWindow();
    if (!dlg.IsEnded()) loop.exec(QEventLoop::DialogExec);
    // A null guard means the dialog was deleted while the loop ran. IDCANCEL is then returned, and
    // none of the dialog's members is touched.
    if (!guard) return IDCANCEL;
    dlg.m_pModalLoop = nullptr;
    return dlg.GetModalResult();
}

// An invalid URL, or any scheme other than http or https (file:, for example), returns false
// without reaching the desktop services.
bool UiServices::openUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return false;
    return QDesktopServices::openUrl(url);
}

// An empty caption becomes AppTitle().
int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type) {
    const QString cap = caption.isEmpty() ? AppTitle() : caption;
    if (!IsUiThread()) {
        // Never a window from a worker thread: show it later on the UI thread.
        qWarning("message box from a worker thread, shown by the user-interface thread: %s", qPrintable(text));
        // The lambda captures copies of the text, caption and type but not the parent, so on the
        // user-interface thread the box opens over DialogOwner(nullptr). That later box's answer
        // is discarded.
        PostToUiThread([text, cap, type] { Ui().messageBox(DialogOwner(nullptr), text, cap, type); });
        return negativeAnswer(type);
    }
    return Ui().messageBox(DialogOwner(parent), text, cap, type);
}

namespace {
// The QPointer turns null once the main window is deleted, so MainWindow() returns null then.
QPointer<QWidget> g_mainWindow;
}

void SetMainWindow(QWidget* window) { g_mainWindow = window; }

QWidget* MainWindow() { return g_mainWindow.data(); }

// Tries each owner in turn: the parent's top-level window, the active modal widget, the main
// window while it is visible, else null. A control inside a page therefore resolves to the page's
// window.
QWidget* DialogOwner(QWidget* parent) {
    if (parent) return parent->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    QWidget* main = MainWindow();
    return main && main->isVisible() ? main : nullptr;
}

// Centres the window, then clamps it into the screen's available area, right and bottom first and
// left and top last, so a window larger than the area keeps its top-left corner inside it.
// Example: area x 0..1919, a 400-wide window centred at x 1900 spans 1700..2099; moveRight to 1919
// moves it to 1520..1919.
void CenterOver(QWidget* w, const QWidget* owner) {
    if (!w || !owner) return;
    // WA_Resized is unset when nothing has resized the widget. adjustSize then gives it its
    // content size, so the centring works with a real size.
    if (!w->testAttribute(Qt::WA_Resized)) w->adjustSize();
    QRect r(QPoint(0, 0), w->size());
    r.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        r.moveRight(std::min(r.right(), area.right()));
        r.moveBottom(std::min(r.bottom(), area.bottom()));
        r.moveLeft(std::max(r.left(), area.left()));
        r.moveTop(std::max(r.top(), area.top()));
    }
    w->move(r.topLeft());
}

// The static QPointer makes a repeated call return true. If the translator is ever deleted, the
// pointer clears and a later call loads it again.
bool InstallQtTranslations(const QString& dir) {
    static QPointer<QTranslator> installed;
    if (installed) return true;
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    const QString path = dir.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : dir;
    auto translator = std::make_unique<QTranslator>(app);
    // QTranslator builds candidate file names from "qtbase", "_" and the parts of the locale's
    // name, such as qtbase_zh_CN.qm, and looks for them in path.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China),
                          QStringLiteral("qtbase"), QStringLiteral("_"), path)) {
        qWarning("Qt's translations (qtbase, zh_CN) are missing in %s: its dialogs speak English", qPrintable(path));
        return false;
    }
    // On failure the unique_ptr still owns the translator and deletes it.
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    // After release, the translator's parent, the application object, owns it.
    installed = translator.release();
    return true;
}

// ---------------------------------------------------------------------------

int RecordingUiServices::messageBox(QWidget* parent, const QString& text, const QString& caption, UINT type) {
    // Every box is recorded before it is answered. Answers are consumed oldest first, and once the
    // queue is empty positiveAnswer decides.
    boxes.push_back({text, caption, type, parent});
    if (!boxAnswers.empty()) {
        int a = boxAnswers.front();
        boxAnswers.pop_front();
        return a;
    }
    return positiveAnswer(type);
}

namespace {
// Appends the caption, dir and form to three parallel vectors, so one index describes one call.
// The next queued name is popped; when none is queued the answer is empty, as the real service's
// is on cancel.
QString nextFileName(RecordingUiServices& ui, RecordingUiServices::FileDialog form, const QString& caption,
                     const QString& dir) {
    ui.fileDialogCaptions.push_back(caption);
    ui.fileDialogDirs.push_back(dir);
    ui.fileDialogs.push_back(form);
    if (ui.fileNames.empty()) return {};
    QString f = ui.fileNames.front();
    ui.fileNames.pop_front();
    return f;
}
}  // namespace

QString RecordingUiServices::getSaveFileName(QWidget*, const QString& caption, const QString& dir, const QString&) {
    return nextFileName(*this, FileDialog::Save, caption, dir);
}

QString RecordingUiServices::getOpenFileName(QWidget*, const QString& caption, const QString& dir, const QString&) {
    return nextFileName(*this, FileDialog::Open, caption, dir);
}

QString RecordingUiServices::getFileNameToWrite(QWidget*, const QString& caption, const QString& dir, const QString&) {
    return nextFileName(*this, FileDialog::ToWrite, caption, dir);
}

QString RecordingUiServices::getFileNameToAppend(QWidget*, const QString& caption, const QString& dir,
                                                 const QString&, const QString&) {
    return nextFileName(*this, FileDialog::ToAppend, caption, dir);
}

QString RecordingUiServices::getExistingDirectory(QWidget*, const QString& caption, const QString& dir) {
    return nextFileName(*this, FileDialog::Directory, caption, dir);
}

// Records the template id, then runs that id's script if it has a non-empty one, else the default
// script. The script runs synchronously and must end the dialog itself, or the result is IDCANCEL.
INT_PTR RecordingUiServices::runModal(CDialog& dlg) {
    modalRuns.push_back(dlg.GetTemplateId());
    auto it = modalScripts.find(dlg.GetTemplateId());
    if (it != modalScripts.end() && it->second) it->second(dlg);
    else if (defaultModalScript) defaultModalScript(dlg);
    return dlg.IsEnded() ? dlg.GetModalResult() : IDCANCEL;
}

// Every URL is recorded, refused ones included. The return value follows the real service's scheme
// check, but nothing is opened.
bool RecordingUiServices::openUrl(const QUrl& url) {
    openedUrls.push_back(url);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace platform

// With no parent, DialogOwner chooses the owner: the modal dialog in front or the visible main
// window.
int AfxMessageBox(const QString& text, UINT nType) {
    return platform::ShowMessageBox(nullptr, text, platform::AppTitle(), nType);
}
