#pragma once
// The command-line tool's view of the programming host: message boxes go
// to standard error as "message: " lines, and the running operation shows
// there as --progress says: a bar with its elapsed time (its own clock,
// redrawn every quarter second) redrawn in place, or one line per tenth of
// the way for a log, then its result as a PASS or FAIL line. The status
// line is the command's to print, from the outcome it gets back. It shows
// no pages and has no file editor.
//
// With --json nothing but the final JSON object goes to standard output:
// the view keeps the texts (messages, the tool's notes) for that object.
// With --log every line either stream gets (and each tenth of the way) is
// also appended to the log file, after its UTC time; -q keeps the message
// lines and the progress off the terminal, -v adds notes of what was used.

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "omniburn/core/ProgrammingView.h"

// --progress: a bar when standard error is a terminal (auto), a bar, a
// line per tenth of the way, or nothing.
enum class ProgressMode { Auto, Bar, Lines, None };

struct CliViewMode {
    bool json = false;        // standard output carries only the JSON object
    bool gangMember = false;  // a gang's member: progress and record as lines for the gang, which shows them
    int gangBoard = -1;       // the member's board, for its log lines
    ProgressMode progress = ProgressMode::Auto;
    bool quiet = false;       // -q
    bool verbose = false;     // -v
    std::string logFile;      // --log; empty: none
};

// The lines a gang member writes for its progress (the percentage) and for
// its record (the uid, once its running row is written).
inline constexpr const char* KV_PROGRESS_LINE_PREFIX = "omniburn-cli-progress: ";
inline constexpr const char* KV_RECORD_LINE_PREFIX = "omniburn-cli-record: ";

class CliView : public IProgrammingView {
public:
    explicit CliView(CliViewMode mode = {});
    ~CliView() override;

    // Prints a line on standard output (the bar is cleared first); nothing with --json.
    void PrintLine(const std::string& line);
    // A note of the tool's own on standard error, "omniburn-cli: ..." .
    void Note(const std::string& text);
    // A note of what was used, with -v only.
    void Detail(const std::string& text);
    // A line for the log file alone (a gang's line for a member that could not say it).
    void Log(const std::string& line);
    const CliViewMode& Mode() const { return m_mode; }
    void ClearProgress();
    bool Json() const { return m_mode.json; }
    bool Verbose() const { return m_mode.verbose; }
    // False (after saying why on standard error) when the log file cannot be opened.
    bool LogOpen() const { return m_logFd >= 0 || m_mode.logFile.empty(); }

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
    void OperationBegun(const OperationOutcome& outcome) override;

private:
    void ClearProgressLocked();
    void DrawProgressLocked();
    void NoteLocked(const std::string& text);
    // A line for the log, after its time.
    void LogLocked(const std::string& line);
    // The tenth of the way a percentage has reached, as a line for a log.
    void ProgressLineLocked(int percent);
    // The running operation's clock on a terminal: its line redrawn with the
    // time so far until the operation ends.
    void StartClock();
    void StopClock();

    const CliViewMode m_mode;
    mutable std::mutex m_mutex;
    bool m_terminal = false;
    bool m_bar = false;    // the bar drawn in place on standard error
    bool m_lines = false;  // a line per tenth of the way on standard error
    int m_logFd = -1;
    int m_tenths = -1;     // the last tenth of the way said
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
