// Operation log: rows from any thread, newest on top, icons, the mask, the
// context menu's enabled states, clearing and the export.
#include "ErrorList.h"
#include "KVLP7000S_BaseClass.h"
#include "OperationLog.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <ansi.h>
#include <appdir.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "app_test_util.h"

namespace {

// Returns a record without a device handle, so nothing goes to the network. strncpy copies at most
// size-1 bytes into a zeroed record, so a truncated string is still terminated.
_DEVICE_INFO MakeInfo(const char* ip, const char* version) {
    _DEVICE_INFO info{};
    info.hDevice = KVL_NO_DEVICE;
    std::strncpy(info.szIP, ip, sizeof info.szIP - 1);
    std::strncpy(info.szVersion, version, sizeof info.szVersion - 1);
    return info;
}

// theApp.m_pDoc routes every logging call to this fixture's document. The log mask starts at
// 0x1110, and the ANSI charset is GBK for the export.
class OpLog : public ::testing::Test {
protected:
    void SetUp() override {
        theApp.m_pDoc = &doc;
        theApp.m_nLogMask = 0x1110;
        platform::setAnsiCharset("GBK");
    }
    void TearDown() override {
        // Rows queued by other threads are flushed while the document is still current; the mask
        // and the charset default are then restored.
        doc.FlushLog();
        theApp.m_pDoc = nullptr;
        theApp.m_nLogMask = 0x1110;
        platform::setAnsiCharset(QByteArray());
    }
    COperationLog& log() { return *doc.Log(); }
    // Processes events until the log holds n rows (bounded).
    bool WaitRows(int n) {
        // Returns false if the row count is not reached before WaitFor's time-out.
        return apptest::WaitFor([&] { return log().Count() >= n; });
    }
    CZavixDoc doc;
};

// FormatTime zero-pads every part: 5 March at 9:07:02 gives "2024/03/05 : 09:07:02". ChooseImage
// marks a failure text or one of 60 characters as an error. Length counts characters, not bytes,
// so 59 CJK characters are still info even though they take 118 bytes in GBK.
TEST(OpLogFormat, TimeTextAndIcons) {
    EXPECT_EQ(COperationLog::FormatTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2))),
              QStringLiteral("2024/03/05 : 09:07:02"));
    EXPECT_EQ(COperationLog::FormatTime(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("2026/12/31 : 23:59:59"));
    struct Case {
        QString text;
        int image;
    } cases[] = {
        {QStringLiteral("通信异常，重连失败，请确认模块状态......"), COperationLog::ImageError},
        {QStringLiteral("设置DO值失败"), COperationLog::ImageError},
        {QString(60, QLatin1Char('a')), COperationLog::ImageError},
        {QString(59, QLatin1Char('a')), COperationLog::ImageInfo},
        {QString(59, QChar(0x4E2D)), COperationLog::ImageInfo},
        {QStringLiteral("设置DO值成功"), COperationLog::ImageInfo},
        {QString(), COperationLog::ImageInfo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COperationLog::ChooseImage(c.text), c.image) << c.text.toStdString();
}

// Each AddLog inserts at row 0, so the second call's row is At(0). The header strings are checked
// on columns 0 and 3.
TEST_F(OpLog, NewestRowOnTopAndCellsKept) {
    doc.AddLog(QStringLiteral("KVL-P7142S"), QStringLiteral("127.0.0.1"), QStringLiteral("设置DO值成功"));
    doc.AddLog(QStringLiteral("KVL-P7157S"), QStringLiteral("127.0.0.2"), QStringLiteral("获取AI数据失败"));
    ASSERT_EQ(log().Count(), 2);
    EXPECT_EQ(log().At(0).moduleType, QStringLiteral("KVL-P7157S"));
    EXPECT_EQ(log().At(0).ip, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(log().At(0).image, COperationLog::ImageError);
    EXPECT_EQ(log().At(1).text, QStringLiteral("设置DO值成功"));
    EXPECT_EQ(log().At(1).image, COperationLog::ImageInfo);
    EXPECT_EQ(log().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("时间"));
    EXPECT_EQ(log().headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("操作信息"));
}

// Rows from several threads at once: none lost, the cells of a row stay
// together, each thread's rows keep their order, and no thread waits for the
// user-interface thread (it is busy joining them here).
TEST_F(OpLog, RowsFromSeveralThreadsAtOnce) {
    // Six threads each add 300 rows, 1800 in all.
    constexpr int kThreads = 6, kRows = 300;
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRows; ++i)
                doc.AddLog(QStringLiteral("M%1").arg(t), QStringLiteral("127.0.0.%1").arg(t),
                           QStringLiteral("t%1-%2").arg(t).arg(i));
            ++done;
        });
    }
    // The user-interface thread processes no event until every worker is
    // done: AddLog must not depend on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // This loop processes no events, so rows meant for the user-interface thread stay queued. A
    // worker that blocked on that thread would keep done below 6 until the 20 s deadline.
    while (done.load() < kThreads && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(done.load(), kThreads) << "a worker waited for the user-interface thread";
    for (auto& th : threads)
        th.join();
    // A row added from the user-interface thread goes in after the queued rows, so it must be on
    // top.
    doc.AddLog(QStringLiteral("UI"), QStringLiteral("0"), QStringLiteral("last"));
    ASSERT_TRUE(WaitRows(kThreads * kRows + 1));
    ASSERT_EQ(log().Count(), kThreads * kRows + 1);
    EXPECT_EQ(log().At(0).text, QStringLiteral("last"));  // queued rows went in first
    // From row 1 downward, each thread's rows come newest first, so thread t's indices must run
    // 299, 298 and so on down to 0.
    std::vector<int> next(kThreads, kRows - 1);          // walking from the top: newest first
    for (int r = 1; r < log().Count(); ++r) {
        const auto& row = log().At(r);
        // "t3-17" becomes "3-17" after mid(1), then splits into t=3 and i=17.
        const QStringList parts = row.text.mid(1).split(QLatin1Char('-'));
        ASSERT_EQ(parts.size(), 2) << row.text.toStdString();
        const int t = parts[0].toInt(), i = parts[1].toInt();
        // moduleType and ip must match the thread named in the text, which shows the cells of a
        // row were never mixed.
        ASSERT_EQ(row.moduleType, QStringLiteral("M%1").arg(t));
        ASSERT_EQ(row.ip, QStringLiteral("127.0.0.%1").arg(t));
        ASSERT_EQ(i, next[t]) << "rows of thread " << t << " out of order";
        --next[t];
    }
}

class LoggingPanel : public CKVLP7000S_BaseClass {
public:
    // Not a main panel: its failures are logged, not counted (no reconnection).
    explicit LoggingPanel(const _DEVICE_INFO& info) : CKVLP7000S_BaseClass(0, info, QStringLiteral("功能设置"), FALSE) {}
};

// The mask decides which logged operations become rows; several threads log
// at once while the mask is in force.
TEST_F(OpLog, MaskFiltersLoggedOperations) {
    // The model is the version text's first word. The title is built as model without "KVL-P",
    // then "_", the given title and "(ip)".
    LoggingPanel panel(MakeInfo("127.0.0.9", "KVL-P7142S V1.00 2024"));
    EXPECT_EQ(panel.m_strModel, QStringLiteral("KVL-P7142S"));
    EXPECT_EQ(panel.m_strTitle, QStringLiteral("7142S_功能设置(127.0.0.9)"));
    // Only results 0 and -1 count as failures; results 1 and 2 count as successes. A name that is
    // neither a get nor a set falls in LOG_OTHER.
    struct Op {
        const char* name;
        int result;
        int category;
    } ops[] = {
        {"获取DI值", 1, LOG_GET_OK}, {"获取DI值", 0, LOG_GET_FAIL}, {"设置DO值", 1, LOG_SET_OK},
        {"设置DO值", -1, LOG_SET_FAIL}, {"复位", 1, LOG_OTHER}, {"获取设置", 2, LOG_GET_OK},
    };
    for (const Op& op : ops)
        EXPECT_EQ(CKVLP7000S_BaseClass::ClassifyOperation(QString::fromUtf8(op.name), op.result), op.category)
            << op.name << " " << op.result;

    for (int mask : {0x1110, 0x0001, 0x0000, 0x1111}) {
        log().Clear();
        theApp.m_nLogMask = mask;
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&] {
                for (const Op& op : ops)
                    panel.LogOperation(QString::fromUtf8(op.name), op.result);
            });
        for (auto& th : threads)
            th.join();
        // A row is expected for each operation whose category shares a bit with the mask, times
        // three threads.
        int expected = 0;
        for (const Op& op : ops)
            if (op.category & mask)
                ++expected;
        expected *= 3;
        apptest::WaitFor([&] { return log().Count() >= expected; }, 5000);
        // Give stray rows a chance to show up before counting.
        QCoreApplication::processEvents();
        doc.FlushLog();
        EXPECT_EQ(log().Count(), expected) << "mask " << mask;
        for (int r = 0; r < log().Count(); ++r) {
            EXPECT_EQ(log().At(r).moduleType, QStringLiteral("KVL-P7142S"));
            EXPECT_EQ(log().At(r).ip, QStringLiteral("127.0.0.9"));
        }
    }
    // Rows that do not come through the mask still appear with a mask of 0.
    theApp.m_nLogMask = 0;
    log().Clear();
    doc.AddLog(QString(), QStringLiteral("127.0.0.9"), QStringLiteral("通信异常，重连失败，请确认模块状态......"));
    // A row added directly from the user-interface thread is in at once, with no wait needed.
    EXPECT_EQ(log().Count(), 1);
}

// OnInitialUpdate registers the view with the document. Both menu actions are disabled while the
// log is empty, enabled once a row exists, and disabled again after clearing.
TEST_F(OpLog, ContextMenuStatesAndClear) {
    CErrorList view(&doc);
    view.OnInitialUpdate();
    EXPECT_EQ(doc.m_pErrorList, &view);
    auto states = [&] {
        // The caller owns the built menu, so it is freed here after each check.
        std::unique_ptr<QMenu> menu(view.BuildContextMenu(nullptr));
        std::vector<std::pair<QString, bool>> s;
        for (QAction* a : menu->actions())
            s.emplace_back(a->text(), a->isEnabled());
        return s;
    };
    using S = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(states(), (S{{QStringLiteral("清空列表"), false}, {QStringLiteral("保存列表"), false}}));
    view.AddItem(QStringLiteral("KVL-P7142S"), QStringLiteral("127.0.0.1"), QStringLiteral("x"));
    EXPECT_EQ(states(), (S{{QStringLiteral("清空列表"), true}, {QStringLiteral("保存列表"), true}}));
    view.OnClearList();
    EXPECT_EQ(log().Count(), 0);
    EXPECT_EQ(states(), (S{{QStringLiteral("清空列表"), false}, {QStringLiteral("保存列表"), false}}));
}

// An unreadable file yields a text that cannot equal any expected contents, so the comparison
// fails with something readable.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Each row is written as time, module, IP and text, each followed by two spaces, then CRLF, newest
// row first. An empty module gives four spaces after the time, and the text is in the ANSI
// charset.
TEST_F(OpLog, ExportWritesRowsNewestFirstInAnsi) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CErrorList view(&doc);
    view.OnInitialUpdate();
    doc.AddLog(QStringLiteral("KVL-P7142S"), QStringLiteral("127.0.0.1"), QStringLiteral("设置DO值失败"));
    doc.AddLog(QString(), QStringLiteral("127.0.0.2"), QStringLiteral("ok"));
    // The times depend on the clock, so they are taken from the rows themselves.
    const QString t0 = log().At(0).time, t1 = log().At(1).time;

    const QString path = dir.filePath(QStringLiteral("ListData.txt"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Had the old file not been truncated, its trailing 'x' bytes would still follow the new
    // contents.
    old.write(QByteArray(4096, 'x'));  // an existing file is truncated
    old.close();

    apptest::ScriptedUi ui;
    ui.fileNames = {path};
    view.OnSaveList();
    const QByteArray expected = t0.toLatin1() + "  " + "  " + "127.0.0.2  ok  \r\n" + t1.toLatin1() +
                                "  KVL-P7142S  127.0.0.1  " + "\xC9\xE8\xD6\xC3" "DO" "\xD6\xB5\xCA\xA7\xB0\xDC" +
                                "  \r\n";
    EXPECT_EQ(ReadAll(path), expected);
    EXPECT_EQ(log().Count(), 2);  // success adds nothing
    // The open form of the file dialog, which asks nothing about the file
    // being there already.
    using Form = platform::RecordingUiServices::FileDialog;
    EXPECT_EQ(ui.fileDialogs, std::vector<Form>{Form::ToWrite});
    // The dialog proposes ListData.txt in the program directory.
    EXPECT_EQ(ui.fileDialogDirs, std::vector<QString>{platform::programDirectory() + QStringLiteral("/ListData.txt")});
    EXPECT_TRUE(ui.boxes.empty());

    // A name typed without an extension gets ".txt".
    ui.fileNames = {dir.filePath(QStringLiteral("Typed"))};
    view.OnSaveList();
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("Typed.txt"))), expected);

    // A cancelled dialog writes nothing.
    ui.fileNames = {QString()};
    // An empty name stands for a cancelled dialog: no file is written and no error row is added.
    view.OnSaveList();
    EXPECT_EQ(log().Count(), 2);
}

// Each failure adds a row on top with an empty module, IP "0", the error text and the error image.
TEST_F(OpLog, ExportFailuresAreReported) {
    CErrorList view(&doc);
    view.OnInitialUpdate();
    doc.AddLog(QStringLiteral("KVL-P7142S"), QStringLiteral("127.0.0.1"), QStringLiteral("设置DO值成功"));
    apptest::ScriptedUi ui;

    // The file cannot be created.
    ui.fileNames = {QStringLiteral("/nonexistent-dir/ListData.txt")};
    view.OnSaveList();
    // That makes two rows: the original one and the error row.
    ASSERT_EQ(log().Count(), 2);
    EXPECT_EQ(log().At(0).moduleType, QString());
    EXPECT_EQ(log().At(0).ip, QStringLiteral("0"));
    EXPECT_EQ(log().At(0).text, QStringLiteral("打开文件失败"));
    EXPECT_EQ(log().At(0).image, COperationLog::ImageError);

    // The file opens but the data cannot be written (a full device).
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        ui.fileNames = {QStringLiteral("/dev/full")};
        view.OnSaveList();
        ASSERT_EQ(log().Count(), 3);
        EXPECT_EQ(log().At(0).ip, QStringLiteral("0"));
        EXPECT_EQ(log().At(0).text, QStringLiteral("写入文件失败"));
        EXPECT_EQ(log().At(0).image, COperationLog::ImageError);
    }
}

}  // namespace
