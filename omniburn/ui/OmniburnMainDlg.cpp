#include "omniburn/ui/OmniburnMainDlg.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>

#include "omniburn/ui/FileChooser.h"
#include "omniburn/ui/FileEditorEntry.h"
#include "omniburn/ui/GuiThreadCall.h"
#include "omniburn/ui/JobResultArea.h"
#include "omniburn/ui/MessageBox.h"
#include "omniburn/ui/OmniburnDlg.h"
#include "omniburn/ui/PropertiesDlg.h"
#include "omniburn/ui/PushButton.h"
#include "omniburn/ui/QtText.h"
#include "omniburn/ui/ReadAllDlg.h"

namespace {

constexpr int TICK_MS = 250;

}  // namespace

COmniburnMainDlg::COmniburnMainDlg(COmniburnDlg& mainWindow, const std::wstring& settingsFile, QWidget* parent)
    : QWidget(parent),
      m_mainWindow(mainWindow),
      m_product(new QComboBox(this)),
      m_id(new QLineEdit(this)),
      m_readId(Button("Read &ID")),
      m_autoDetect(Button("&Auto Detect")),
      m_programFile(new QLineEdit(this)),
      m_load(Button("&Load")),
      m_blankCheck(Button("&Blank Check")),
      m_erase(Button("&Erase")),
      m_program(Button("&Program")),
      m_verify(Button("&Verify")),
      m_read(Button("&Read")),
      m_dump(Button("D&ump")),
      m_result(new CKVJobResultArea(this)),
      m_progress(new QProgressBar(this)),
      m_counters(new QLabel(this)),
      m_host(std::make_unique<ProgrammingHost>(*this, settingsFile)) {
    setWindowTitle(QStringLiteral("Main"));
    m_host->SetFrontEnd("window");
    m_counters->setTextFormat(Qt::PlainText);
    ShowCounters();
    for (QLineEdit* edit : {m_id, m_programFile}) {
        // Read-only fields look like the window behind them, as the operator expects,
        // and take no tab stop; a click still selects their text for copying.
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
    }
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    for (QPushButton* b : {m_readId, m_blankCheck, m_erase, m_program, m_verify, m_read, m_dump}) b->setEnabled(false);
    BuildLayout();
    BuildShortcuts();
    m_tick.setInterval(TICK_MS);
    connect(&m_tick, &QTimer::timeout, this, [this] { Tick(); });

    // activated, not currentIndexChanged: choosing the shown product again reloads it.
    connect(m_product, &QComboBox::activated, this, [this](int index) { m_host->SelectProduct(index); });
    connect(m_readId, &QPushButton::clicked, this, [this] { m_host->ReadId(); });
    connect(m_autoDetect, &QPushButton::clicked, this, [this] { m_host->AutoDetect(); });
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(m_blankCheck, &QPushButton::clicked, this, [this] { m_host->BlankCheck(); });
    connect(m_erase, &QPushButton::clicked, this, [this] { m_host->Erase(); });
    connect(m_program, &QPushButton::clicked, this, [this] { m_host->Program(); });
    connect(m_verify, &QPushButton::clicked, this, [this] { m_host->Verify(); });
    connect(m_read, &QPushButton::clicked, this, [this] { m_host->Read(); });
    connect(m_dump, &QPushButton::clicked, this, [this] { OnDump(); });
}

COmniburnMainDlg::~COmniburnMainDlg() { Close(); }

QPushButton* COmniburnMainDlg::Button(const char* text) { return new CKVPushButton(QString::fromLatin1(text), this); }

void COmniburnMainDlg::BuildLayout() {
    auto* fields = new QGridLayout;
    const struct {
        const char* label;
        QWidget* field;
        QPushButton* button;
    } rows[] = {
        {"Pr&oduct", m_product, m_autoDetect},
        {"ID", m_id, m_readId},
        {"Program File", m_programFile, m_load},
    };
    for (int row = 0; row < 3; ++row) {
        auto* label = new QLabel(QString::fromLatin1(rows[row].label), this);
        if (rows[row].field->focusPolicy() & Qt::TabFocus) label->setBuddy(rows[row].field);
        fields->addWidget(label, row, 0);
        fields->addWidget(rows[row].field, row, 1);
        fields->addWidget(rows[row].button, row, 2);
    }
    fields->setColumnStretch(1, 1);
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(10);

    auto* operations = new QGridLayout;
    QPushButton* const buttons[] = {m_blankCheck, m_erase, m_program, m_verify, m_read, m_dump};
    for (int i = 0; i < 6; ++i) {
        buttons[i]->setMinimumHeight(36);
        operations->addWidget(buttons[i], i / 3, i % 3);
    }
    operations->setSpacing(10);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 16);
    page->addLayout(fields);
    page->addSpacing(18);
    page->addLayout(operations);
    page->addSpacing(10);
    page->addWidget(m_result);
    // The counters of this window's Program operations sit in the result area, at its right.
    m_result->Extras()->addWidget(m_counters);
    page->addStretch(1);
    page->addWidget(m_progress);

    // Tab goes down the page as the eye does: the fields' row buttons, then the operations.
    setTabOrder(m_product, m_autoDetect);
    setTabOrder(m_autoDetect, m_readId);
    setTabOrder(m_readId, m_load);
    QWidget* previous = m_load;
    for (QPushButton* button : buttons) {
        setTabOrder(previous, button);
        previous = button;
    }
}

void COmniburnMainDlg::BuildShortcuts() {
    // On the whole window, so that they work on every tab; a shortcut of a
    // disabled button does nothing.
    const struct {
        QKeySequence keys;
        QPushButton* button;
    } shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), m_load},
        {QKeySequence(Qt::Key_F5), m_program},
        {QKeySequence(Qt::Key_F6), m_verify},
        {QKeySequence(Qt::Key_F7), m_read},
    };
    for (const auto& s : shortcuts) {
        auto* shortcut = new QShortcut(s.keys, &m_mainWindow);
        shortcut->setContext(Qt::WindowShortcut);
        QPushButton* button = s.button;
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled()) button->click();
        });
        button->setToolTip(button->text().remove(QLatin1Char('&')) + QStringLiteral(" (") +
                           s.keys.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }
}

void COmniburnMainDlg::Initialize(const std::wstring& workspaceFolder) { m_host->Initialize(workspaceFolder); }

void COmniburnMainDlg::Close() {
    if (m_closed) return;
    // A job still running may be waiting for this thread: serve it until it ends.
    while (m_host->IsBusy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    m_tick.stop();
    m_closed = true;
    m_host->Close();
}

void COmniburnMainDlg::OnLoad() {
    if (m_host->IsBusy()) return;
    std::wstring path;
    // A cancelled chooser closes the loaded image all the same.
    if (KVChooseFileToOpen(&m_mainWindow, QStringLiteral("Load"), FallbackFolder(), KVLoadFileFilters(), path))
        m_host->Load(path);
    else
        m_host->CloseFile();
}

void COmniburnMainDlg::OnDump() {
    if (m_host->IsBusy() || !m_host->Controls().dump) return;
    // Dump writes a file of any kind; cancelled, nothing runs.
    std::wstring path;
    if (KVChooseFileToSave(&m_mainWindow, QStringLiteral("Dump"), FallbackFolder(), KVDumpFilters(), L"", path))
        m_host->Dump(path);
}

void COmniburnMainDlg::OnFileEditor() {
    if (!m_host->EditFile() || !m_host->ImageModified()) return;
    // The edited image is saved as .qmf, under the loaded file's name unless the operator gives another.
    std::wstring path = KVQmfSaveSuggestion(m_host->ProgramFilePath());
    if (KVChooseFileToSave(&m_mainWindow, QStringLiteral("Save"), FallbackFolder(), KVQmfSaveFilters(), L"qmf", path))
        m_host->SaveImage(path);
}

void COmniburnMainDlg::OnProperties() {
    CKVPropertiesDlg dialog(&m_mainWindow, KVQt(m_host->WorkspaceFolder()));
    dialog.exec();
}

QString COmniburnMainDlg::FallbackFolder() const { return KVQt(m_host->WorkspaceFolder()); }

void COmniburnMainDlg::ShowStatus(const std::wstring& text, uint32_t colour) {
    KVCallOnThreadOf(this, [&] { m_mainWindow.ShowStatus(KVQt(text), colour); });
}

void COmniburnMainDlg::ShowMessage(const std::wstring& text, MessageIcon icon) {
    KVCallOnThreadOf(this, [&] { KVShowMessage(&m_mainWindow, KVQt(text), icon); });
}

void COmniburnMainDlg::ShowFailure(const std::wstring& operation, const std::wstring& failure,
                                   const std::wstring& explanation) {
    KVCallOnThreadOf(this, [&] { KVShowFailure(&m_mainWindow, KVQt(operation), KVQt(failure), KVQt(explanation)); });
}

void COmniburnMainDlg::SetProgress(int percent) {
    KVCallOnThreadOf(this, [&] {
        if (percent < 0) {
            m_progress->setRange(0, 0);  // work goes on, how far is not known
            return;
        }
        m_progress->setRange(0, 100);
        m_progress->setValue(percent);
    });
}

void COmniburnMainDlg::ShowJob(const JobState& job) {
    KVCallOnThreadOf(this, [&] {
        // The bar is the host's to move (SetProgress): Read ID and Auto Detect leave it alone.
        m_result->Show(job);
        if (job.phase == JobPhase::Running) {
            m_mainWindow.ShowStatus(KVQt(KVRunningText(job)), KV_STATUS_BLACK);
            m_tick.start();
            return;
        }
        if (job.phase == JobPhase::Cancelled) m_mainWindow.ShowStatus(QString(), KV_STATUS_BLACK);
        m_tick.stop();
    });
}

void COmniburnMainDlg::Tick() {
    const JobState job = m_host->Job();
    if (job.phase != JobPhase::Running) return;
    m_result->Show(job);
    m_mainWindow.ShowStatus(KVQt(KVRunningText(job)), KV_STATUS_BLACK);
}

void COmniburnMainDlg::ApplyControls(const ControlState& state) {
    KVCallOnThreadOf(this, [&] {
        m_readId->setEnabled(state.readId);
        m_blankCheck->setEnabled(state.blankCheck);
        m_erase->setEnabled(state.erase);
        m_program->setEnabled(state.program);
        m_verify->setEnabled(state.verify);
        m_read->setEnabled(state.read);
        m_dump->setEnabled(state.dump);
        m_product->setEnabled(state.productList);
        m_autoDetect->setEnabled(state.autoDetect);
        m_load->setEnabled(state.load);
        m_mainWindow.SetFileEditorEnabled(state.fileEditor);
        // A new connection would replace the board under a running job; the
        // product list is held for the same reason.
        m_mainWindow.SetConnectEnabled(state.productList);
    });
}

void COmniburnMainDlg::ShowProducts(const std::vector<std::wstring>& names) {
    KVCallOnThreadOf(this, [&] {
        QStringList items;
        for (const std::wstring& name : names) items << KVQt(name);
        m_product->clear();
        m_product->addItems(items);
        m_product->setCurrentIndex(-1);
    });
}

void COmniburnMainDlg::ShowSelectedProduct(int index) {
    KVCallOnThreadOf(this, [&] { m_product->setCurrentIndex(index); });
}

void COmniburnMainDlg::ShowChipId(const std::wstring& id) {
    KVCallOnThreadOf(this, [&] {
        m_id->setText(KVQt(id));
        m_mainWindow.ShowChip(KVQt(id));
    });
}

void COmniburnMainDlg::ShowProgramFilePath(const std::wstring& path) {
    KVCallOnThreadOf(this, [&] { m_programFile->setText(KVQt(path)); });
}

void COmniburnMainDlg::RebuildTabs(QWidget* const* pages, int count) {
    KVCallOnThreadOf(this, [&] { m_mainWindow.RebuildTabs(pages, count); });
}

void COmniburnMainDlg::ShowReadAll(const std::vector<ReadAllSection>& sections) {
    KVCallOnThreadOf(this, [&] {
        CKVReadAllDlg viewer(sections, &m_mainWindow);
        viewer.exec();
    });
}

int COmniburnMainDlg::RunFileEditor(const FileEditorRequest& request) {
    return KVCallOnThreadOf(this, [&] { return KVRunBuiltInFileEditor(&m_mainWindow, request); });
}

void COmniburnMainDlg::ShowCounters() {
    m_counters->setText(QStringLiteral("Programmed since start: %1 passed, %2 failed").arg(m_passed).arg(m_failed));
}

void COmniburnMainDlg::OperationEnded(const OperationOutcome& outcome) {
    KVCallOnThreadOf(this, [&] {
        if (outcome.operation == "Program") {
            ++(outcome.result == 0 ? m_passed : m_failed);
            ShowCounters();
        }
        if (!outcome.recordError.empty()) {
            // The operation's own result stays in front; the lost record is said in red after it.
            const std::string text = outcome.status + (outcome.status.empty() ? "" : " \u2014 ") + outcome.operation +
                                     " NOT RECORDED: " + outcome.recordError;
            m_mainWindow.ShowStatus(QString::fromStdString(text), KV_STATUS_RED);
            std::fprintf(stderr, "Omniburn: %s NOT RECORDED: %s\n", outcome.operation.c_str(), outcome.recordError.c_str());
        }
        m_mainWindow.RecordsChanged();
    });
}
