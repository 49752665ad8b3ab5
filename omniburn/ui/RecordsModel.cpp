/*
 * Holds a set of production records and turns each one into a row of text for a table view.
 * SetRecords swaps the whole set inside one model reset; the view then takes the shape from
 * rowCount and columnCount, each cell from data and the titles from headerData. The Column values
 * tie these together, as both the switch in data and the title array go by them.
 */
#include "omniburn/ui/RecordsModel.h"

#include <QBrush>
#include <QColor>

namespace {

// The order here is the order on screen. COLUMNS must stay last, as its value (22) is the column
// count and the length of kTitles.
enum Column {
    COL_ID, COL_TIME, COL_OPERATION, COL_RESULT, COL_STATUS, COL_PRODUCT, COL_LOT, COL_WORK_ORDER, COL_OPERATOR,
    COL_CHIP_ID, COL_SERIAL, COL_BOARD, COL_FILE, COL_SHA256, COL_DURATION, COL_STATION, COL_USER, COL_FRONT_END, COL_PLUGIN, COL_VERSION, COL_MESSAGES, COL_UID, COLUMNS
};

// Indexed by Column, so a column added or moved there needs its title at the same position here.
const char* const kTitles[COLUMNS] = {
    "ID", "Time (UTC)", "Operation", "Result", "Status", "Product", "Lot", "Work order", "Operator", "Chip ID", "Serial", "Board", "Program file", "SHA-256",
    "ms", "Station", "User", "Front end", "Plug-in", "Version", "Messages", "Record uid"};

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Joins the messages into one line for a table cell: "a\r\nb" and "c" become "a / b | c". A line
// feed without a carriage return is left as it is.
QString Messages(const std::vector<std::string>& messages) {
    QStringList lines;
    for (const std::string& m : messages) lines << Text(m).replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    return lines.join(QStringLiteral(" | "));
}

}  // namespace

void CKVRecordsModel::SetRecords(std::vector<ProductionRecord> records) {
    // The change must lie between the begin and end calls, so that views drop the indexes they
    // hold into the old rows.
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

int CKVRecordsModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has rows, and a cell asked for children answers
    // 0.
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int CKVRecordsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMNS; }

QVariant CKVRecordsModel::data(const QModelIndex& index, int role) const {
    // An index past the last row gets an empty value instead of reading outside m_records.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ProductionRecord& r = m_records[static_cast<size_t>(index.row())];
    // This must come before the role check below, which would answer the colour role with nothing.
    // A result of 0 is black, other results are red.
    if (role == Qt::ForegroundRole && index.column() == COL_RESULT)
        return QBrush(r.result == 0 ? QColor(0, 0, 0) : QColor(255, 0, 0));
    // The tooltip repeats the cell's text, so a value cut off by a narrow column can still be
    // read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case COL_ID: return QVariant::fromValue<qlonglong>(r.id);
    case COL_TIME: return Text(r.time);
    case COL_OPERATION: return Text(r.operation);
    case COL_RESULT: return Text(r.resultName);
    case COL_STATUS: return Text(r.status);
    case COL_PRODUCT: return Text(r.product);
    case COL_LOT: return Text(r.lot);
    case COL_WORK_ORDER: return Text(r.workOrder);
    case COL_OPERATOR: return Text(r.operatorName);
    case COL_CHIP_ID: return Text(r.chipId);
    // A negative serial or board index shows as an empty cell. Board index 0 is a real one and
    // shows as "0: " and the board's text.
    case COL_SERIAL: return r.serial < 0 ? QVariant() : QVariant::fromValue<qlonglong>(r.serial);
    case COL_BOARD: return r.boardIndex < 0 ? QString() : QStringLiteral("%1: %2").arg(r.boardIndex).arg(Text(r.board));
    case COL_FILE: return Text(r.filePath);
    case COL_SHA256: return Text(r.fileSha256);
    case COL_DURATION: return QVariant::fromValue<qlonglong>(r.durationMs);
    case COL_STATION: return Text(r.station);
    case COL_USER: return Text(r.osUser);
    case COL_FRONT_END: return Text(r.frontEnd);
    case COL_PLUGIN: return Text(r.pluginLibrary);
    case COL_VERSION: return Text(r.pluginVersion);
    case COL_MESSAGES: return Messages(r.messages);
    case COL_UID: return Text(r.uid);
    }
    return {};
}

QVariant CKVRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= COLUMNS) return {};
    return QString::fromLatin1(kTitles[section]);
}
