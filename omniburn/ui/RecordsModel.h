#pragma once
// The production records as a table model for the Records dialog: one row
// per record, oldest first, the columns of the records file.

#include <QAbstractTableModel>

#include <vector>

#include "omniburn/records/ProductionRecord.h"

class CKVRecordsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetRecords(std::vector<ProductionRecord> records);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<ProductionRecord> m_records;
};
