#pragma once
// The command-line tool's view of the programming host: the status line is
// kept for standard output, message boxes go to standard error as
// "message: " lines, the file choosers answer with the paths given on the
// command line, and, when standard error is a terminal, the running
// operation shows there with its elapsed time and progress bar, and its
// result as a PASS or FAIL line. It shows no pages and has no file editor.
//
// With --json nothing but the final JSON object goes to standard output:
// the view keeps the texts (messages, the tool's notes) for that object.

#include <cstdio>
#include <mutex>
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

    // The paths the open and save choosers answer with; empty: cancelled.
    void AnswerOpen(const std::string& path) { m_openPath = path; }
    void AnswerSave(const std::string& path) { m_savePath = path; }

    // The newest status line, and whether there was one at all.
    bool HasStatus() const { return m_hasStatus; }
    const std::string& Status() const { return m_status; }
    // Prints a line on standard output (the bar is cleared first); nothing with --json.
    void PrintLine(const std::string& line);
    // A note of the tool's own on standard error, "omniburn-cli: ..." .
    void Note(const std::string& text);
    void ClearProgress();
    // Redraws the running operation's line with its time so far.
    void Tick(const JobState& job);
    bool Json() const { return m_mode.json; }

    // What went to standard error, for the JSON object: message texts (lines
    // joined by "\n") and notes.
    std::vector<std::string> Messages() const;
    std::vector<std::string> Notes() const;

    void ShowStatus(const std::wstring& text, uint32_t colour) override;
    void ShowMessage(const std::wstring& text, MessageIcon icon) override;
    void ShowFailure(const std::wstring& operation, const std::wstring& failure,
                     const std::wstring& explanation) override;
    bool ChooseFileToOpen(const std::vector<FileFilter>& filters, std::wstring& path) override;
    bool ChooseFileToSave(const std::vector<FileFilter>& filters, const std::wstring& defaultExtension,
                          std::wstring& path) override;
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

    const CliViewMode m_mode;
    mutable std::mutex m_mutex;
    bool m_terminal = false;
    bool m_progressShown = false;
    int m_percent = KV_PROGRESS_UNKNOWN;
    JobState m_job;
    bool m_hasStatus = false;
    std::string m_status;
    std::string m_openPath;
    std::string m_savePath;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_notes;
};
