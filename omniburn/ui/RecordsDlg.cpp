/*
 * Lists the production records that match a time span, a product and a failed-only switch. The
 * filter controls all lead to Refresh(), which reads them, opens the store afresh, collects the
 * matches and hands them to the table's model in one go. A time that cannot be read stops it
 * before the store is opened. m_followEnd links Refresh() with the scroll bar: it decides whether
 * a change of range pulls the view back to the last row.
 */
#include "omniburn/ui/RecordsDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "omniburn/records/RecordTime.h"
#include "omniburn/records/RecordsStore.h"
#include "omniburn/ui/DialogUnits.h"
#include "omniburn/ui/PushButton.h"
#include "omniburn/ui/QtText.h"
#include "omniburn/ui/RecordsModel.h"

namespace {

const char* kTimeHint = "2025-03-04, 2025-03-04T12:30 (UTC), 12h or 7d ago";
constexpr int MOST_COLUMN_WIDTH = 320;

}  // namespace

CKVRecordsDlg::CKVRecordsDlg(std::string recordsFile, const std::vector<std::wstring>& products, QWidget* parent)
    : QDialog(parent),
      m_recordsFile(std::move(recordsFile)),
      m_since(new QLineEdit(this)),
      m_until(new QLineEdit(this)),
      m_product(new QComboBox(this)),
      m_failed(new QCheckBox(QStringLiteral("&Failed only"), this)),
      m_refresh(new CKVPushButton(QStringLiteral("&Refresh"), this)),
      m_table(new QTableView(this)),
      m_summary(new QLabel(this)),
      m_model(new CKVRecordsModel(this)) {
    setWindowTitle(QStringLiteral("Records"));
    resize(KVDialogUnits(560, 300));
    for (QLineEdit* edit : {m_since, m_until}) {
        edit->setPlaceholderText(QString::fromLatin1(kTimeHint));
        edit->setClearButtonEnabled(true);
    }
    m_product->addItem(QStringLiteral("(any product)"));
    for (const std::wstring& name : products) m_product->addItem(KVQt(name));
    m_summary->setTextFormat(Qt::PlainText);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto* filters = new QGridLayout;
    // Every field reached from the keyboard by its mnemonic.
    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setBuddy(buddy);
        return l;
    };
    filters->addWidget(label("&Since", m_since), 0, 0);
    filters->addWidget(m_since, 0, 1);
    filters->addWidget(label("&Until", m_until), 0, 2);
    filters->addWidget(m_until, 0, 3);
    filters->addWidget(label("Pr&oduct", m_product), 1, 0);
    filters->addWidget(m_product, 1, 1);
    filters->addWidget(m_failed, 1, 2);
    filters->addWidget(m_refresh, 1, 3, Qt::AlignRight);
    filters->setColumnStretch(1, 1);
    filters->setColumnStretch(3, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(filters);
    column->addWidget(m_table, 1);
    column->addWidget(m_summary);

    // The newest row stays in view while the table is at its end, also when
    // the window is fitted to its screen or resized after the rows came in;
    // an operator who scrolled back to read is left there until the next refresh.
    QScrollBar* bar = m_table->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followEnd) bar->setValue(maximum);
    });
    // setValue() does not raise this signal, so the handler above leaves m_followEnd as it is. The
    // bar's value is still the old one when the signal comes, hence the deferred look; with this
    // dialog as its context, the timer's call is dropped if the dialog is gone by then.
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar] {
        // After the action has moved the bar.
        QTimer::singleShot(0, this, [this, bar] { m_followEnd = bar->value() >= bar->maximum(); });
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    // The refresh button is never a default button, so Enter in a time field needs a connection of
    // its own.
    connect(m_since, &QLineEdit::returnPressed, this, [this] { Refresh(); });
    connect(m_until, &QLineEdit::returnPressed, this, [this] { Refresh(); });
    // Connected after the product list is filled: adding the first item changes the current index
    // and would already run a query.
    connect(m_product, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(m_failed, &QCheckBox::toggled, this, [this] { Refresh(); });
    Refresh();
}

void CKVRecordsDlg::Refresh() {
    const auto showProblem = [this](const QString& text) {
        QPalette palette = m_summary->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        m_summary->setPalette(palette);
        m_summary->setText(text);
    };
    RecordFilter filter;
    // Read once, so that relative times in both fields count from the same instant: Since 7d with
    // Until 12h spans six and a half days.
    const int64_t now = KVUtcNowMs();
    const struct {
        QLineEdit* edit;
        const char* name;
        std::string* bound;
    } bounds[] = {{m_since, "Since", &filter.since}, {m_until, "Until", &filter.until}};
    for (const auto& b : bounds) {
        const std::string text = b.edit->text().trimmed().toStdString();
        int64_t ms = 0;
        if (text.empty()) continue;
        if (!KVParseRecordTime(text, now, ms)) {
            // The rows shown stay those of the last filter that could be read.
            showProblem(QStringLiteral("%1: '%2' is not a time: give %3").arg(QString::fromLatin1(b.name),
                                                                               QString::fromStdString(text),
                                                                               QString::fromLatin1(kTimeHint)));
            return;
        }
        *b.bound = KVUtcTimeText(ms);
    }
    // Index 0 is the entry for any product and must stay first; it leaves filter.product unset.
    if (m_product->currentIndex() > 0) filter.product = m_product->currentText().toStdString();
    filter.failedOnly = m_failed->isChecked();
    filter.newest = MOST_SHOWN;

    std::vector<ProductionRecord> records;
    RecordsStore store;
    if (!store.Open(m_recordsFile, false)) {
        // Rows of an earlier query must not stand beside a message about a file that could not be
        // opened.
        m_model->SetRecords({});
        if (store.Failure() == RecordsFailure::Missing)
            m_summary->setText(QStringLiteral("No records yet (%1).").arg(QString::fromStdString(m_recordsFile)));
        else
            showProblem(QString::fromStdString(store.Error()));
        return;
    }
    if (!store.Query(filter, [&](const ProductionRecord& r) { records.push_back(r); })) {
        // Rows gathered before the failure are dropped, not shown as if they were the whole
        // answer.
        m_model->SetRecords({});
        showProblem(QString::fromStdString(store.Error()));
        return;
    }
    // Counted before the move, after which the vector's size can no longer be relied on.
    const size_t count = records.size();
    m_model->SetRecords(std::move(records));
    // Fitted first, then capped below: a column 500 pixels wide is cut to 320, one of 90 keeps its
    // width.
    m_table->resizeColumnsToContents();
    // Long texts (board lines, paths, messages) stay readable in their tooltips.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_table->setColumnWidth(c, std::min(m_table->columnWidth(c), MOST_COLUMN_WIDTH));
    // The range may change again once the table has laid out its rows; the rangeChanged handler
    // then needs this flag to keep the last row in view.
    m_followEnd = true;
    m_table->scrollToBottom();
    m_summary->setPalette(palette());
    QString text = count == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(count);
    // Reaching the limit is taken to mean that older matches were left out.
    if (count == MOST_SHOWN) text = QStringLiteral("The newest %1 records: narrow the filters to see older ones").arg(count);
    m_summary->setText(text + QStringLiteral(" in %1").arg(QString::fromStdString(m_recordsFile)));
}
