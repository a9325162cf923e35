// Rows of the operation log, newest on top.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QIcon>
#include <QString>

#include <deque>

class COperationLog : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColTime, ColModuleType, ColIP, ColText, ColumnCount };
    enum Image { ImageInfo = 0, ImageError = 1 };

    struct Row {
        QString time, moduleType, ip, text;
        int image = ImageInfo;
    };

    explicit COperationLog(QObject* parent = nullptr);

    // "2024/03/05 : 09:07:02"
    static QString FormatTime(const QDateTime& t);
    // Error image for a text holding "失败" or of 60 UTF-16 units or more.
    static int ChooseImage(const QString& text);

    // Inserts one whole row at index 0 (user-interface thread).
    void InsertRow(const QDateTime& time, const QString& moduleType, const QString& ip, const QString& text);
    void Clear();
    const Row& At(int row) const { return m_rows[static_cast<size_t>(row)]; }
    int Count() const { return static_cast<int>(m_rows.size()); }

    // Writes every row, newest first: each cell followed by two blanks,
    // the line in the ANSI code page, then CR LF.  An existing file is
    // truncated.  Tells whether the file could not be created or a write
    // (or the final flush) failed.
    enum class SaveResult { Ok, OpenFailed, WriteFailed };
    SaveResult SaveToFile(const QString& path) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetImages(const QIcon& info, const QIcon& error);

private:
    std::deque<Row> m_rows;
    QIcon m_images[2];
};
