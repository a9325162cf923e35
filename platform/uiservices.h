// Message boxes, file dialogs, modal runs and the web browser, behind one
// service that tests replace so that nothing blocks on a modal window.
//
// A message box asked for on a thread other than the user-interface thread
// is never shown from that thread: it is queued to the user-interface thread
// (shown there later through the service) and the call returns at once with
// the box's negative answer: IDOK for MB_OK, IDCANCEL for boxes with a
// cancel button, IDNO for MB_YESNO, IDABORT for MB_ABORTRETRYIGNORE.
#pragma once

#include "wintypes.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QFileDialog;
class QWidget;
class CDialog;

namespace platform {

// "VarnikKVL-P7000S设备测试系统": the caption of every message box.
QString AppTitle();

// The real service.  On the offscreen platform (the tests) its message
// boxes and file dialogs answer at once (negative answer, empty name) with a
// warning, so that a test that forgot to install RecordingUiServices cannot
// hang on a window nobody sees; runModal still runs a real modal loop.
class UiServices {
public:
    virtual ~UiServices() = default;
    // IDOK, IDCANCEL, IDYES, IDNO... for the buttons of `type` (MB_*).
    virtual int messageBox(QWidget* parent, const QString& text, const QString& caption, UINT type);
    // Empty when the user cancels.  filter: "文本文件 (*.txt);;所有文件 (*)".
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    // The open form of the file dialog, in which the name of a file that does
    // not exist yet may also be typed: for a file the caller then creates or
    // truncates.  No overwrite question.
    virtual QString getFileNameToWrite(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    // The save form of the file dialog (its caption and button) for a file
    // the caller appends to: the name of a file that does not exist yet is
    // taken only after the user agreed to its creation, an existing file
    // without a question (no overwrite question).  A typed name without a
    // suffix gets defaultSuffix (none when empty).
    virtual QString getFileNameToAppend(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                                        const QString& defaultSuffix);
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);
    // Runs an initialised dialog modally until EndDialog; returns its result.
    virtual INT_PTR runModal(CDialog& dlg);
    // Opens an http or https address in the desktop's browser (other schemes
    // are refused with false); nothing goes through a shell.
    virtual bool openUrl(const QUrl& url);
};

// The dialog UiServices::getFileNameToAppend runs, built over `owner` but
// not shown: Qt's own dialog (not the desktop's), so that the question
// before creating a file is asked while it is still open.  The question
// goes through the service's message box.
std::unique_ptr<QFileDialog> MakeFileDialogToAppend(QWidget* owner, const QString& caption, const QString& dir,
                                                    const QString& filter, const QString& defaultSuffix);

// The service in use (the real one unless replaced).
UiServices& Ui();
// Installs a service (null: the real one); returns the previous one.  The
// caller keeps ownership.  User-interface thread only.
UiServices* SetUiServices(UiServices* services);

class ScopedUiServices {
public:
    explicit ScopedUiServices(UiServices* s) : m_prev(SetUiServices(s)) {}
    ~ScopedUiServices() { SetUiServices(m_prev); }
    ScopedUiServices(const ScopedUiServices&) = delete;
    ScopedUiServices& operator=(const ScopedUiServices&) = delete;
private:
    UiServices* m_prev;
};

// Shows a message box through the service with the application title, over
// DialogOwner(parent).
int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type);

// The program's main window (the main frame sets it; null when there is none
// or it is gone).  As in the class library, dialogs, message boxes and file
// dialogs given no parent belong to it and open centred over it.
void SetMainWindow(QWidget* window);
QWidget* MainWindow();
// The window a dialog for `parent` opens over: the parent's window; without
// a parent the modal dialog in front, else the main window while it is
// shown; else null.
QWidget* DialogOwner(QWidget* parent);
// Places the top-level window `w` (sized to its contents when nothing sized
// it yet) centred over `owner`, kept inside the owner's screen.
void CenterOver(QWidget* w, const QWidget* owner);

// Loads Qt's own translations (the texts of its file, colour and message-box
// dialogs) for the interface language, Chinese (China), from Qt's
// translations directory, or `dir` when given, and installs them in the
// application.  False, and nothing installed, when they are missing: Qt's
// dialogs then speak English.  A second call changes nothing.
bool InstallQtTranslations(const QString& dir = QString());

// A scripted service for tests: records every box and answers from queues;
// a modal dialog runs its script (by template id, else the default script)
// synchronously and returns what the script ended it with (IDCANCEL when it
// did not end it).
class RecordingUiServices : public UiServices {
public:
    struct Box { QString text; QString caption; UINT type; QPointer<QWidget> parent; };
    std::vector<Box> boxes;                 // every box, in order
    std::deque<int> boxAnswers;             // next answers; empty: IDOK/IDYES
    std::deque<QString> fileNames;          // next file-dialog answers; empty: ""
    std::vector<QString> fileDialogCaptions;
    std::vector<QString> fileDialogDirs;    // the folder (or file) each one started in
    enum class FileDialog { Save, Open, ToWrite, ToAppend, Directory };
    std::vector<FileDialog> fileDialogs;    // which form each file dialog had
    std::map<UINT, std::function<void(CDialog&)>> modalScripts;
    std::function<void(CDialog&)> defaultModalScript;
    std::vector<UINT> modalRuns;            // template ids run modally
    std::vector<QUrl> openedUrls;

    int messageBox(QWidget*, const QString& text, const QString& caption, UINT type) override;
    QString getSaveFileName(QWidget*, const QString& caption, const QString&, const QString&) override;
    QString getOpenFileName(QWidget*, const QString& caption, const QString&, const QString&) override;
    QString getFileNameToWrite(QWidget*, const QString& caption, const QString&, const QString&) override;
    QString getFileNameToAppend(QWidget*, const QString& caption, const QString&, const QString&,
                                const QString&) override;
    QString getExistingDirectory(QWidget*, const QString& caption, const QString&) override;
    INT_PTR runModal(CDialog& dlg) override;
    bool openUrl(const QUrl& url) override;
};

}  // namespace platform

// The class library's message boxes, captioned with the application title.
int AfxMessageBox(const QString& text, UINT nType = MB_OK);
