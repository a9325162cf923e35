/*
 * Runs the CSV logging bar: a registered dialog template lays out the switch, the browse button
 * and the read-only path edit, and the handlers move the bar between saving off and saving on.
 * Switching on copies the shown path into m_strSavePath, and every later line goes there until the
 * next switch-on. Each line is appended by opening, writing and closing the file.
 * m_bWriteFailReported lets only the first of a run of failed lines reach the operation log. The
 * title line is kept in m_strHeader with m_bHeaderPending, so each switch-on writes it again.
 */
#include "SaveDataDlg_csv.h"

#include "HistoryCsv.h"

#include <appdir.h>
#include <dialog.h>
#include <uiservices.h>

#include <QFileInfo>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CSaveDataDlg_csv;

namespace {

// The bool is kept only so that the template is registered when this translation unit is
// initialised.
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_CHECK_SAVE, Ctl::Check, "保存使能").at(0, 0),
    C(Self::IDC_BROWSE, Ctl::Button, "浏览...").at(0, 2),
    C(IDC_STATIC, Ctl::Static, "文件路径").at(1, 0),
    C(Self::IDC_EDIT_PATH, Ctl::Edit).at(1, 1, 1, 2).style(ctl::ReadOnly | ctl::MultiLine | ctl::VScroll),
}}.fill());

const QString kOpenFailed = QStringLiteral("数据保存文件打开失败。");
const QString kWriteFailed = QStringLiteral("数据保存文件写入失败");

}  // namespace

CSaveDataDlg_csv::CSaveDataDlg_csv(_DEVICE_INFO info, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, QString(), TRUE, pParent, nullptr) {
    OnBnClicked(IDC_CHECK_SAVE, &Self::OnBnClickedSaveEnable);
    OnBnClicked(IDC_BROWSE, &Self::OnBnClickedBrowse);
}

// No file stays open between lines: nothing to close.
CSaveDataDlg_csv::~CSaveDataDlg_csv() = default;

BOOL CSaveDataDlg_csv::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    // The text stands left of the box; neither the box nor "浏览..." spreads.
    if (QWidget* check = GetDlgItem(IDC_CHECK_SAVE)) {
        check->setLayoutDirection(Qt::RightToLeft);
        check->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    if (QWidget* browse = GetDlgItem(IDC_BROWSE))
        browse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SetDlgItemText(IDC_EDIT_PATH, QString());
    CheckDlgButton(IDC_CHECK_SAVE, BST_UNCHECKED);
    platform::EnableWindow(GetDlgItem(IDC_BROWSE), TRUE);
    m_bSaving = FALSE;

    // One file per module, named after its IP, in the program's directory.
    m_strFilePath = GetAppDirectory() + QStringLiteral("/data_%1.csv").arg(m_strIP);
    SetDlgItemText(IDC_EDIT_PATH, m_strFilePath);
    // m_strSavePath follows at once, so the target is defined before the first switch-on.
    m_strSavePath = m_strFilePath;
    m_strHeader.clear();
    return TRUE;
}

void CSaveDataDlg_csv::OnBnClickedBrowse() {
    const QString dir = platform::FileDialogFolder(m_strFilePath);
    // The save form: a new file only after the user agreed to create it, an
    // existing one (appended to) without a question.
    QString path = platform::Ui().getFileNameToAppend(nullptr, QString(), dir, QStringLiteral("数据文件(*.csv)"),
                                                      QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // Only a new file gets the suffix, and only when it has none: an existing file without a
    // suffix keeps its name, and "log.txt" stays as it is.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path))
        path += QStringLiteral(".csv");
    m_strFilePath = path;
    SetDlgItemText(IDC_EDIT_PATH, m_strFilePath);
}

void CSaveDataDlg_csv::OnBnClickedSaveEnable() {
    if (IsDlgButtonChecked(IDC_CHECK_SAVE) != BST_CHECKED) {
        platform::EnableWindow(GetDlgItem(IDC_BROWSE), TRUE);
        m_bSaving = FALSE;
        return;
    }
    m_strSavePath = m_strFilePath;
    // Appending an empty array opens the file, creating it when missing, and closes it again, so a
    // file that cannot be opened is found before saving turns on.
    if (!analog::csv::appendToFile(m_strSavePath, QByteArray())) {
        MessageBox(kOpenFailed, QString(), MB_OK);
        CheckDlgButton(IDC_CHECK_SAVE, BST_UNCHECKED);
        m_bSaving = FALSE;
        return;
    }
    m_bSaving = TRUE;
    m_bWriteFailReported = false;
    CheckDlgButton(IDC_CHECK_SAVE, BST_CHECKED);
    // The pending title is repeated here, so each stretch of lines written after a switch-on
    // starts with its column titles.
    if (!m_strHeader.isEmpty() && m_bHeaderPending)
        WriteLine(m_strHeader, 1);
    // Browse stays locked while saving is on, because m_strSavePath no longer follows the shown
    // path.
    platform::EnableWindow(GetDlgItem(IDC_BROWSE), FALSE);
}

BOOL CSaveDataDlg_csv::WriteLine(const QString& text, int /*nPos*/) {
    if (!m_bSaving || text.isEmpty())
        return FALSE;
    if (!analog::csv::appendToFile(m_strSavePath, analog::csv::encodeLine(text))) {
        // Only the first failure after a written line or a switch-on is logged, so a file that
        // keeps failing adds one row, not one per line.
        if (!m_bWriteFailReported) {
            m_bWriteFailReported = true;
            AddLogRow(kWriteFailed);
        }
        return FALSE;
    }
    // A written line re-arms the report for the next failure.
    m_bWriteFailReported = false;
    return TRUE;
}

void CSaveDataDlg_csv::SetHeader(const QString& text, int nPos) {
    if (text.isEmpty()) {
        // An empty text clears only the pending flag; m_strHeader keeps the last title.
        m_bHeaderPending = FALSE;
    } else {
        m_strHeader = text;
        m_bHeaderPending = TRUE;
    }
    // This writes the given text, not m_strHeader. For an empty text the flag is already false, so
    // nothing is written.
    if (m_bSaving && m_bHeaderPending)
        WriteLine(text, nPos);
}

void CSaveDataDlg_csv::WriteHeader(const _CHANNEL_PARA& para, const analog::RowShape& shape) {
    const QStringList lines = analog::csv::headerLines(para, shape);
    for (int i = 0; i < 5; ++i)
        WriteLine(lines[i], 1);
    SetHeader(lines[5], 1);
}

BOOL CSaveDataDlg_csv::WriteSample(const QDateTime& time, const _AI_RAW_SAMPLE& sample, const _CHANNEL_PARA& para,
                                   const analog::RowShape& shape) {
    return WriteLine(analog::csv::dataLine(time, sample, para, shape), 1);
}
