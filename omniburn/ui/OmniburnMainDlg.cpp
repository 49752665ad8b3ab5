/*
 * Runs the programming page: a click becomes a call on the programming host, and what the host
 * reports (status, boxes, job phases, controls, outcomes) is shown and logged here. Commands go
 * through Command, which notes the operation and board that later log lines carry. The reports
 * pass through KVCallOnThreadOf, so the widgets are touched on the page's own thread even when a
 * job reports from another. A job opens in ShowJob with the Running phase and is summed up in
 * OperationEnded, which also drives a station sequence on to its next step. Initialize has to run
 * before the page is used, and Close waits for a running job before it shuts the host.
 */
#include "omniburn/ui/OmniburnMainDlg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QShortcut>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "omniburn/core/recorder/StationCounts.h"
#include "omniburn/records/StationIdentity.h"
#include "omniburn/core/status/PlainWords.h"
#include "omniburn/ui/FileChooser.h"
#include "omniburn/ui/FileEditorEntry.h"
#include "omniburn/ui/GuiThreadCall.h"
#include "omniburn/ui/JobResultArea.h"
#include "omniburn/ui/LogPane.h"
#include "omniburn/ui/MessageBox.h"
#include "omniburn/ui/OmniburnDlg.h"
#include "omniburn/ui/PropertiesDlg.h"
#include "omniburn/ui/PushButton.h"
#include "omniburn/ui/QtText.h"
#include "omniburn/ui/ReadAllDlg.h"
#include "omniburn/ui/StationSettings.h"
#include "shared/common/TextConvert.h"

namespace {

// How often a running job's pane and status line are redrawn; ShowJob starts the timer and stops
// it again.
constexpr int TICK_MS = 250;
// How long ContinueSequence waits before it looks again whether the step before has ended.
constexpr int SEQUENCE_POLL_MS = 5;
constexpr int DIGEST_SHOWN = 12;  // hexadecimal digits of the image's SHA-256 on the page

// Information gives Info here, not Passed: an icon alone does not prove a success, so ShowMessage
// decides on Passed itself from m_successReport.
LogOutcome OutcomeOf(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error: return LogOutcome::Failed;
    case MessageIcon::Warning: return LogOutcome::Warning;
    case MessageIcon::Information:
    case MessageIcon::None: break;
    }
    return LogOutcome::Info;
}

// "The board was unplugged ...": plain words as a sentence of their own.
QString Sentence(const QString& words) {
    // Empty words stay empty; otherwise a lone full stop would come out.
    if (words.isEmpty()) return words;
    return words.left(1).toUpper() + words.mid(1) + QLatin1Char('.');
}

}  // namespace

// Builds the page with its chip commands switched off and wires it up; nothing is asked of the
// workspace until Initialize. The log pane gets no parent here because it is shown in the main
// window's dock, so the destructor has to delete it.
COmniburnMainDlg::COmniburnMainDlg(COmniburnDlg& mainWindow, const std::wstring& settingsFile, QWidget* parent)
    : QWidget(parent),
      m_mainWindow(mainWindow),
      m_product(new QComboBox(this)),
      m_id(new QLineEdit(this)),
      m_readId(Button("Read &ID")),
      m_autoDetect(Button("&Auto Detect")),
      m_programFile(new QLineEdit(this)),
      m_load(Button("&Load")),
      m_image(new QLabel(this)),
      m_board(new QLabel(this)),
      m_simulated(new QLabel(QStringLiteral("SIMULATED"), this)),
      m_operator(new QLineEdit(this)),
      m_lot(new QLineEdit(this)),
      m_workOrder(new QLineEdit(this)),
      m_blankCheck(Button("&Blank Check")),
      m_erase(Button("&Erase")),
      m_program(Button("&Program")),
      m_verify(Button("&Verify")),
      m_read(Button("&Read")),
      m_dump(Button("D&ump")),
      m_sequenceButton(Button("Run &Sequence")),
      m_result(new CKVJobResultArea(this)),
      m_progress(new QProgressBar(this)),
      m_counters(new QLabel(this)),
      m_nextSerial(new QLabel(this)),
      m_log(new CKVLogPane),
      m_host(std::make_unique<ProgrammingHost>(*this, settingsFile)) {
    setWindowTitle(QStringLiteral("Main"));
    m_host->SetFrontEnd("window");
    // Plain text, so that a lot name or a serial with angle brackets in it is shown as written and
    // not read as markup.
    m_counters->setTextFormat(Qt::PlainText);
    m_nextSerial->setTextFormat(Qt::PlainText);
    m_nextSerial->setObjectName(QStringLiteral("nextSerial"));
    m_nextSerial->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_nextSerial->hide();
    for (QLineEdit* edit : {m_id, m_programFile}) {
        // Read-only fields look like the window behind them, as the operator expects,
        // and take no tab stop; a click still selects their text for copying.
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
    }
    for (QLabel* label : {m_image, m_board}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // The mark stands out wherever it shows: a simulated chip is not a chip.
    m_simulated->setObjectName(QStringLiteral("simulatedMark"));
    m_simulated->setStyleSheet(QStringLiteral("QLabel { color: white; background: #B26A00; font-weight: bold; padding: 1px 6px; }"));
    m_simulated->hide();
    // The kept texts go in before textChanged is connected below, so filling the fields does not
    // tag records on a host that is not initialized yet.
    m_operator->setText(CKVStationSettings::Operator());
    m_lot->setText(CKVStationSettings::Lot());
    m_workOrder->setText(CKVStationSettings::WorkOrder());
    // Every keystroke counts: a record written before the field is left carries it too.
    for (QLineEdit* field : {m_operator, m_lot, m_workOrder})
        connect(field, &QLineEdit::textChanged, this, [this] { TagRecords(); });
    // The counters are worked out from the records file, so they follow the lot when its field is
    // left and not at every keystroke.
    connect(m_lot, &QLineEdit::editingFinished, this, [this] { ShowCounters(); });
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    // Auto Detect and Load are not in this list: they keep their enabled state until the host
    // sends its first controls through ApplyControls.
    for (QPushButton* b : {m_readId, m_blankCheck, m_erase, m_program, m_verify, m_read, m_dump, m_sequenceButton})
        b->setEnabled(false);
    BuildLayout();
    BuildShortcuts();
    ShowImage();
    ShowBoard(QString(), QString(), false);
    // Only the interval is set here; the timer runs while a job does.
    m_tick.setInterval(TICK_MS);
    connect(&m_tick, &QTimer::timeout, this, [this] { Tick(); });

    // activated, not currentIndexChanged: choosing the shown product again reloads it.
    connect(m_product, &QComboBox::activated, this,
            [this](int index) {
                // Another product may number its chips differently, so the next serial is read
                // again once the choice has been made, whether or not it succeeded.
                Command(QStringLiteral("Product"), [this, index] { return m_host->SelectProduct(index); });
                ShowNextSerial();
            });
    // Each button with its host method and the name Command logs it under. Load, Dump and the
    // sequence are connected apart, since they have more to do than one call.
    const struct {
        QPushButton* button;
        const char* operation;
        bool (ProgrammingHost::*command)();
    } commands[] = {
        {m_readId, "Read ID", &ProgrammingHost::ReadId},         {m_autoDetect, "Detect", &ProgrammingHost::AutoDetect},
        {m_blankCheck, "Blank Check", &ProgrammingHost::BlankCheck},
        {m_erase, "Erase", &ProgrammingHost::Erase},             {m_program, "Program", &ProgrammingHost::Program},
        {m_verify, "Verify", &ProgrammingHost::Verify},          {m_read, "Read", &ProgrammingHost::Read},
    };
    for (const auto& c : commands) {
        // The name and the method pointer are copied into the lambda by value: the table is a
        // local and is gone by the time a button is clicked.
        const QString operation = QString::fromLatin1(c.operation);
        const auto command = c.command;
        connect(c.button, &QPushButton::clicked, this,
                [this, operation, command] { Command(operation, [this, command] { return (*m_host.*command)(); }); });
    }
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(m_dump, &QPushButton::clicked, this, [this] { OnDump(); });
    connect(m_sequenceButton, &QPushButton::clicked, this, [this] { RunSequence(); });
}

// Close comes first, while the widgets still exist, because a job that is still running may report
// to them until it ends.
COmniburnMainDlg::~COmniburnMainDlg() {
    Close();
    // The log pane lives in the main window's dock, which may have gone first.
    delete m_log.data();
}

QPushButton* COmniburnMainDlg::Button(const char* text) { return new CKVPushButton(QString::fromLatin1(text), this); }

void COmniburnMainDlg::BuildLayout() {
    auto* fields = new QGridLayout;
    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        // Only a field that takes the Tab key becomes a buddy. The ID and Program File fields are
        // reached by click alone, so their labels have no shortcut to pass on.
        if (buddy && (buddy->focusPolicy() & Qt::TabFocus)) l->setBuddy(buddy);
        return l;
    };
    const struct {
        const char* label;
        QWidget* field;
        QPushButton* button;
    } rows[] = {
        {"Produ&ct", m_product, m_autoDetect},
        {"ID", m_id, m_readId},
        {"Program File", m_programFile, m_load},
    };
    int row = 0;
    for (const auto& r : rows) {
        fields->addWidget(label(r.label, r.field), row, 0);
        fields->addWidget(r.field, row, 1);
        fields->addWidget(r.button, row, 2);
        ++row;
    }
    // What is being burnt, and where: the image's name, size and digest, the board.
    fields->addWidget(label("Image", nullptr), row, 0);
    // Spans the field and button columns, as this row has no button.
    fields->addWidget(m_image, row++, 1, 1, 2);
    auto* board = new QHBoxLayout;
    board->setSpacing(10);
    board->addWidget(m_board);
    board->addWidget(m_simulated);
    board->addStretch(1);
    fields->addWidget(label("Board", nullptr), row, 0);
    fields->addLayout(board, row++, 1, 1, 2);
    fields->setColumnStretch(1, 1);
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(8);

    // Every record carries who ran it, for which lot and work order.
    auto* station = new QHBoxLayout;
    station->setSpacing(8);
    const struct {
        const char* label;
        QLineEdit* field;
        const char* tip;
    } stationFields[] = {
        {"&Operator", m_operator, "Who runs this station (default: the login name)"},
        {"Lo&t", m_lot, "The lot of the chips being programmed; the counters count it"},
        {"Wor&k order", m_workOrder, "The work order the lot belongs to"},
    };
    for (const auto& f : stationFields) {
        f.field->setToolTip(QString::fromLatin1(f.tip));
        f.field->setClearButtonEnabled(true);
        station->addWidget(label(f.label, f.field));
        station->addWidget(f.field, 1);
    }

    auto* operations = new QGridLayout;
    QPushButton* const buttons[] = {m_blankCheck, m_erase, m_program, m_verify, m_read, m_dump};
    for (int i = 0; i < 6; ++i) {
        buttons[i]->setMinimumHeight(32);
        // Three buttons to a row: Read, at i = 4, lands in row 1, column 1. The sequence button
        // then takes the whole of row 2.
        operations->addWidget(buttons[i], i / 3, i % 3);
    }
    m_sequenceButton->setMinimumHeight(40);
    QFont bold = m_sequenceButton->font();
    bold.setBold(true);
    m_sequenceButton->setFont(bold);
    operations->addWidget(m_sequenceButton, 2, 0, 1, 3);
    operations->setSpacing(8);

    // The page scrolls on a screen too small for it, so that the window
    // always fits; what has the focus is scrolled into view.
    auto* content = new QWidget;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("mainScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With the sideways bar off, the page is only ever scrolled up and down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(8);
    page->addLayout(fields);
    page->addLayout(station);
    page->addSpacing(4);
    page->addLayout(operations);
    page->addWidget(m_result);
    page->addWidget(m_counters);
    page->addWidget(m_nextSerial);
    page->addStretch(1);
    page->addWidget(m_progress);
    // The layout is filled before the content is handed over, as QScrollArea needs it to be; from
    // here the scroll area owns the content widget.
    scroll->setWidget(content);

    // Tab goes down the page as the eye does: the fields' row buttons, the
    // station's fields, then the operations and the sequence.
    std::vector<QWidget*> order = {m_product, m_autoDetect, m_readId, m_load, m_operator, m_lot, m_workOrder};
    order.insert(order.end(), std::begin(buttons), std::end(buttons));
    order.push_back(m_sequenceButton);
    // Each call places one widget after the one before it, so the pairs have to be set from the
    // front of the list to its end for the chain to hold.
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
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
        {QKeySequence(Qt::Key_F9), m_sequenceButton},
    };
    for (const auto& s : shortcuts) {
        // The shortcut belongs to the main window, which is what makes it work on every tab.
        auto* shortcut = new QShortcut(s.keys, &m_mainWindow);
        shortcut->setContext(Qt::WindowShortcut);
        QPushButton* button = s.button;
        // The button is the connection's context: if it is deleted before the shortcut, the
        // connection goes with it and the lambda cannot reach a dead button.
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled()) button->click();
        });
        // The tooltip is the button's text without its mnemonic mark, then the keys: "&Program"
        // becomes "Program (F5)". ApplyControlsNow later replaces the sequence button's tooltip
        // and adds F9 itself.
        button->setToolTip(button->text().remove(QLatin1Char('&')) + QStringLiteral(" (") +
                           s.keys.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }
}

// The host goes first: the log folder, the counters and the next serial are all asked of it. The
// tags are set before anything can be run, so the first record carries them too.
void COmniburnMainDlg::Initialize(const std::wstring& workspaceFolder) {
    m_host->Initialize(workspaceFolder);
    m_log->SetFolder(KVQt(m_host->WorkspaceFolder()));
    TagRecords();
    ShowCounters();
    ShowNextSerial();
}

// Settings keep the fields as typed, while records get them trimmed: " A12 " comes back with its
// spaces at the next start but is recorded as "A12". An operator field that is empty or all spaces
// is recorded as the login name.
void COmniburnMainDlg::TagRecords() {
    CKVStationSettings::SetOperator(m_operator->text());
    CKVStationSettings::SetLot(m_lot->text());
    CKVStationSettings::SetWorkOrder(m_workOrder->text());
    const QString given = m_operator->text().trimmed();
    m_host->SetRecordTags({m_lot->text().trimmed().toStdString(), m_workOrder->text().trimmed().toStdString(),
                           given.isEmpty() ? KVOsUserName() : given.toStdString()});
}

// May be called more than once, for instance by the main window and then by the destructor; only
// the first call does the work.
void COmniburnMainDlg::Close() {
    if (m_closed) return;
    // A job still running may be waiting for this thread: serve it until it ends.
    while (m_host->IsBusy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    m_tick.stop();
    // A ContinueSequence still waiting in the event queue finds this false and returns without
    // starting a step.
    m_sequence.running = false;
    // Set before the host is closed, so that a second Close arriving meanwhile returns at once.
    m_closed = true;
    m_host->Close();
}

// Sets what the log lines of this command will carry, then runs it on the spot. The success mark
// and the plain words of the last operation are cleared first, or this command's messages would be
// logged and boxed as that one's. The result of the command is dropped; a caller that needs it,
// such as StartStep, catches it in its lambda.
void COmniburnMainDlg::Command(const QString& operation, const std::function<bool()>& command) {
    m_command = operation;
    m_commandBoard = m_mainWindow.BoardText();
    m_successReport = false;
    m_failureWords.clear();
    // A box opened inside the command keeps the event loop turning, so timers still fire;
    // ContinueSequence reads this count to see that the command has not returned yet. It is a
    // count and not a flag so that a command within a command does not clear it early.
    ++m_inHostCall;
    command();
    --m_inHostCall;
}

// The chooser is opened inside Command, so the closing of the image after a cancel is logged as
// part of Load as well.
void COmniburnMainDlg::OnLoad() {
    if (m_host->IsBusy()) return;
    Command(QStringLiteral("Load"), [this] {
        std::wstring path;
        // A cancelled chooser closes the loaded image all the same.
        if (!KVChooseFileToOpen(&m_mainWindow, QStringLiteral("Load"), FallbackFolder(), KVLoadFileFilters(), path))
            return m_host->CloseFile();
        // A failure names the file it is about, in its box and the log.
        m_loadPath = KVQt(path);
        // NamingTheFile reads m_loadPath while Load runs. It is cleared straight after, so that
        // later failures do not name this file.
        const bool loaded = m_host->Load(path).has_value();
        m_loadPath.clear();
        return loaded;
    });
}

void COmniburnMainDlg::OnDump() {
    // Asks the host and not the button, so that the answer is the one that holds now. The chooser
    // comes before Command here: a cancel leaves the log's operation and board as they were.
    if (m_host->IsBusy() || !m_host->Controls().dump) return;
    // Dump writes a file of any kind; cancelled, nothing runs.
    std::wstring path;
    if (KVChooseFileToSave(&m_mainWindow, QStringLiteral("Dump"), FallbackFolder(), KVDumpFilters(), L"", path))
        Command(QStringLiteral("Dump"), [this, &path] { return m_host->Dump(path); });
}

void COmniburnMainDlg::OnFileEditor() {
    Command(QStringLiteral("File Editor"), [this] {
        // Nothing is saved when the editor gave no result or left the image unchanged, and neither
        // case counts as a failure.
        if (!m_host->EditFile() || !m_host->ImageModified()) return true;
        // The edited image is saved as .qmf, under the loaded file's name unless the operator gives another.
        std::wstring path = KVQmfSaveSuggestion(m_host->ProgramFilePath());
        if (KVChooseFileToSave(&m_mainWindow, QStringLiteral("Save"), FallbackFolder(), KVQmfSaveFilters(), L"qmf", path))
            m_host->SaveImage(path);
        return true;
    });
}

void COmniburnMainDlg::OnProperties() {
    CKVPropertiesDlg dialog(&m_mainWindow, KVQt(m_host->WorkspaceFolder()));
    dialog.exec();
}

// Gives ": " and the path while a file is being loaded, and nothing otherwise, so callers can
// append it to any failure text.
QString COmniburnMainDlg::NamingTheFile() const {
    return m_loadPath.isEmpty() ? QString() : QStringLiteral(": ") + m_loadPath;
}

QString COmniburnMainDlg::FallbackFolder() const { return KVQt(m_host->WorkspaceFolder()); }

void COmniburnMainDlg::Log(const QString& operation, const QString& text, LogOutcome outcome) {
    // An operation's lines name the board it ran on, also once that board has gone.
    m_log->Add(m_commandBoard, operation, text, outcome);
}

// Outside station mode every box opens. In station mode the box of a success is dropped, errors
// and warnings follow the failure boxes setting, and the rest still opens, such as information
// that does not report a success. What is held back here has already been logged.
bool COmniburnMainDlg::BoxOpens(MessageIcon icon) const {
    if (!m_stationMode) return true;
    if (icon == MessageIcon::Information && m_successReport) return false;
    if (icon == MessageIcon::Error || icon == MessageIcon::Warning) return m_failureBoxes;
    return true;
}

void COmniburnMainDlg::ShowStatus(const std::wstring& text, uint32_t colour) {
    KVCallOnThreadOf(this, [&] {
        m_mainWindow.ShowStatus(KVQt(text), colour);
        // The line an operation ends with goes to the log with its plain words, once it has ended.
        const JobState job = m_host->Job();
        // Between its last phase and OperationEnded a job is finished but still open. A line equal
        // to its result is skipped then, because OperationEnded logs it with the plain words;
        // without this check it would stand in the log twice.
        if (text.empty() || (m_jobOpen && job.Finished() && job.result == text)) return;
        // The colour is all that tells a failure from other lines here, so a failing line has to
        // be sent in KV_STATUS_RED to be logged as one.
        const bool failed = colour == KV_STATUS_RED;
        Log(m_command, KVQt(text) + (failed ? NamingTheFile() : QString()), failed ? LogOutcome::Failed : LogOutcome::Info);
    });
}

void COmniburnMainDlg::ShowMessage(const std::wstring& text, MessageIcon icon) {
    KVCallOnThreadOf(this, [&] {
        const LogOutcome outcome = m_successReport && icon == MessageIcon::Information ? LogOutcome::Passed : OutcomeOf(icon);
        // Logged before the box, which holds this call until it is closed; the line is there while
        // the operator reads the box, and also when no box opens.
        Log(m_command, KVQt(text), outcome);
        if (BoxOpens(icon)) KVShowMessage(&m_mainWindow, KVQt(text), icon);
    });
}

void COmniburnMainDlg::ShowFailure(const std::wstring& operation, const std::wstring& failure,
                                   const std::wstring& explanation) {
    KVCallOnThreadOf(this, [&] {
        Log(KVQt(operation), KVQt(explanation), LogOutcome::Failed);
        if (!BoxOpens(MessageIcon::Error)) return;
        QString text = KVQt(explanation);
        // The words come from OperationEnded, so they are there only if it ran before this report.
        // "the board was unplugged" is added after an empty line as "The board was unplugged."
        if (!m_failureWords.isEmpty()) text += QStringLiteral("\r\n\r\n") + Sentence(m_failureWords);
        KVShowFailure(&m_mainWindow, KVQt(operation), KVQt(failure) + NamingTheFile(), text);
    });
}

// Below zero means that the share done is unknown. Qt shows a bar with the range 0 to 0 as busy,
// so the range is put back at every real percentage, in case the call before had taken it away.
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

// Sets the range as well as the value, as a bar left busy has no range in which 0 could be shown.
void COmniburnMainDlg::ResetBar() {
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
}

// ContinueSequence moves next on before it starts a step, so next is already the number counted
// from one: during the first of three steps it is 1, giving "Sequence, step 1 of 3".
QString COmniburnMainDlg::SequenceStepText() const {
    return QStringLiteral("Sequence, step %1 of %2").arg(m_sequence.next).arg(m_sequence.steps.size());
}

// Follows a job through its phases. Running opens it and keeps the timer going; every other phase
// leaves the switch and stops the timer.
void COmniburnMainDlg::ShowJob(const JobState& job) {
    KVCallOnThreadOf(this, [&] {
        m_result->Show(job);
        switch (job.phase) {
        case JobPhase::Running:
            m_jobOpen = true;
            m_command = KVQt(job.operation);
            m_commandBoard = m_mainWindow.BoardText();
            m_successReport = false;
            m_failureWords.clear();
            // Has to come after Show above, which writes the job's own name into the same label.
            if (m_sequence.running) m_result->Operation()->setText(SequenceStepText());
            // An operation that works the chip starts from an empty bar; the
            // bar is the host's to move from there (Read ID and Detect leave it alone).
            if (job.operation != L"Read ID" && job.operation != L"Detect") ResetBar();
            m_mainWindow.ShowStatus(KVQt(KVRunningText(job)), KV_STATUS_BLACK);
            m_tick.start();
            return;
        case JobPhase::Cancelled:
            m_jobOpen = false;
            m_mainWindow.ShowStatus(QString(), KV_STATUS_BLACK);
            Log(KVQt(job.operation), QStringLiteral("Cancelled"), LogOutcome::Info);
            break;
        // m_jobOpen stays set here and for Passed: ShowStatus needs it to recognise the result
        // line until OperationEnded clears it.
        case JobPhase::Failed:
            // A failure never leaves a bar that reads as work done.
            ResetBar();
            break;
        case JobPhase::Idle:
        case JobPhase::Passed:
            break;
        }
        m_tick.stop();
    });
}

void COmniburnMainDlg::Tick() {
    const JobState job = m_host->Job();
    // The job can end between two ticks; a late tick must not write a running text over its
    // result.
    if (job.phase != JobPhase::Running) return;
    m_result->Show(job);
    if (m_sequence.running) m_result->Operation()->setText(SequenceStepText());
    m_mainWindow.ShowStatus(KVQt(KVRunningText(job)), KV_STATUS_BLACK);
}

// The host's state is kept as it came, so it can be applied again later, when a sequence ends or
// RefreshControls is called, without asking the host.
void COmniburnMainDlg::ApplyControls(const ControlState& state) {
    KVCallOnThreadOf(this, [&] {
        m_controls = state;
        ApplyControlsNow();
    });
}

void COmniburnMainDlg::RefreshControls() { ApplyControlsNow(); }

void COmniburnMainDlg::ApplyControlsNow() {
    // A sequence holds every command until it has ended, between its steps too.
    ControlState state = m_controls;
    if (m_sequence.running) {
        // Only this copy is emptied. m_controls keeps what the host offers and counts again once
        // the sequence is over. Device > Connect follows productList below, so it is held for the
        // sequence too.
        state = ControlState{};
        state.productList = state.autoDetect = state.load = false;
    }
    // Detection tries every product's plug-in on the board: without a board
    // it would only unload the product in use.
    const QString noBoard = m_mainWindow.NotConnectedReason();
    if (!noBoard.isEmpty()) state.autoDetect = false;
    m_autoDetect->setToolTip(noBoard.isEmpty() ? QString()
                                               : QStringLiteral("Auto Detect needs a connected bridge board: ") + noBoard);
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

    // The sequence is offered when each of its steps is.
    bool offered = !m_sequence.running && m_host->SelectedProduct() >= 0 && m_host->PluginLoaded();
    QString tip = QStringLiteral("No product is chosen");
    if (offered) {
        // The sequence is asked for anew each time the controls are applied, so the button follows
        // the product now selected.
        const StationSequence sequence = KVReadStationSequence(m_host->ProductIniPath());
        tip = KVQt(sequence.problem);
        offered = sequence.problem.empty();
        for (SequenceStep step : sequence.steps) {
            const bool ok = step == SequenceStep::ReadId       ? state.readId
                            : step == SequenceStep::BlankCheck ? state.blankCheck
                            : step == SequenceStep::Erase      ? state.erase
                            : step == SequenceStep::Program    ? state.program
                                                               : state.verify;
            // One step that is not offered is enough to switch the whole sequence off: with Erase
            // and Program offered but Verify not, the button is disabled while its tooltip still
            // lists all three steps.
            offered = offered && ok;
        }
        if (sequence.problem.empty()) tip = KVQt(KVSequenceText(sequence.steps));
    }
    m_sequenceButton->setEnabled(offered);
    m_sequenceButton->setToolTip(tip + QStringLiteral(" (F9)"));
}

// Checks again what the button shows, then takes the steps afresh from the product's settings;
// with no steps, nothing starts.
void COmniburnMainDlg::RunSequence() {
    if (m_sequence.running || m_host->IsBusy() || !m_sequenceButton->isEnabled()) return;
    const StationSequence sequence = KVReadStationSequence(m_host->ProductIniPath());
    if (sequence.steps.empty()) return;
    // In order: running, the steps, the next step (0), the start time, not failed, no failure
    // text. With running set, ApplyControlsNow below takes the buttons away before the first step
    // begins.
    m_sequence = Sequence{true, sequence.steps, 0, QDateTime::currentMSecsSinceEpoch(), false, QString()};
    m_commandBoard = m_mainWindow.BoardText();
    Log(QStringLiteral("Sequence"), KVQt(KVSequenceText(sequence.steps)), LogOutcome::Info);
    ApplyControlsNow();
    ContinueSequence();
}

// Starts one step per call; OperationEnded queues the call for the next. With three steps, next
// goes 0, 1, 2, 3, and the call that finds 3 ends the sequence as passed.
void COmniburnMainDlg::ContinueSequence() {
    if (!m_sequence.running) return;
    // The step before has ended only when its job and its boxes have: wait for both.
    if (m_host->IsBusy() || m_inHostCall > 0) {
        QTimer::singleShot(SEQUENCE_POLL_MS, this, [this] { ContinueSequence(); });
        return;
    }
    // A failed step is noticed here and not where it is reported, so the closing line comes after
    // the step's own boxes have been closed.
    if (m_sequence.failed || m_sequence.next >= m_sequence.steps.size()) {
        EndSequence();
        return;
    }
    const SequenceStep step = m_sequence.steps[m_sequence.next++];
    // False means that the host does not offer the step or refused to start it. No OperationEnded
    // can be counted on then, so the sequence is ended right here.
    if (!StartStep(step)) {
        m_sequence.failed = true;
        m_sequence.failure = KVQt(KVSequenceStepName(step)) + QStringLiteral(" is not offered now");
        EndSequence();
    }
}

bool COmniburnMainDlg::StartStep(SequenceStep step) {
    bool (ProgrammingHost::*command)() = nullptr;
    switch (step) {
    case SequenceStep::ReadId: command = &ProgrammingHost::ReadId; break;
    case SequenceStep::BlankCheck: command = &ProgrammingHost::BlankCheck; break;
    case SequenceStep::Erase: command = &ProgrammingHost::Erase; break;
    case SequenceStep::Program: command = &ProgrammingHost::Program; break;
    case SequenceStep::Verify: command = &ProgrammingHost::Verify; break;
    }
    // Command returns nothing, so the lambda leaves the host's answer in this variable.
    bool started = false;
    // The host's controls, not the page's (which the sequence holds).
    const ControlState offered = m_host->Controls();
    const bool allowed = step == SequenceStep::ReadId       ? offered.readId
                         : step == SequenceStep::BlankCheck ? offered.blankCheck
                         : step == SequenceStep::Erase      ? offered.erase
                         : step == SequenceStep::Program    ? offered.program
                                                            : offered.verify;
    if (!allowed) return false;
    Command(KVQt(KVSequenceStepName(step)), [&] { return started = (*m_host.*command)(); });
    return started;
}

// Gives the whole sequence one result, shown in the pane in place of the last step's. The time
// runs from RunSequence to here, so it includes how long boxes stood open between the steps.
void COmniburnMainDlg::EndSequence() {
    m_sequence.running = false;
    const int64_t elapsed = QDateTime::currentMSecsSinceEpoch() - m_sequence.startedMs;
    const size_t steps = m_sequence.steps.size();
    JobState combined;
    combined.phase = m_sequence.failed ? JobPhase::Failed : JobPhase::Passed;
    combined.operation = L"Sequence";
    combined.elapsed = std::chrono::milliseconds(elapsed);
    // next is the number of the step that failed, counted from one: the second of three gives
    // "step 2 of 3: " and its reason.
    const QString reason = m_sequence.failed
                               ? QStringLiteral("step %1 of %2: ").arg(m_sequence.next).arg(steps) + m_sequence.failure
                               : KVQt(KVSequenceText(m_sequence.steps)) + QStringLiteral(": all passed");
    combined.result = KVWide(reason);
    m_result->Show(combined);
    if (m_sequence.failed) ResetBar();
    Log(QStringLiteral("Sequence"), (m_sequence.failed ? QStringLiteral("FAIL ") : QStringLiteral("PASS ")) + reason,
        m_sequence.failed ? LogOutcome::Failed : LogOutcome::Passed);
    // Running is false by now, so this gives the buttons back as the host last offered them.
    ApplyControlsNow();
}

void COmniburnMainDlg::ShowProducts(const std::vector<std::wstring>& names) {
    KVCallOnThreadOf(this, [&] {
        QStringList items;
        for (const std::wstring& name : names) items << KVQtShown(name);
        m_product->clear();
        m_product->addItems(items);
        // Qt selects the first item when an empty list is filled; -1 takes that back, so no
        // product looks chosen before one is. Setting the index in code does not emit activated,
        // so nothing is loaded by it.
        m_product->setCurrentIndex(-1);
    });
}

void COmniburnMainDlg::ShowSelectedProduct(int index) {
    KVCallOnThreadOf(this, [&] {
        // Set even when the product is unchanged: the operator may have moved the list to another
        // one that did not become the selected product, and this moves it back.
        m_product->setCurrentIndex(index);
        if (index == m_shownProduct) return;
        m_shownProduct = index;
        // Another product: the result of the last one no longer stands.
        if (m_host->Job().phase != JobPhase::Running) ShowReady();
    });
}

void COmniburnMainDlg::ShowChipId(const std::wstring& id) {
    KVCallOnThreadOf(this, [&] {
        m_id->setText(KVQt(id));
        m_mainWindow.ShowChip(KVQt(id));
    });
}

// The field is set first, since ShowImage takes the path from it.
void COmniburnMainDlg::ShowProgramFilePath(const std::wstring& path) {
    KVCallOnThreadOf(this, [&] {
        m_programFile->setText(KVQtShown(path));
        ShowImage();
        // Path and digest together tell one image from another: the same file loaded again with
        // other contents counts as new and clears the old result, while an unchanged one leaves it
        // standing.
        const QString shown = KVQt(path) + QLatin1Char('\n') + QString::fromStdString(m_host->ProgramFileSha256());
        if (shown == m_shownPath) return;
        m_shownPath = shown;
        // Another image: the result of the last one no longer stands.
        if (m_host->Job().phase != JobPhase::Running) ShowReady();
    });
}

// Gives, for example, "blink.bin · 4,096 bytes · SHA-256 " and the first 12 digits; the tooltip
// has the full path and digest. The English locale keeps the size written alike on every station.
void COmniburnMainDlg::ShowImage() {
    const QString path = m_programFile->text();
    if (path.isEmpty()) {
        m_image->setText(QStringLiteral("No image loaded"));
        m_image->setToolTip(QString());
        return;
    }
    const QString digest = QString::fromStdString(m_host->ProgramFileSha256());
    const QFileInfo file(path);
    const QLocale english(QLocale::English);
    QString text = file.fileName() + QStringLiteral(" \u00B7 ") + english.toString(file.size()) + QStringLiteral(" bytes");
    if (!digest.isEmpty()) text += QStringLiteral(" \u00B7 SHA-256 ") + digest.left(DIGEST_SHOWN) + QStringLiteral("\u2026");
    m_image->setText(text);
    m_image->setToolTip(path + (digest.isEmpty() ? QString() : QStringLiteral("\nSHA-256 ") + digest));
}

// An empty text means no board, and then the SIMULATED mark is hidden whatever `simulated` says.
void COmniburnMainDlg::ShowBoard(const QString& text, const QString& tooltip, bool simulated) {
    m_board->setText(text.isEmpty() ? QStringLiteral("No board connected") : text);
    m_board->setToolTip(tooltip);
    m_simulated->setVisible(!text.isEmpty() && simulated);
}

// Takes the height the content wants, not the page's own hint, which comes from the scroll area
// around it and may be less.
int COmniburnMainDlg::ContentHeight() const {
    const auto* scroll = findChild<QScrollArea*>(QStringLiteral("mainScroll"));
    return scroll && scroll->widget() ? scroll->widget()->sizeHint().height() : sizeHint().height();
}

void COmniburnMainDlg::ShowReady() {
    m_result->ShowReady();
    ResetBar();
}

void COmniburnMainDlg::RebuildTabs(QWidget* const* pages, int count) {
    KVCallOnThreadOf(this, [&] { m_mainWindow.RebuildTabs(pages, count); });
}

void COmniburnMainDlg::ShowReadAll(const std::vector<ReadAllSection>& sections) {
    KVCallOnThreadOf(this, [&] {
        // The viewer is modal, so the report does not return until the operator has closed it.
        CKVReadAllDlg viewer(sections, &m_mainWindow);
        viewer.exec();
    });
}

int COmniburnMainDlg::RunFileEditor(const FileEditorRequest& request) {
    return KVCallOnThreadOf(this, [&] { return KVRunBuiltInFileEditor(&m_mainWindow, request); });
}

void COmniburnMainDlg::ShowCounters() {
    // From the records file: what this station programmed, whoever ran it, also before a restart.
    const int64_t since = CKVStationSettings::CountSince();
    // Trimmed just as TagRecords trims it, or the lot would not match the one written in the
    // records.
    const std::string lot = m_lot->text().trimmed().toStdString();
    const StationCounts counts = KVReadStationCounts(m_host->RecordsFile(), since, lot);
    // The usual colour is taken from the page, not from the label, which may still be red from an
    // earlier error.
    QPalette palette = m_counters->palette();
    palette.setColor(QPalette::WindowText, counts.error.empty() ? this->palette().color(QPalette::WindowText) : Qt::red);
    m_counters->setPalette(palette);
    if (!counts.error.empty()) {
        m_counters->setText(QStringLiteral("Counts: ") + QString::fromStdString(counts.error));
        return;
    }
    QString text = QStringLiteral("Programmed since ") +
                   QDateTime::fromMSecsSinceEpoch(since).toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                   QStringLiteral(": ") + QString::fromStdString(KVCountsText(counts.since));
    if (!lot.empty())
        text += QStringLiteral("   \u00B7   Lot ") + QString::fromStdString(lot) + QStringLiteral(": ") +
                QString::fromStdString(KVCountsText(counts.lot));
    m_counters->setText(text);
}

// Shows which serial comes next, or hides the line when the host has none to tell of.
void COmniburnMainDlg::ShowNextSerial() {
    const std::optional<NextSerial> next = m_host->PeekNextSerial();
    m_nextSerial->setVisible(next.has_value());
    if (!next) return;
    const QLocale locale;
    QString text;
    // The order of the cases matters. A reason for trouble goes before everything; then a known
    // serial, as in "Next serial: 1042 (58 left)"; then, for a line with no serial at hand, the
    // wait for its next block. What remains is a range that is used up, which is shown in red like
    // trouble.
    bool trouble = !next->why.empty();
    if (trouble)
        text = QStringLiteral("Next serial: ") + QString::fromStdString(next->why);
    else if (!next->text.empty())
        text = QStringLiteral("Next serial: ") + QString::fromStdString(next->text) + QStringLiteral(" (") +
               locale.toString(static_cast<qlonglong>(next->left)) +
               (next->line ? QStringLiteral(" left in this station's blocks)") : QStringLiteral(" left)"));
    else if (next->line)
        text = QStringLiteral("Next serial: the first of the next block the line's records server gives this station");
    else {
        text = QStringLiteral("Next serial: none left: every serial of the product's range is given");
        trouble = true;
    }
    QPalette palette = m_nextSerial->palette();
    palette.setColor(QPalette::WindowText, trouble ? QColor(Qt::red) : this->palette().color(QPalette::WindowText));
    m_nextSerial->setPalette(palette);
    m_nextSerial->setText(text);
}

// Only moves the time from which ShowCounters counts; the records file is not touched, and
// answering No changes nothing.
void COmniburnMainDlg::ResetCounters() {
    if (!KVAskYesNo(&m_mainWindow, QStringLiteral("Count this station's programmed chips again from now on?\n"
                                                  "The records stay as they are; the lot's count goes on.")))
        return;
    CKVStationSettings::SetCountSince(QDateTime::currentMSecsSinceEpoch());
    ShowCounters();
    Log(QStringLiteral("Counters"), QStringLiteral("Counted again from now on"), LogOutcome::Info);
}

// Sums up an ended operation in the pane, the log and the status bar, refreshes what depends on
// the records, and moves a sequence on.
void COmniburnMainDlg::OperationEnded(const OperationOutcome& outcome) {
    KVCallOnThreadOf(this, [&] {
        // From here on ShowStatus logs every line that has text, even one equal to the job's
        // result.
        m_jobOpen = false;
        FailureFacts facts;
        facts.operation = outcome.operation;
        facts.result = outcome.result;
        facts.identityStage = outcome.identityStage;
        facts.chipId = outcome.chipId;
        facts.messages = outcome.messages;
        // Whether the board went away is known to the window, not to the outcome, so it is added
        // here for the plain words.
        facts.boardRemoved = m_mainWindow.BoardRemoved();
        const QString words = QString::fromStdString(KVPlainWords(facts));
        const QString reason = QString::fromStdString(KVWithPlainWords(outcome.status, words.toStdString()));
        // The pane says what it means after the code; the plug-in's own line is in the log and the box.
        m_result->ShowReason(words.isEmpty() ? reason
                                             : QString::fromStdString(KVWithPlainWords(
                                                   KVStatusHead(outcome.status, outcome.resultName), words.toStdString())));
        // An operation that ended without a status line is logged with the verdict of its phase,
        // so its entry is not left blank.
        Log(QString::fromStdString(outcome.operation), reason.isEmpty() ? KVQt(KVVerdictText(m_host->Job().phase)) : reason,
            outcome.result == 0 ? LogOutcome::Passed : LogOutcome::Failed);
        // Kept for the boxes that follow: ShowMessage and BoxOpens read the first to tell a
        // success, and ShowFailure adds the second to its text.
        m_successReport = outcome.result == 0;
        m_failureWords = words;
        // A negative number means that no serial was involved.
        if (outcome.serial >= 0) {
            // Which serial this chip got (or holds): in the pane and the log, whatever the result.
            m_result->ShowSerial(QString::fromStdString(outcome.serialText));
            Log(QString::fromStdString(outcome.operation), QStringLiteral("Serial ") + QString::fromStdString(outcome.serialText),
                LogOutcome::Info);
        }
        if (!outcome.recordError.empty()) {
            // The operation's own result stays in front; the deferred or lost record is said in red after it.
            const std::string trouble = outcome.operation + " " + outcome.RecordTrouble();
            const std::string text = outcome.status + (outcome.status.empty() ? "" : " \u2014 ") + trouble;
            m_mainWindow.ShowStatus(QString::fromStdString(text), KV_STATUS_RED);
            Log(QString::fromStdString(outcome.operation), QString::fromStdString(trouble), LogOutcome::Failed);
            std::fprintf(stderr, "Omniburn: %s\n", trouble.c_str());
        }
        m_mainWindow.RecordsChanged();
        // The counters count programmed chips, so other operations leave them as they are and the
        // records file need not be read again.
        if (outcome.operation == "Program") ShowCounters();
        ShowNextSerial();
        if (m_sequence.running) {
            // The failure is only noted here; ContinueSequence ends the sequence.
            if (outcome.result != 0) {
                m_sequence.failed = true;
                m_sequence.failure = reason;
            }
            // Queued and not called, so that this report returns to the host first; the next step
            // must not start from within the end of the last one.
            QTimer::singleShot(0, this, [this] { ContinueSequence(); });
        }
    });
}
