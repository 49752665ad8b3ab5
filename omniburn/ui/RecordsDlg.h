#pragma once
// File > Records...: the workspace's production records in a table, with
// the filters of `omniburn-cli records` (since, until, product, failed
// only), read through the same records library. Modeless; the window
// refreshes it when an operation ends. It shows at most the newest
// MOST_SHOWN records of a filter.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <string>
#include <vector>

class CKVRecordsModel;

class CKVRecordsDlg : public QDialog {
public:
    static constexpr size_t MOST_SHOWN = 10000;

    CKVRecordsDlg(std::string recordsFile, const std::vector<std::wstring>& products, QWidget* parent = nullptr);

    // Reads the records again with the filters as they stand.
    void Refresh();

    QLineEdit* SinceEdit() const { return m_since; }
    QLineEdit* UntilEdit() const { return m_until; }
    QComboBox* ProductCombo() const { return m_product; }
    QCheckBox* FailedCheck() const { return m_failed; }
    QPushButton* RefreshButton() const { return m_refresh; }
    QTableView* Table() const { return m_table; }
    QLabel* Summary() const { return m_summary; }
    const CKVRecordsModel& Model() const { return *m_model; }

private:
    std::string m_recordsFile;
    QLineEdit* m_since;
    QLineEdit* m_until;
    QComboBox* m_product;
    QCheckBox* m_failed;
    QPushButton* m_refresh;
    QTableView* m_table;
    QLabel* m_summary;
    CKVRecordsModel* m_model;
    bool m_followEnd = true;  // the newest row is kept in view
};
