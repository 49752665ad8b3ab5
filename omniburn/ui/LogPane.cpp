/*
 * Shows a bounded log as a table and lets the operator copy or save it. The pane stamps each
 * message with the current time and hands it to the model, which drops the oldest rows to make
 * room and then appends one row per line of text. Each change of the log runs between the model's
 * begin and end calls, so the view's rows and the log's entries stay in step. Copy and save read
 * the entries straight from the model's log, not from the table's cells, and write each as
 * KVLogLine gives it.
 */
#include "omniburn/ui/LogPane.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "omniburn/ui/FileChooser.h"
#include "omniburn/ui/MessageBox.h"
#include "omniburn/ui/PushButton.h"
#include "omniburn/ui/QtText.h"
#include "shared/common/AtomicFile.h"

CKVLogModel::CKVLogModel(size_t capacity, QObject* parent) : QAbstractTableModel(parent), m_log(capacity) {}

// The row numbers are announced before the log changes, so the count taken here has to equal the
// number of entries the log really appends. With a capacity of 100, 99 entries held and a text of
// 3 lines, 2 rows go (0 and 1), 97 stay, and the new rows are 97 to 99.
void CKVLogModel::Add(const LogEntry& entry) {
    // Capped at the capacity, so the rows to drop below can never exceed the rows held.
    const size_t lines = std::min(KVLogLineCount(entry.text), m_log.Capacity());
    if (lines == 0) return;
    const size_t have = m_log.Entries().size();
    // Room first, at the top, so that the view is told of every row it loses.
    if (have + lines > m_log.Capacity()) {
        const size_t over = have + lines - m_log.Capacity();
        beginRemoveRows({}, 0, static_cast<int>(over) - 1);
        m_log.DropOldest(over);
        endRemoveRows();
    }
    const int first = static_cast<int>(m_log.Entries().size());
    beginInsertRows({}, first, first + static_cast<int>(lines) - 1);
    m_log.Add(entry);
    endInsertRows();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int CKVLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_log.Entries().size());
}

int CKVLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMNS; }

QColor CKVLogModel::OutcomeColour(LogOutcome outcome) {
    switch (outcome) {
    case LogOutcome::Passed: return QColor(0x1E, 0x8E, 0x3E);
    case LogOutcome::Failed: return QColor(0xC6, 0x28, 0x28);
    case LogOutcome::Warning: return QColor(0xB2, 0x6A, 0x00);
    case LogOutcome::Info: break;
    }
    // Info falls through to an invalid colour, which data() turns into an empty QVariant so that
    // the view keeps its own text colour.
    return {};
}

QVariant CKVLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LogEntry& entry = m_log.Entries()[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TIME: return QString::fromStdString(KVLogTime(entry.timeMs, false));
        case BOARD: return QString::fromStdString(entry.board);
        case OPERATION: return QString::fromStdString(entry.operation);
        case TEXT: return QString::fromStdString(entry.text);
        default: return {};
        }
    // The tooltip gives the whole line in each column, which helps where a narrow column cuts its
    // text.
    case Qt::ToolTipRole: return QString::fromStdString(KVLogLine(entry));
    case Qt::ForegroundRole: {
        const QColor colour = OutcomeColour(entry.outcome);
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    default: return {};
    }
}

QVariant CKVLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case TIME: return QStringLiteral("Time");
    case BOARD: return QStringLiteral("Board");
    case OPERATION: return QStringLiteral("Operation");
    case TEXT: return QStringLiteral("Text");
    default: return {};
    }
}

CKVLogPane::CKVLogPane(QWidget* parent, size_t capacity)
    : QWidget(parent),
      m_model(new CKVLogModel(capacity, this)),
      m_view(new QTableView(this)),
      m_copy(new CKVPushButton(QStringLiteral("Cop&y"), this)),
      m_save(new CKVPushButton(QStringLiteral("Save Lo&g..."), this)) {
    setObjectName(QStringLiteral("log"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setShowGrid(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height for all rows, taken from the font, so no row has to be measured as lines
    // arrive.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 4);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const QFontMetrics metrics = m_view->fontMetrics();
    // Widths come from sample texts in the view's own font plus 16 pixels of room; the text column
    // stretches over the rest.
    m_view->setColumnWidth(CKVLogModel::TIME, metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 16);
    m_view->setColumnWidth(CKVLogModel::BOARD, metrics.horizontalAdvance(QStringLiteral("912x on Simulated Bench (Board0)")) + 16);
    m_view->setColumnWidth(CKVLogModel::OPERATION, metrics.horizontalAdvance(QStringLiteral("Blank Check")) + 16);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMenu(at); });
    // The widget context limits the shortcut to the table having the focus, so Ctrl+C keeps its
    // usual meaning in other widgets.
    auto* copy = new QShortcut(QKeySequence::Copy, m_view, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, [this] { Copy(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { Copy(); });
    connect(m_save, &QPushButton::clicked, this, [this] { Save(); });
    // The newest line stays in view, unless the operator has scrolled back to read.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        QScrollBar* bar = m_view->verticalScrollBar();
        // Whether the view is at its end must be noted before the rows go in, because they raise
        // the scroll bar's maximum. A log too short to scroll has value and maximum both 0 and so
        // counts as at its end.
        m_view->setProperty("follow", bar->value() >= bar->maximum());
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_view->property("follow").toBool()) m_view->scrollToBottom();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_save);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    column->addWidget(m_view, 1);
    column->addLayout(buttons);
}

void CKVLogPane::Add(const QString& board, const QString& operation, const QString& text, LogOutcome outcome) {
    // The time is taken once per call, so all lines of one text share it.
    m_model->Add({QDateTime::currentMSecsSinceEpoch(), board.toStdString(), operation.toStdString(), text.toStdString(),
                  outcome});
}

QString CKVLogPane::SelectedText() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection model returns rows in the order of selection; sorting restores the order of
    // the log.
    std::sort(rows.begin(), rows.end());
    const auto& entries = m_model->Log().Entries();
    if (rows.empty())
        for (size_t i = 0; i < entries.size(); ++i) rows.push_back(static_cast<int>(i));
    QString text;
    for (int row : rows) text += QString::fromStdString(KVLogLine(entries[static_cast<size_t>(row)])) + QLatin1Char('\n');
    return text;
}

void CKVLogPane::Copy() { QApplication::clipboard()->setText(SelectedText()); }

// The file is replaced only if opening, writing and committing all succeed; the first step that
// fails skips the others, and its error is read from the same file object. On success `error` is
// left untouched.
bool CKVLogPane::SaveTo(const QString& path, QString& error) const {
    std::string text;
    for (const LogEntry& entry : m_model->Log().Entries()) text += KVLogLine(entry) + '\n';
    KVAtomicFile file;
    if (file.Open(path.toStdString()) && file.Write(text) && file.Commit()) return true;
    error = QString::fromStdString(file.Error());
    return false;
}

void CKVLogPane::Save() {
    const QString purpose = QStringLiteral("Log");
    // Goes in as the proposed name and comes back as the chosen one. The time in it, down to the
    // second, keeps successive saves from proposing the same file.
    std::wstring path = KVWide(KVChooserFolder(purpose, m_folder) + QStringLiteral("/omniburn-log-") +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                               QStringLiteral(".txt"));
    if (!KVChooseFileToSave(window(), purpose, m_folder, {{L"Text(.txt)", L"*.txt"}, {L"All Files(*.*)", L"*.*"}},
                            L"txt", path))
        return;
    QString error;
    if (!SaveTo(KVQt(path), error)) KVShowMessage(window(), QStringLiteral("Save log failed: ") + error, MessageIcon::Error);
}

void CKVLogPane::ShowMenu(const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Copy"), this, [this] { Copy(); });
    menu.addAction(QStringLiteral("Select &All"), m_view, [this] { m_view->selectAll(); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Save Log..."), this, [this] { Save(); });
    // The table reports the position in its viewport's coordinates, so it is the viewport that
    // maps it to the screen. exec() blocks until the menu closes, which lets the menu live on the
    // stack.
    menu.exec(m_view->viewport()->mapToGlobal(at));
}
