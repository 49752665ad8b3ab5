#pragma once
// The log pane of the main window: every status line and message of the
// window, one line each with its time, board, operation and text, coloured
// by how it ended (green passed, red failed, amber a warning). The newest
// line stays in view while the pane is scrolled to its end. Copy (Ctrl+C)
// copies the selected lines, or all without a selection; Save Log... writes
// every line with its date to a text file.

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>

#include "omniburn/core/status/OperationLog.h"

class QPushButton;
class QTableView;

class CKVLogModel : public QAbstractTableModel {
public:
    enum Column { TIME, BOARD, OPERATION, TEXT, COLUMNS };

    explicit CKVLogModel(size_t capacity, QObject* parent = nullptr);

    void Add(const LogEntry& entry);
    const OperationLog& Log() const { return m_log; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The colour a line of this outcome is written in; invalid: the text's own.
    static QColor OutcomeColour(LogOutcome outcome);

private:
    OperationLog m_log;
};

class CKVLogPane : public QWidget {
public:
    explicit CKVLogPane(QWidget* parent = nullptr, size_t capacity = OperationLog::DEFAULT_CAPACITY);

    // `text` may hold several lines; each becomes a line of the log.
    void Add(const QString& board, const QString& operation, const QString& text, LogOutcome outcome);

    // The selected lines, or every line without a selection, as KVLogLine writes them.
    QString SelectedText() const;
    void Copy();
    // Save Log...: a chooser, then every line; a failure is named in a box.
    void Save();
    // Writes every line to `path`, replacing it only once complete; false
    // with `error` set when it cannot.
    bool SaveTo(const QString& path, QString& error) const;
    // Where Save's chooser opens until one was confirmed (the workspace).
    void SetFolder(const QString& folder) { m_folder = folder; }

    CKVLogModel* Model() const { return m_model; }
    QTableView* View() const { return m_view; }
    QPushButton* CopyButton() const { return m_copy; }
    QPushButton* SaveButton() const { return m_save; }

private:
    void ShowMenu(const QPoint& at);

    CKVLogModel* m_model;
    QTableView* m_view;
    QPushButton* m_copy;
    QPushButton* m_save;
    QString m_folder;
};
