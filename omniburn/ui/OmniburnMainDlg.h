#pragma once
// The programming page, the "Main" tab: the Product list, the chip ID, the
// program file and what identifies it, the board, the station's operator,
// lot and work order, the six operation buttons and the one-key sequence,
// the result pane, the counters and the progress bar. It renders the
// programming host's state and forwards the buttons to the host; as the
// host's view it runs every call the worker makes on the GUI thread and
// returns when it is done there; a command that takes a file (Load, Dump,
// the save of an edited image) asks for it first. Every status line and
// message also goes to the log pane (which the main window shows under its tabs).
//
// While an operation runs the status line and the result pane count its
// time ("Program… 0:12") and the bar shows work going on until the plug-in
// reports how far it is. In station mode a success opens no box: it is
// shown in the result pane and the log alone. Keys: Ctrl+O Load, F5
// Program, F6 Verify, F7 Read, F9 the sequence; Enter presses the button
// that has the focus.

#include <QComboBox>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "omniburn/core/ProgrammingHost.h"
#include "omniburn/core/ProgrammingView.h"
#include "omniburn/core/catalogue/ApplicationSettings.h"
#include "omniburn/core/runner/StationSequence.h"
#include "omniburn/core/status/OperationLog.h"
#include "omniburn/ui/LogPane.h"

class COmniburnDlg;
class CKVJobResultArea;


class COmniburnMainDlg : public QWidget, public IProgrammingView {
public:
    // Reads CheckID from the settings file (a bare name: in the current directory).
    COmniburnMainDlg(COmniburnDlg& mainWindow, const std::wstring& settingsFile = KV_APPLICATION_SETTINGS_FILE,
                     QWidget* parent = nullptr);
    ~COmniburnMainDlg() override;

    // Opens the workspace, lists its products and starts the worker.
    void Initialize(const std::wstring& workspaceFolder);
    // Unloads the plug-in, frees the program file and stops the worker,
    // after the job that may still run (the window closes only when none does).
    void Close();

    ProgrammingHost& Host() { return *m_host; }

    // The main window's commands that the page carries out.
    void OnFileEditor();
    void OnProperties();
    // F9 and Run Sequence: the product's sequence, step by step, stopping
    // at the first failure; one PASS or FAIL for all of it at the end.
    void RunSequence();
    bool SequenceRunning() const { return m_sequence.running; }

    // Station mode: no box after a success; and whether a failure still opens one there.
    void SetStationMode(bool on) { m_stationMode = on; }
    bool StationMode() const { return m_stationMode; }
    void SetFailureBoxes(bool on) { m_failureBoxes = on; }

    // The height the page needs to show all of it without scrolling.
    int ContentHeight() const;
    // No result stands any more (a new connection or board): "Ready".
    void ShowReady();
    // Offers the commands anew after the connection changed.
    void RefreshControls();
    // The board in use and whether it is simulated, for the identity rows; empty: none.
    void ShowBoard(const QString& text, const QString& tooltip, bool simulated);
    // Runs `command` as the operation the operator chose: what it shows goes
    // to the log under that name.
    void Command(const QString& operation, const std::function<bool()>& command);
    // A line of the log under the board of the operation of the moment.
    void Log(const QString& operation, const QString& text, LogOutcome outcome);

    QComboBox* ProductCombo() const { return m_product; }
    QLineEdit* IdEdit() const { return m_id; }
    QPushButton* ReadIdButton() const { return m_readId; }
    QPushButton* AutoDetectButton() const { return m_autoDetect; }
    QLineEdit* ProgramFileEdit() const { return m_programFile; }
    QPushButton* LoadButton() const { return m_load; }
    QPushButton* BlankCheckButton() const { return m_blankCheck; }
    QPushButton* EraseButton() const { return m_erase; }
    QPushButton* ProgramButton() const { return m_program; }
    QPushButton* VerifyButton() const { return m_verify; }
    QPushButton* ReadButton() const { return m_read; }
    QPushButton* DumpButton() const { return m_dump; }
    QPushButton* SequenceButton() const { return m_sequenceButton; }
    QProgressBar* ProgressBar() const { return m_progress; }
    CKVJobResultArea* ResultArea() const { return m_result; }
    // The log pane; the main window shows it in a dock of its own.
    CKVLogPane* LogPane() const { return m_log; }
    // "AC912x.qmf · 8,792 bytes · SHA-256 1a2b3c4d5e6f…", the whole digest in its tooltip.
    QLabel* ImageIdentity() const { return m_image; }
    // The board in use; SimulatedMark() beside it says "SIMULATED" on a simulated bench.
    QLabel* BoardIdentity() const { return m_board; }
    QLabel* SimulatedMark() const { return m_simulated; }
    QLineEdit* OperatorEdit() const { return m_operator; }
    QLineEdit* LotEdit() const { return m_lot; }
    QLineEdit* WorkOrderEdit() const { return m_workOrder; }
    // Whether the bar shows work going on without knowing how far.
    bool ProgressUnknown() const { return m_progress->maximum() == 0; }
    // "Programmed since 2025-03-04 12:30: 12 passed, 1 failed, yield 92.3 %  ·  Lot L42: ...":
    // the station's Program operations since its last reset and of the lot, from its records.
    QLabel* CountersLabel() const { return m_counters; }
    // "Next serial: SN000124 (999,876 left)" for a numbered product ([Serial]); hidden otherwise.
    QLabel* NextSerialLabel() const { return m_nextSerial; }
    // View > Reset Counters...: after a confirmation, the first count starts again from now.
    void ResetCounters();

    // IProgrammingView
    void ShowStatus(const std::wstring& text, uint32_t colour) override;
    void ShowMessage(const std::wstring& text, MessageIcon icon) override;
    void ShowFailure(const std::wstring& operation, const std::wstring& failure,
                     const std::wstring& explanation) override;
    void SetProgress(int percent) override;
    void ShowJob(const JobState& job) override;
    void ApplyControls(const ControlState& state) override;
    void ShowProducts(const std::vector<std::wstring>& names) override;
    void ShowSelectedProduct(int index) override;
    void ShowChipId(const std::wstring& id) override;
    void ShowProgramFilePath(const std::wstring& path) override;
    bool ShowsPages() const override { return true; }
    void RebuildTabs(QWidget* const* pages, int count) override;
    void ShowReadAll(const std::vector<ReadAllSection>& sections) override;
    int RunFileEditor(const FileEditorRequest& request) override;
    void OperationEnded(const OperationOutcome& outcome) override;

private:
    // The sequence under way: its steps, the next one, since when it runs.
    struct Sequence {
        bool running = false;
        std::vector<SequenceStep> steps;
        size_t next = 0;
        int64_t startedMs = 0;
        bool failed = false;
        QString failure;  // the failed step's reason
    };

    QPushButton* Button(const char* text);
    // The buttons whose command takes a file: its chooser first, then the host.
    void OnLoad();
    void OnDump();
    void BuildLayout();
    void BuildShortcuts();
    void Tick();
    QString FallbackFolder() const;
    // ": /path/of/the/file" while a Load runs, for its failure; empty otherwise.
    QString NamingTheFile() const;
    void ShowCounters();
    // What the next Program of a numbered product takes, read anew from the records.
    void ShowNextSerial();
    // The station's fields as the host's records carry them (an empty operator: the login name).
    void TagRecords();
    void ShowImage();
    // Whether a box of this kind opens now; a box that does not is in the log alone.
    bool BoxOpens(MessageIcon icon) const;
    void ResetBar();
    // The sequence's next step, once the host is idle; or its end.
    void ContinueSequence();
    bool StartStep(SequenceStep step);
    void EndSequence();
    QString SequenceStepText() const;
    void ApplyControlsNow();

    COmniburnDlg& m_mainWindow;
    QComboBox* m_product;
    QLineEdit* m_id;
    QPushButton* m_readId;
    QPushButton* m_autoDetect;
    QLineEdit* m_programFile;
    QPushButton* m_load;
    QLabel* m_image;
    QLabel* m_board;
    QLabel* m_simulated;
    QLineEdit* m_operator;
    QLineEdit* m_lot;
    QLineEdit* m_workOrder;
    QPushButton* m_blankCheck;
    QPushButton* m_erase;
    QPushButton* m_program;
    QPushButton* m_verify;
    QPushButton* m_read;
    QPushButton* m_dump;
    QPushButton* m_sequenceButton;
    CKVJobResultArea* m_result;
    QProgressBar* m_progress;
    QTimer m_tick;
    QLabel* m_counters;
    QLabel* m_nextSerial;
    QPointer<CKVLogPane> m_log;
    std::unique_ptr<ProgrammingHost> m_host;
    bool m_closed = false;

    bool m_stationMode = false;
    bool m_failureBoxes = true;
    QString m_command;           // the operation the operator chose last, for the log
    QString m_commandBoard;      // the board it runs on
    int m_inHostCall = 0;        // a command of the host runs on this thread now
    bool m_jobOpen = false;      // an operation has begun and not yet been reported ended
    bool m_successReport = false;  // the box that may come now reports a success
    QString m_failureWords;      // the plain words of the failure whose box may come now
    QString m_shownPath;         // the image on show
    QString m_loadPath;          // the file a Load is loading now
    int m_shownProduct = -1;
    Sequence m_sequence;
    ControlState m_controls;  // as the host offers them
};
