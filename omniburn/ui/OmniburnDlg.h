#pragma once
// The main window: the banner, the tabs ("Main" with the programming page,
// then the plug-in's pages), the log pane under them, the Device, File,
// View and Help menus, and the status bar with the connection lamp, the
// connection state, the board and its chip, the last result (and, for a
// line with a records server, what waits for it). It holds the bridge
// board, connects it at start-up and on Device > Connect (Ctrl+K), says why
// when that fails, and forgets the board when its device goes away. View >
// Station Mode (kept in the settings; `Omniburn --station` starts in it)
// shows successes without a box.

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTabWidget>

#include <string>
#include <thread>
#include <vector>

#include "omniburn/core/catalogue/ApplicationSettings.h"
#include "omniburn/core/board/BridgeConnection.h"

#include "omniburn/ui/RecordsDlg.h"

class CKVDeviceWatcher;
class CKVRecordsServerPane;
class COmniburnMainDlg;
class CStaticImageCtrl;

class COmniburnDlg : public QMainWindow {
public:
    static constexpr const char* BANNER_IMAGE = ":/images/banner.png";
    static constexpr const char* LAMP_DISCONNECTED = ":/images/lamp-disconnected.png";
    static constexpr const char* LAMP_CONNECTED = ":/images/lamp-connected.png";

    // Opens the workspace, starts the device notifications and connects board 0.
    explicit COmniburnDlg(const std::wstring& workspaceFolder,
                          const std::wstring& settingsFile = KV_APPLICATION_SETTINGS_FILE,
                          QWidget* parent = nullptr);
    ~COmniburnDlg() override;

    // Releases the held board, connects the chosen board (board 0 unless
    // Device > Board chose another) and reloads the selected product, so
    // that a fresh plug-in gets the new board. Refused (false) while a job runs.
    bool Connect();
    // Device > Board: makes board `index` the one Connect opens, and connects it.
    bool ConnectBoard(int index);
    int BoardIndex() const { return m_boardIndex; }
    // A device went away: when it is the connected board's, the board is
    // forgotten (not released: its device is gone) and the window shows
    // "Disconnected".
    void OnDeviceRemoved(const QString& path);

    // "Main" first, then the pages in order, labelled with their window texts.
    void RebuildTabs(QWidget* const* pages, int count);
    // The result line in its colour (0x00BBGGRR), kept until the next one.
    void ShowStatus(const QString& text, uint32_t colour);
    // The chip ID the last Read ID gave, beside the board in the status bar.
    void ShowChip(const QString& id);
    // The board in use as the log names it; empty while none is connected.
    QString BoardText() const;
    // Why no board is in use ("the bridge board was removed", the board
    // library's reason); empty while one is connected.
    QString NotConnectedReason() const;
    // View > Station Mode: successes without a box; kept in the settings
    // unless `keep` is false (`Omniburn --station` starts in it, the menu keeps it).
    void SetStationMode(bool on, bool keep = true);
    bool StationMode() const;
    void SetFileEditorEnabled(bool enabled);
    void SetConnectEnabled(bool enabled);
    // File > Records...: opens the records window, or brings it to the front.
    void OpenRecords();
    // An operation has ended: an open records window shows its record, and
    // the records server's sender looks for it.
    void RecordsChanged();

    COmniburnMainDlg* MainPage() const { return m_mainPage; }
    QTabWidget* Tabs() const { return m_tabs; }
    CStaticImageCtrl* Banner() const { return m_banner; }
    CStaticImageCtrl* Lamp() const { return m_lamp; }
    QLabel* ConnectionPane() const { return m_connectionPane; }
    QLabel* BoardPane() const { return m_boardPane; }
    // "SIMULATED", shown while the connected board is a simulation.
    QLabel* SimulatedPane() const { return m_simulatedPane; }
    QLabel* ResultPane() const { return m_resultPane; }
    CKVRecordsServerPane* ServerPane() const { return m_serverPane; }
    QAction* ConnectAction() const { return m_connectAction; }
    QMenu* BoardMenu() const { return m_boardMenu; }
    QAction* FileEditorAction() const { return m_fileEditorAction; }
    QAction* RecordsAction() const { return m_recordsAction; }
    CKVRecordsDlg* RecordsWindow() const { return m_records; }
    QAction* PropertiesAction() const { return m_propertiesAction; }
    QAction* StationModeAction() const { return m_stationModeAction; }
    QAction* FailureBoxesAction() const { return m_failureBoxesAction; }
    QAction* ResetCountersAction() const { return m_resetCountersAction; }
    QDockWidget* LogDock() const { return m_logDock; }
    QAction* AboutAction() const { return m_aboutAction; }
    bool IsConnected() const { return m_connected; }
    // The connected board's device went away (until the next Connect).
    bool BoardRemoved() const { return m_removed; }
    const QString& DevicePath() const { return m_devicePath; }
    IKVBridgeBoard* BridgeBoard() const { return m_connection.Board(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    void BuildViewMenu();
    void BuildLogDock();
    // The height of everything but the Main tab's page and the log.
    int Chrome() const;
    void BuildStatusBar();
    void StartDeviceNotifications();
    void ShowConnection();
    void OnTabChanged(int index);
    // Device > Board opens: the boards are listed off this thread (a board
    // library may take a while), the menu says so meanwhile.
    void ListBoards();
    void FillBoardMenu(const BoardListing& listing);
    void ShowBoard();

    // Declared before the page: the plug-in goes before its board.
    BridgeConnection m_connection;
    CStaticImageCtrl* m_banner;
    QTabWidget* m_tabs;
    COmniburnMainDlg* m_mainPage;
    std::vector<QPointer<QWidget>> m_pages;  // plug-in pages; a page its plug-in deleted reads as null
    CStaticImageCtrl* m_lamp = nullptr;
    QLabel* m_connectionPane = nullptr;
    QLabel* m_boardPane = nullptr;
    QLabel* m_simulatedPane = nullptr;
    QString m_chipId;
    QLabel* m_resultPane = nullptr;
    CKVRecordsServerPane* m_serverPane = nullptr;
    QAction* m_connectAction = nullptr;
    QMenu* m_boardMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    int m_boardIndex = 0;
    QAction* m_fileEditorAction = nullptr;
    QAction* m_recordsAction = nullptr;
    QPointer<CKVRecordsDlg> m_records;
    QAction* m_propertiesAction = nullptr;
    QAction* m_stationModeAction = nullptr;
    QAction* m_failureBoxesAction = nullptr;
    QAction* m_resetCountersAction = nullptr;
    QDockWidget* m_logDock = nullptr;
    bool m_removed = false;
    bool m_fitted = false;  // the log dock has its first height  // the last board went away (rather than failing to connect)
    QAction* m_aboutAction = nullptr;
    CKVDeviceWatcher* m_watcher = nullptr;
    QString m_devicePath;
    bool m_connected = false;
    std::jthread m_listing;
    bool m_listed = true;  // the last listing has come back
};
