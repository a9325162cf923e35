// The CSV logging bar of the tabbed analog panels: the switch "保存使能", the
// path of the history CSV file and its browse button, and the writer of the
// lines its panel builds (format: HistoryCsv.h). The file is opened,
// appended to and closed for every line; no file stays open between calls.
//
// What a panel does with it (all on the user-interface thread unless said):
//   OnInitDialog   construct with a copy of the record and no parent, Create(IDD, this),
//                  place the bar in its frame and show it.
//   Start          m_pSaveBar->WriteHeader(para, shape): lines 1-5 are written
//                  when saving is on (lost otherwise), the column-title line
//                  (line 6) is written and kept pending: every later switch-on
//                  writes it again.
//   acquisition    if (m_pSaveBar->IsSaving()) send WM_USER_SAVEDATA to itself
//   thread         (any thread; one atomic read).
//   WM_USER_SAVEDATA  m_pSaveBar->WriteSample(timeOfTheRead, sample, para, shape):
//                  one data line (the sampled channels' value texts).
//   Stop           m_pSaveBar->EndHeader() on the panels whose Stop ends the
//                  pending title (KVL-P7166S, KVL-P7174S, KVL-P7174R); the
//                  KVL-P7157S and KVL-P7178S leave it pending.
// WriteLine and SetHeader are the raw forms of the same.
//
// Failures: a switch-on whose file cannot be opened for appending shows
// "数据保存文件打开失败。" and leaves saving off. A line that cannot be
// written is lost (the file keeps no part of it) and saving stays on; the
// first such line after a written one (or after the switch-on) adds the
// operation-log row "数据保存文件写入失败" with the bar's model and IP.
#pragma once

#include "AnalogRecords.h"
#include "KVLP7000S_BaseClass.h"

#include <QDateTime>
#include <QString>

#include <atomic>

class CSaveDataDlg_csv : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 263;
    enum : int {
        IDC_CHECK_SAVE = 1217,  // "保存使能"
        IDC_EDIT_PATH = 2159,   // the file's path, read-only
        IDC_BROWSE = 2160,      // "浏览...", disabled while saving is on
    };

    explicit CSaveDataDlg_csv(_DEVICE_INFO info, CWnd* pParent = nullptr);
    ~CSaveDataDlg_csv() override;

    // Saving off; the path "data_<IP>.csv" in the program's directory.
    BOOL OnInitDialog() override;

    // "保存使能" clicked: on: the file is opened for appending (created when
    // missing) and closed again; saving on, browse disabled, and the pending
    // title line written. Off: saving off, browse enabled.
    void OnBnClickedSaveEnable();
    // "浏览...": a file dialog (no overwrite question: the file is appended
    // to); a new name without a suffix gets ".csv". Cancel changes nothing.
    void OnBnClickedBrowse();

    // ---- What the panels call ------------------------------------------
    // Saving is on: any thread.
    bool IsSaving() const { return m_bSaving.load(); }
    // Start: header lines 1-5 through WriteLine, line 6 through SetHeader.
    void WriteHeader(const _CHANNEL_PARA& para, const analog::RowShape& shape);
    // One data line of a sample read at `time` (local time). TRUE when written.
    BOOL WriteSample(const QDateTime& time, const _AI_RAW_SAMPLE& sample, const _CHANNEL_PARA& para,
                     const analog::RowShape& shape);
    // Ends the pending title line (SetHeader with an empty text).
    void EndHeader() { SetHeader(QString(), 1); }

    // Appends one line (in the ANSI code page, cut at a whole character to
    // 1023 bytes, CR LF). 0 while saving is off, for an empty text, or when
    // the file cannot be written. nPos is kept for the callers: the file is
    // appended to, so every line lands at its end.
    BOOL WriteLine(const QString& text, int nPos = 1);
    // A text: kept as the pending title line and written at once while
    // saving is on. An empty text: nothing is pending any more (the last
    // title is kept but not written again).
    void SetHeader(const QString& text, int nPos = 1);

    QString m_strFilePath;             // the path shown; chosen with "浏览..."
    std::atomic<BOOL> m_bSaving{FALSE};  // read by the panels' acquisition threads
    BOOL m_bHeaderPending = FALSE;
    QString m_strHeader;               // the last non-empty title line

private:
    QString m_strSavePath;             // the file written: m_strFilePath at the last switch-on
    bool m_bWriteFailReported = false; // a failed line was logged and none was written since
};
