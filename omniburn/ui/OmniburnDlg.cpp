#include "omniburn/ui/OmniburnDlg.h"

#include <QActionGroup>
#include <QTabBar>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

#include "omniburn/ui/AboutDlg.h"
#include "omniburn/ui/LogPane.h"
#include "omniburn/ui/DeviceWatcher.h"
#include "omniburn/ui/DialogUnits.h"
#include "omniburn/ui/MessageBox.h"
#include "omniburn/ui/OmniburnMainDlg.h"
#include "omniburn/ui/RecordsDlg.h"
#include "omniburn/ui/RecordsServerPane.h"
#include "omniburn/ui/ScreenFit.h"
#include "omniburn/ui/StaticImageCtrl.h"
#include "omniburn/ui/StationSettings.h"

namespace {

constexpr int BANNER_WIDTH = 1000;
constexpr int BANNER_HEIGHT = 70;
constexpr int LAMP_PANE_WIDTH = 15;
constexpr int CONNECTION_PANE_WIDTH = 80;
// The log dock's height at the first start, and the least it keeps on a small screen.
constexpr int LOG_LINES_HEIGHT = 200;
constexpr int LOG_LEAST_HEIGHT = 110;
// Frames and spacing of the tabs and the dock beyond their parts' own heights.
constexpr int CHROME_MARGINS = 24;

QColor StatusColour(uint32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

}  // namespace

COmniburnDlg::COmniburnDlg(const std::wstring& workspaceFolder, const std::wstring& settingsFile, QWidget* parent)
    : QMainWindow(parent), m_banner(new CStaticImageCtrl), m_tabs(new QTabWidget) {
    setWindowTitle(QStringLiteral("Omniburn"));
    resize(KVDialogUnits(437, 303));
    BuildMenus();

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner->LoadImage(QString::fromLatin1(BANNER_IMAGE));
    column->addWidget(m_banner);
    column->addWidget(m_tabs, 1);
    setCentralWidget(central);

    m_mainPage = new COmniburnMainDlg(*this, settingsFile);
    m_tabs->addTab(m_mainPage, m_mainPage->windowTitle());
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
    BuildStatusBar();
    BuildLogDock();
    BuildViewMenu();
    m_mainPage->Initialize(workspaceFolder);
    m_serverPane = new CKVRecordsServerPane(m_mainPage->Host().RecordsFile(), m_mainPage->Host().WorkspaceFolder());
    statusBar()->addPermanentWidget(m_serverPane);
    m_tabs->setCurrentIndex(0);
    // At first as tall as the whole Main tab and a few lines of log need;
    // a screen too small for that takes the height off the log first, then
    // scrolls the tab (showEvent).
    resize(width(), std::max(height(), Chrome() + m_mainPage->ContentHeight() +
                                           (CKVStationSettings::LogPaneShown() ? LOG_LINES_HEIGHT : 0)));

    StartDeviceNotifications();
    Connect();
}

COmniburnDlg::~COmniburnDlg() {
    // A listing under way ends first; what it sends back is dropped with the window.
    if (m_listing.joinable()) m_listing.join();
    // The page (and with it the plug-in) goes first, then the board it used.
    m_mainPage->Close();
    delete m_mainPage;
    m_mainPage = nullptr;
}

void COmniburnDlg::BuildMenus() {
    QMenu* device = menuBar()->addMenu(QStringLiteral("&Device"));
    m_connectAction = device->addAction(QStringLiteral("&Connect"), this, [this] { Connect(); });
    m_connectAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // A bench with several bridge boards: which one Connect opens. The list
    // is asked for when the menu opens, so boards plugged in later show up.
    m_boardMenu = device->addMenu(QStringLiteral("&Board"));
    m_boardMenu->setToolTipsVisible(true);
    connect(m_boardMenu, &QMenu::aboutToShow, this, [this] { ListBoards(); });

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    m_fileEditorAction = file->addAction(QStringLiteral("File &Editor"), this, [this] { m_mainPage->OnFileEditor(); });
    m_fileEditorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_fileEditorAction->setEnabled(false);
    m_recordsAction = file->addAction(QStringLiteral("&Records..."), this, [this] { OpenRecords(); });
    file->addSeparator();
    m_propertiesAction = file->addAction(QStringLiteral("&Properties..."), this, [this] { m_mainPage->OnProperties(); });

    // The View menu goes here; it is filled once the page exists.
    m_viewMenu = menuBar()->addMenu(QStringLiteral("Vie&w"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    m_aboutAction = help->addAction(QStringLiteral("&About Omniburn..."), this, [this] {
        CAboutDlg about(this);
        about.exec();
    });
}

void COmniburnDlg::BuildViewMenu() {
    m_stationModeAction = m_viewMenu->addAction(QStringLiteral("&Station Mode"), this,
                                                [this](bool on) { SetStationMode(on); });
    m_stationModeAction->setCheckable(true);
    m_stationModeAction->setToolTip(QStringLiteral("A success is shown in the result pane and the log, without a box"));
    m_failureBoxesAction = m_viewMenu->addAction(QStringLiteral("Show a &Box When an Operation Fails"), this, [this](bool on) {
        CKVStationSettings::SetFailureBoxes(on);
        m_mainPage->SetFailureBoxes(on);
    });
    m_failureBoxesAction->setCheckable(true);
    m_failureBoxesAction->setToolTip(QStringLiteral("In station mode; outside it every failure opens its box"));
    m_failureBoxesAction->setChecked(CKVStationSettings::FailureBoxes());
    m_mainPage->SetFailureBoxes(CKVStationSettings::FailureBoxes());
    m_viewMenu->addSeparator();
    QAction* log = m_logDock->toggleViewAction();
    log->setText(QStringLiteral("&Log Pane"));
    m_viewMenu->addAction(log);
    m_resetCountersAction = m_viewMenu->addAction(QStringLiteral("Reset &Counters..."), this,
                                                  [this] { m_mainPage->ResetCounters(); });
    SetStationMode(CKVStationSettings::StationMode(), false);
}

void COmniburnDlg::BuildLogDock() {
    m_logDock = new QDockWidget(QStringLiteral("Log"), this);
    m_logDock->setObjectName(QStringLiteral("logDock"));
    m_logDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    m_logDock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::RightDockWidgetArea);
    m_logDock->setWidget(m_mainPage->LogPane());
    addDockWidget(Qt::BottomDockWidgetArea, m_logDock);
    m_logDock->setVisible(CKVStationSettings::LogPaneShown());
    connect(m_logDock, &QDockWidget::visibilityChanged, this, [this](bool) {
        // Hidden with the window as it closes is not the operator's choice.
        if (isVisible()) CKVStationSettings::SetLogPaneShown(!m_logDock->isHidden());
    });
}

bool COmniburnDlg::StationMode() const { return m_mainPage->StationMode(); }

void COmniburnDlg::SetStationMode(bool on, bool keep) {
    m_mainPage->SetStationMode(on);
    m_stationModeAction->setChecked(on);
    if (keep) CKVStationSettings::SetStationMode(on);
}

void COmniburnDlg::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    m_lamp = new CStaticImageCtrl(bar);
    m_lamp->setFixedSize(LAMP_PANE_WIDTH, LAMP_PANE_WIDTH);
    m_connectionPane = new QLabel(bar);
    m_connectionPane->setFixedWidth(CONNECTION_PANE_WIDTH);
    m_boardPane = new QLabel(bar);
    m_boardPane->setTextFormat(Qt::PlainText);
    // Beside the board, while it is a simulation: nothing it programs is real.
    m_simulatedPane = new QLabel(QStringLiteral("SIMULATED"), bar);
    m_simulatedPane->setObjectName(QStringLiteral("simulatedPane"));
    m_simulatedPane->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: #B26A00; font-weight: bold; padding: 0px 6px; }"));
    m_simulatedPane->setToolTip(QStringLiteral("The board is simulated: no real chip is programmed"));
    m_simulatedPane->hide();
    m_resultPane = new QLabel(bar);
    m_resultPane->setTextFormat(Qt::PlainText);
    m_resultPane->setContentsMargins(2, 0, 0, 0);
    // A long result gives way rather than widening the window.
    m_resultPane->setMinimumWidth(0);
    m_resultPane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_lamp);
    bar->addWidget(m_connectionPane);
    bar->addWidget(m_simulatedPane);
    bar->addWidget(m_boardPane);
    bar->addWidget(m_resultPane, 1);
    ShowConnection();
}

void COmniburnDlg::StartDeviceNotifications() {
    m_watcher = new CKVDeviceWatcher(this);
    connect(m_watcher, &CKVDeviceWatcher::DeviceRemoved, this, [this](const QString& path) { OnDeviceRemoved(path); });
    QString error;
    if (!m_watcher->Start(error))
        KVShowMessage(this, QStringLiteral("Can't register device notification: ") + error, MessageIcon::Warning);
}

void COmniburnDlg::ListBoards() {
    if (!m_listed) return;
    m_boardMenu->clear();
    m_boardMenu->addAction(QStringLiteral("Looking for bridge boards..."))->setEnabled(false);
    if (m_listing.joinable()) m_listing.join();
    m_listed = false;
    const auto list = [] {
        try {
            return BridgeConnection::ListBoards();
        } catch (...) {
            return BoardListing();
        }
    };
    try {
        m_listing = std::jthread([this, list] {
            const BoardListing boards = list();
            QMetaObject::invokeMethod(this, [this, boards] { FillBoardMenu(boards); }, Qt::QueuedConnection);
        });
    } catch (...) {
        FillBoardMenu(list());
    }
}

void COmniburnDlg::FillBoardMenu(const BoardListing& listing) {
    m_listed = true;
    m_boardMenu->clear();
    const std::vector<std::string>& boards = listing.lines;
    // What a board library could not list comes last, greyed: the list may lack boards.
    const auto problems = [&] {
        if (!listing.problems.empty() && !boards.empty()) m_boardMenu->addSeparator();
        for (const std::string& problem : listing.problems)
            m_boardMenu->addAction(QString::fromStdString(problem).replace(QLatin1Char('&'), QStringLiteral("&&")))
                ->setEnabled(false);
    };
    if (boards.empty()) {
        m_boardMenu->addAction(QStringLiteral("No bridge board found"))->setEnabled(false);
        problems();
        return;
    }
    auto* group = new QActionGroup(m_boardMenu);
    for (size_t i = 0; i < boards.size(); ++i) {
        const int index = static_cast<int>(i);
        // The chip and a short name lead; the whole description, paths and all, is the tooltip.
        const BoardLabel label = KVBoardLabelOfListing(boards[i]);
        // A '&' of a board's own name is shown, not taken for a mnemonic.
        const QString text = QString::fromStdString(label.MarkedText()).replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = m_boardMenu->addAction(QStringLiteral("&%1: %2").arg(index).arg(text),
                                                 this, [this, index] { ConnectBoard(index); });
        action->setToolTip(QString::fromStdString(label.full));
        action->setCheckable(true);
        action->setChecked(index == m_boardIndex);
        group->addAction(action);
    }
    problems();
}

bool COmniburnDlg::ConnectBoard(int index) {
    if (m_mainPage->Host().IsBusy()) return false;
    m_boardIndex = index;
    return Connect();
}

bool COmniburnDlg::Connect() {
    ProgrammingHost& host = m_mainPage->Host();
    if (host.IsBusy()) return false;
    m_connected = false;
    IKVBridgeBoard* board = m_connection.Connect(m_boardIndex);
    m_connected = board != nullptr;
    // Device paths are file names here: compared exactly, never case-folded.
    m_devicePath = QString::fromStdString(m_connection.DevicePath());
    m_watcher->WatchPath(m_devicePath);
    m_chipId.clear();
    m_removed = false;
    host.SetBridgeBoard(board);
    host.SetBoardIdentity(m_boardIndex, m_connection.Description(), m_connection.Label().path,
                          board ? (m_connection.Label().simulated ? 1 : 0) : -1);
    ShowConnection();
    // A new connection: no result, and no word of an earlier one, stands.
    m_mainPage->ShowReady();
    // The reason is shown before the product reload, whose messages would hide it.
    if (!board) {
        const QString failure = QStringLiteral("Connect failed: ") + QString::fromStdString(m_connection.LastError());
        ShowStatus(failure, KV_STATUS_RED);
        m_mainPage->LogPane()->Add(QString(), QStringLiteral("Connect"), failure, LogOutcome::Failed);
    } else {
        ShowStatus(QString(), KV_STATUS_BLACK);
        m_mainPage->LogPane()->Add(BoardText(), QStringLiteral("Connect"),
                                   QStringLiteral("Connected: ") + QString::fromStdString(m_connection.Label().full),
                                   LogOutcome::Info);
    }
    m_mainPage->Command(QStringLiteral("Connect"), [&host] { return host.ReloadProduct(); });
    m_mainPage->RefreshControls();
    return true;
}

void COmniburnDlg::OnDeviceRemoved(const QString& path) {
    if (!m_connected || path.isEmpty() || path != m_devicePath) return;
    const QString board = BoardText();
    m_devicePath.clear();
    m_connected = false;
    // The device is gone; the page and its plug-in keep the handle until the next Connect.
    m_connection.Forget();
    m_watcher->WatchPath(QString());
    m_chipId.clear();
    m_removed = true;
    // The log names the board that went.
    const QString removal = QStringLiteral("The bridge board was removed; Device > Connect connects it again");
    m_mainPage->LogPane()->Add(board, QStringLiteral("Board"), removal, LogOutcome::Warning);
    ShowConnection();
    ProgrammingHost& host = m_mainPage->Host();
    // A job that runs now fails on its own and says so.
    if (!host.IsBusy()) ShowStatus(removal, KV_STATUS_RED);
    host.BoardRemoved();
    m_mainPage->RefreshControls();
}

void COmniburnDlg::ShowConnection() {
    m_lamp->LoadImage(QString::fromLatin1(m_connected ? LAMP_CONNECTED : LAMP_DISCONNECTED));
    m_connectionPane->setText(m_connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    m_connectionPane->setToolTip(m_connected ? QString() : QString::fromStdString(m_connection.LastError()));
    ShowBoard();
}

void COmniburnDlg::ShowChip(const QString& id) {
    m_chipId = id;
    ShowBoard();
}

void COmniburnDlg::ShowBoard() {
    // "912x on Simulated Bench (Board0), ID AC9121": the board in use and the chip on it.
    const BoardLabel& label = m_connection.Label();
    QString text = m_connected ? QString::fromStdString(label.Text()) : QString();
    if (m_connected && !m_chipId.isEmpty()) text += QStringLiteral(", ID ") + m_chipId;
    m_boardPane->setText(text);
    m_boardPane->setToolTip(m_connected ? QString::fromStdString(label.full) : QString());
    m_boardPane->setVisible(!text.isEmpty());
    m_simulatedPane->setVisible(m_connected && label.simulated);
    m_mainPage->ShowBoard(m_connected ? QString::fromStdString(label.Text()) : QString(),
                          m_connected ? QString::fromStdString(label.full) : QString(), m_connected && label.simulated);
}

QString COmniburnDlg::BoardText() const {
    return m_connected ? QString::fromStdString(m_connection.Label().Text()) : QString();
}

QString COmniburnDlg::NotConnectedReason() const {
    if (m_connected) return QString();
    if (m_removed) return QStringLiteral("the bridge board was removed");
    const std::string& error = m_connection.LastError();
    return error.empty() ? QStringLiteral("no bridge board is connected") : QString::fromStdString(error);
}

void COmniburnDlg::RebuildTabs(QWidget* const* pages, int count) {
    // "Main" is shown first and stays tab 0; the plug-in tabs go from the
    // end, so that no leaving page is shown (and reads its chip) on the way.
    m_tabs->setCurrentIndex(0);
    const QSignalBlocker quiet(m_tabs);
    while (m_tabs->count() > 1) m_tabs->removeTab(m_tabs->count() - 1);
    // Pages that leave the tabs leave their parent too, so that only their
    // plug-in ever deletes them.
    for (const QPointer<QWidget>& page : m_pages) {
        if (!page) continue;
        page->hide();
        page->setParent(nullptr);
    }
    m_pages.clear();
    for (int i = 0; i < count && pages && pages[i]; ++i) {
        m_pages.emplace_back(pages[i]);
        m_tabs->addTab(pages[i], pages[i]->windowTitle());
    }
    // The focus goes to "Main", unless it is there already (on the product
    // list the operator just chose from).
    if (!m_mainPage->isAncestorOf(QApplication::focusWidget())) m_mainPage->setFocus();
}

void COmniburnDlg::OnTabChanged(int index) {
    if (QWidget* page = m_tabs->widget(index)) page->setFocus();
}

void COmniburnDlg::ShowStatus(const QString& text, uint32_t colour) {
    QPalette palette = m_resultPane->palette();
    palette.setColor(QPalette::WindowText, StatusColour(colour));
    m_resultPane->setPalette(palette);
    m_resultPane->setText(text);
    m_resultPane->repaint();
}

void COmniburnDlg::SetFileEditorEnabled(bool enabled) { m_fileEditorAction->setEnabled(enabled); }

void COmniburnDlg::SetConnectEnabled(bool enabled) {
    m_connectAction->setEnabled(enabled);
    m_boardMenu->setEnabled(enabled);
}

void COmniburnDlg::OpenRecords() {
    if (!m_records) {
        const ProgrammingHost& host = m_mainPage->Host();
        m_records = new CKVRecordsDlg(host.RecordsFile(), host.Products(), this);
        m_records->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_records->Refresh();
    }
    m_records->show();
    KVFitToScreen(m_records);
    m_records->raise();
    m_records->activateWindow();
}

void COmniburnDlg::RecordsChanged() {
    if (m_records && m_records->isVisible()) m_records->Refresh();
    m_serverPane->Wake();
}

void COmniburnDlg::closeEvent(QCloseEvent* event) {
    // A job cannot be stopped halfway: the window stays until it has ended.
    if (m_mainPage->Host().IsBusy()) {
        event->ignore();
        return;
    }
    m_mainPage->Close();
    event->accept();
}

int COmniburnDlg::Chrome() const {
    return menuBar()->sizeHint().height() + width() * BANNER_HEIGHT / BANNER_WIDTH +
           m_tabs->tabBar()->sizeHint().height() + statusBar()->sizeHint().height() + CHROME_MARGINS;
}

void COmniburnDlg::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    KVFitToScreen(this);
    if (m_fitted || m_logDock->isHidden()) return;
    m_fitted = true;
    // The Main tab whole first; the log takes what is left, a few lines at least.
    const int left = height() - Chrome() - m_mainPage->ContentHeight();
    resizeDocks({m_logDock}, {std::max(left, LOG_LEAST_HEIGHT)}, Qt::Vertical);
}

void COmniburnDlg::resizeEvent(QResizeEvent* event) {
    // The banner keeps its picture's proportions across the window's width.
    m_banner->setFixedHeight(width() * BANNER_HEIGHT / BANNER_WIDTH);
    QMainWindow::resizeEvent(event);
}
