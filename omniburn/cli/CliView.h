#pragma once
// The command-line tool's view of the programming host: message boxes go
// to standard error as "message: " lines and, when standard error is a
// terminal, the running operation shows there with its elapsed time (its
// own clock, redrawn every quarter second) and progress bar, and its
// result as a PASS or FAIL line. The status line is the command's to print,
// from the outcome it gets back. It shows no pages and has no file editor.
//
// With --json nothing but the final JSON object goes to standard output:
// the view keeps the texts (messages, the tool's notes) for that object.

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "omniburn/core/ProgrammingView.h"

struct CliViewMode {
    bool json = false;           // standard output carries only the JSON object
    bool progressLines = false;  // progress as "omniburn-cli-progress: N" lines on standard error, for a gang
};

// The line a gang member writes for its progress, before the percentage.
inline constexpr const char* KV_PROGRESS_LINE_PREFIX = "omniburn-cli-progress: ";

class CliView : public IProgrammingView {
public:
    explicit CliView(CliViewMode mode = {});
    ~CliView() override { StopClock(); }

    // Prints a line on standard output (the bar is cleared first); nothing with --json.
    void PrintLine(const std::string& line);
    // A note of the tool's own on standard error, "omniburn-cli: ..." .
    void Note(const std::string& text);
    void ClearProgress();
    bool Json() const { return m_mode.json; }

    // What went to standard error, for the JSON object: message texts (lines
    // joined by "\n") and notes.
    std::vector<std::string> Messages() const;
    std::vector<std::string> Notes() const;

    // The command prints the status line itself, from its outcome.
    void ShowStatus(const std::wstring&, uint32_t) override {}
    void ShowMessage(const std::wstring& text, MessageIcon icon) override;
    void ShowFailure(const std::wstring& operation, const std::wstring& failure,
                     const std::wstring& explanation) override;
    void SetProgress(int percent) override;
    void ShowJob(const JobState& job) override;
    void ApplyControls(const ControlState&) override {}
    void ShowProducts(const std::vector<std::wstring>&) override {}
    void ShowSelectedProduct(int) override {}
    void ShowChipId(const std::wstring&) override {}
    void ShowProgramFilePath(const std::wstring&) override {}
    bool ShowsPages() const override { return false; }
    void RebuildTabs(QWidget* const*, int) override {}
    void ShowReadAll(const std::vector<ReadAllSection>& sections) override;
    int RunFileEditor(const FileEditorRequest&) override;
    void OperationEnded(const OperationOutcome& outcome) override;

private:
    void ClearProgressLocked();
    void DrawProgressLocked();
    void NoteLocked(const std::string& text);
    // The running operation's clock on a terminal: its line redrawn with the
    // time so far until the operation ends.
    void StartClock();
    void StopClock();

    const CliViewMode m_mode;
    mutable std::mutex m_mutex;
    bool m_terminal = false;
    bool m_progressShown = false;
    int m_percent = KV_PROGRESS_UNKNOWN;
    JobState m_job;
    int64_t m_jobStart = 0;  // KVSteadyMs when the running operation began
    std::thread m_clock;
    std::condition_variable m_clockWake;
    bool m_clockStop = false;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_notes;
};
