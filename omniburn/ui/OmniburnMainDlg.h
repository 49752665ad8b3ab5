#pragma once
// The programming page, the "Main" tab: the Product list, the chip ID, the
// program file, the six operation buttons, the result of the last chip
// operation and the progress bar. It renders the programming host's state
// and forwards the buttons to the host, asking first for the file a command
// takes (Load, Dump, the save of an edited image); as the host's view it
// runs every call the worker makes on the GUI thread and returns when it is
// done there.
//
// While an operation runs the status line and the result area count its
// time ("Program… 0:12") and the bar shows work going on until the plug-in
// reports how far it is. Keys: Ctrl+O Load, F5 Program, F6 Verify, F7 Read;
// Enter presses the button that has the focus.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

#include "omniburn/core/catalogue/ApplicationSettings.h"
#include "omniburn/core/ProgrammingHost.h"
#include "omniburn/core/ProgrammingView.h"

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
    QProgressBar* ProgressBar() const { return m_progress; }
    CKVJobResultArea* ResultArea() const { return m_result; }
    // Whether the bar shows work going on without knowing how far.
    bool ProgressUnknown() const { return m_progress->maximum() == 0; }
    // "Programmed since start: N passed, M failed": the Program operations of this window.
    QLabel* CountersLabel() const { return m_counters; }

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
    QPushButton* Button(const char* text);
    // The buttons whose command takes a file: its chooser first, then the host.
    void OnLoad();
    void OnDump();
    void BuildLayout();
    void BuildShortcuts();
    void Tick();
    QString FallbackFolder() const;
    void ShowCounters();

    COmniburnDlg& m_mainWindow;
    QComboBox* m_product;
    QLineEdit* m_id;
    QPushButton* m_readId;
    QPushButton* m_autoDetect;
    QLineEdit* m_programFile;
    QPushButton* m_load;
    QPushButton* m_blankCheck;
    QPushButton* m_erase;
    QPushButton* m_program;
    QPushButton* m_verify;
    QPushButton* m_read;
    QPushButton* m_dump;
    CKVJobResultArea* m_result;
    QProgressBar* m_progress;
    QTimer m_tick;
    QLabel* m_counters;
    int m_passed = 0;
    int m_failed = 0;
    std::unique_ptr<ProgrammingHost> m_host;
    bool m_closed = false;
};
