// What a crowded folder costs the history opening and the settings' safe
// save, by hand:
//
//   bench_crowded_folder [others=20000] [runs=41]
//
// Each looks through the folder of the file it replaces for what killed
// openings or saves left there.  In a temporary folder: a history CSV file
// of 100 lines and its database, and a settings file.  Timed, in runs that
// alternate an empty folder with one holding `others` other files beside
// them (named as the CSV bar names its histories, `data_127.0.0.<n>_<k>.csv`,
// a few hidden ones among them): an opening of the history file
// (ImportHistoryFile) and a setting written (writeProfileString).  Printed:
// the median of each, beside none and beside the others, and the
// difference.  Goal: within a few milliseconds of each other.
#include "AnalogRecords.h"
#include "HistoryCsv.h"
#include "HistoryReplay.h"

#include <profile.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QByteArray HistoryBytes(int lines) {
    _CHANNEL_PARA para;
    for (int ch = 0; ch < 8; ++ch) {
        para.strName[ch] = QStringLiteral("CH%1").arg(ch);
        para.nRangeCode[ch] = 9;
        para.nDisplayMode[ch] = DISPLAY_RAWCODE;
        para.bSampleEnable[ch] = 1;
    }
    QByteArray bytes;
    for (const QString& line : analog::csv::headerLines(para, analog::RowShape{}))
        if (!line.isEmpty())
            bytes += analog::csv::encodeLine(line);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int r = 0; r < lines; ++r) {
        _AI_RAW_SAMPLE s;
        for (int ch = 0; ch < 8; ++ch)
            s.wCode[ch + 1] = uint16_t(r + ch);
        bytes += analog::csv::encodeLine(analog::csv::dataLine(start.addSecs(r), s, para, analog::RowShape{}));
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const int others = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 41;
    QTemporaryDir empty, crowded;
    if (!empty.isValid() || !crowded.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QByteArray history = HistoryBytes(100);
    for (const QTemporaryDir* d : {&empty, &crowded}) {
        QFile csv(d->filePath(QStringLiteral("data.csv")));
        QFile ini(d->filePath(QStringLiteral("Config.ini")));
        if (!csv.open(QIODevice::WriteOnly) || !ini.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the files\n");
            return 1;
        }
        csv.write(history);
        ini.write("[Color]\r\nbackground=1\r\n");
    }
    for (int k = 0; k < others; ++k) {
        const QString name = (k % 100 == 0 ? QStringLiteral(".") : QString()) +
                             QStringLiteral("data_127.0.0.%1_%2.csv").arg(k % 250 + 1).arg(k);
        QFile f(crowded.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
        f.write("x\n");
    }
    std::vector<double> open[2], save[2];
    for (int run = 0; run < runs; ++run) {
        for (int which : {run % 2, 1 - run % 2}) {
            const QTemporaryDir& d = which ? crowded : empty;
            wave::replay::HistoryFile file;
            QString reason;
            QElapsedTimer t;
            t.start();
            const auto result = wave::replay::ImportHistoryFile(d.filePath(QStringLiteral("data.csv")),
                                                                d.filePath(QStringLiteral("data.db")), file, &reason);
            open[which].push_back(t.nsecsElapsed() / 1e6);
            if (result != wave::replay::ImportResult::Ok) {
                std::fprintf(stderr, "opening failed: %s\n", qPrintable(reason));
                return 1;
            }
            t.restart();
            if (!platform::writeProfileString(QStringLiteral("Color"), QStringLiteral("background"),
                                              QString::number(run), d.filePath(QStringLiteral("Config.ini")))) {
                std::fprintf(stderr, "save failed\n");
                return 1;
            }
            save[which].push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("%d runs, %d other files\n", runs, others);
    std::printf("history opening (100 lines): beside none %.2f ms, beside the others %.2f ms, difference %.2f ms\n",
                Median(open[0]), Median(open[1]), Median(open[1]) - Median(open[0]));
    std::printf("settings save:               beside none %.2f ms, beside the others %.2f ms, difference %.2f ms\n",
                Median(save[0]), Median(save[1]), Median(save[1]) - Median(save[0]));
    return 0;
}
