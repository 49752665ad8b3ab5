/*
 * Turns the programming host's callbacks into terminal lines, log entries and texts kept for
 * later. A running job passed to ShowJob resets the progress state and, where a bar is drawn,
 * starts a clock thread; SetProgress updates the percentage, and ShowJob with another phase puts
 * the result in place of the bar. Text output clears the bar first, and the next tick or report
 * draws it again below. One mutex guards what the clock thread shares; methods ending in Locked
 * expect it held and must not take it again, as it is not recursive.
 */
#include "omniburn/cli/CliView.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "omniburn/records/RecordTime.h"
#include "shared/common/TextConvert.h"
#include "shared/common/VisibleText.h"

namespace {

// Text as a terminal gets it: every control byte but the separators `kept`
// as \xNN, so that no name, device text or message from outside can fake a
// line or steer the terminal.
std::string ForTerminal(const std::string& text, std::string_view kept) {
    // Cuts the text at the kept separators and escapes the pieces between them: with "\t" kept,
    // "a\tb" passes "a" and "b" through KVVisibleText and the tab goes out as it is.
    std::string shown, piece;
    for (const char c : text) {
        if (kept.find(c) == std::string_view::npos) {
            piece += c;
            continue;
        }
        shown += KVVisibleText(piece) + c;
        piece.clear();
    }
    return shown + KVVisibleText(piece);
}

}  // namespace

CliView::CliView(CliViewMode mode) : m_mode(mode), m_terminal(isatty(STDERR_FILENO) == 1) {
    // A gang's member leaves the showing of its progress to the gang.
    const bool shown = !m_mode.gangMember && !m_mode.quiet;
    // Auto needs a terminal, while an explicit Bar is drawn even into a pipe. Both flags stay
    // false for a gang member or with -q, so later code need not ask again.
    m_bar = shown && (m_mode.progress == ProgressMode::Bar || (m_mode.progress == ProgressMode::Auto && m_terminal));
    m_lines = shown && m_mode.progress == ProgressMode::Lines;
    if (!m_mode.logFile.empty()) {
        // O_APPEND puts each write at the file's current end, which processes sharing the log rely
        // on. On failure m_logFd stays -1: logging does nothing and LogOpen reports it.
        m_logFd = open(m_mode.logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
        if (m_logFd < 0)
            std::fprintf(stderr, "omniburn-cli: --log %s: %s\n", KVVisibleText(m_mode.logFile).c_str(), std::strerror(errno));
    }
}

CliView::~CliView() {
    // The clock thread uses this object's members, and destroying a joinable std::thread would
    // terminate the program, so it is joined first.
    StopClock();
    if (m_logFd >= 0) close(m_logFd);
}

void CliView::LogLocked(const std::string& line) {
    if (m_logFd < 0) return;
    // One write a line, so that the members of a gang sharing the file never mix theirs.
    std::string entry = KVUtcTimeText(KVUtcNowMs()) + " ";
    if (m_mode.gangBoard >= 0) entry += "board " + std::to_string(m_mode.gangBoard) + ": ";
    entry += ForTerminal(line, "\t") + "\n";
    (void)!write(m_logFd, entry.data(), entry.size());
}

void CliView::ProgressLineLocked(int percent) {
    const int tenths = std::clamp(percent, 0, 100) / 10;
    // Only a higher tenth is said: reports of 12, 15 and 47 give lines for 10% and 40%, with none
    // for the tenths jumped over. Starting from -1 lets 0% be said too.
    if (tenths <= m_tenths) return;
    m_tenths = tenths;
    m_job.elapsed = std::chrono::milliseconds(KVSteadyMs() - m_jobStart);
    // "Program… 0:12  40%"
    char percentText[16];
    std::snprintf(percentText, sizeof percentText, " %3d%%", tenths * 10);
    const std::string line = KVToNarrow(KVRunningText(m_job)) + percentText;
    LogLocked(line);
    if (!m_lines) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// Where no bar is drawn this only resets the flag, which makes SetProgress pass on the next report
// even if its percentage is unchanged.
void CliView::ClearProgressLocked() {
    if (!m_progressShown) return;
    if (m_bar) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    m_progressShown = false;
}

void CliView::DrawProgressLocked() {
    // "Program… 0:12 [################                        ]  40%"; "[ working ]" before any report.
    constexpr int width = 40;
    std::string bar;
    if (m_percent < 0) {
        bar = "[" + std::string((width - 7) / 2, ' ') + "working" + std::string(width - 7 - (width - 7) / 2, ' ') + "]";
    } else {
        // The cap keeps width - filled from going negative, which would ask for a huge string. At
        // 37%, 37 * 40 / 100 fills 14 cells and leaves 26 blank.
        const int shown = std::min(m_percent, 100);
        const int filled = shown * width / 100;
        char percent[16];
        std::snprintf(percent, sizeof percent, " %3d%%", shown);
        bar = "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "]" + percent;
    }
    const std::string line = m_job.phase == JobPhase::Running ? KVToNarrow(KVRunningText(m_job)) + " " + bar : bar;
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    m_progressShown = true;
}

void CliView::ClearProgress() {
    std::lock_guard lock(m_mutex);
    ClearProgressLocked();
}

void CliView::PrintLine(const std::string& line) {
    // Returns before logging as well, so with --json the line does not reach the log file either.
    if (m_mode.json) return;
    std::lock_guard lock(m_mutex);
    ClearProgressLocked();
    const std::string shown = ForTerminal(line, "\t");
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    LogLocked(line);
}

void CliView::NoteLocked(const std::string& text) {
    ClearProgressLocked();
    // Kept unescaped; only the terminal and log copies have their control bytes replaced.
    m_notes.push_back(text);
    // A note of several lines (a usage text) keeps its breaks.
    std::fprintf(stderr, "omniburn-cli: %s\n", ForTerminal(text, "\t\n").c_str());
    std::fflush(stderr);
    LogLocked("omniburn-cli: " + text);
}

void CliView::Log(const std::string& line) {
    std::lock_guard lock(m_mutex);
    LogLocked(line);
}

void CliView::Detail(const std::string& text) {
    if (!m_mode.verbose) return;
    Note(text);
}

void CliView::Note(const std::string& text) {
    std::lock_guard lock(m_mutex);
    NoteLocked(text);
}

std::vector<std::string> CliView::Messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<std::string> CliView::Notes() const {
    std::lock_guard lock(m_mutex);
    return m_notes;
}

void CliView::ShowMessage(const std::wstring& text, MessageIcon) {
    std::lock_guard lock(m_mutex);
    ClearProgressLocked();
    // Every line of the box gets the prefix, so that each can be told from other output.
    std::string narrow = KVToNarrow(text);
    // A break at the very end ends the last line; it starts no new one.
    if (!narrow.empty() && narrow.back() == '\n') narrow.pop_back();
    if (!narrow.empty() && narrow.back() == '\r') narrow.pop_back();
    std::string kept;
    size_t begin = 0;
    // "Erase failed\r\nRetry\r\n" shows two prefixed lines and is kept as "Erase failed\nRetry".
    // An empty text still gives one line, with nothing after the prefix.
    for (;;) {
        size_t end = narrow.find('\n', begin);
        std::string line = narrow.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // -q silences only the terminal; the line still goes to the log and into the kept
        // messages.
        if (!m_mode.quiet) std::fprintf(stderr, "message: %s\n", ForTerminal(line, "\t").c_str());
        LogLocked("message: " + line);
        kept += (begin ? "\n" : "") + line;
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    m_messages.push_back(kept);
    std::fflush(stderr);
}

void CliView::ShowFailure(const std::wstring&, const std::wstring&, const std::wstring& explanation) {
    // The failure's status line follows on standard output.
    ShowMessage(explanation, MessageIcon::Error);
}

void CliView::SetProgress(int percent) {
    std::lock_guard lock(m_mutex);
    // Comes before the early return so that the log gets its tenths even when no bar is shown. A
    // negative percentage means unknown and has no tenth.
    if (percent >= 0) ProgressLineLocked(percent);
    if (!m_bar && !m_mode.gangMember) return;
    // Skips repeats only while the last report still stands; after a clear, the same percentage is
    // shown again.
    if (m_progressShown && percent == m_percent) return;
    m_percent = percent;
    if (m_mode.gangMember) {
        // A gang member: its parent draws the bars.
        std::fprintf(stderr, "%s%d\n", KV_PROGRESS_LINE_PREFIX, percent);
        std::fflush(stderr);
        m_progressShown = true;
        return;
    }
    DrawProgressLocked();
}

// The previous clock must have been joined: assigning to a joinable std::thread terminates the
// program. ShowJob ensures this by calling StopClock first.
void CliView::StartClock() {
    {
        std::lock_guard lock(m_mutex);
        m_clockStop = false;
    }
    m_clock = std::thread([this] {
        std::unique_lock lock(m_mutex);
        // The wait releases the mutex between ticks so other methods can print. Testing
        // m_clockStop in the predicate also catches a stop requested before the wait began.
        while (!m_clockWake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_clockStop; })) {
            // Computed from the start time rather than by adding 250 ms, so late ticks do not add
            // up to an error.
            m_job.elapsed = std::chrono::milliseconds(KVSteadyMs() - m_jobStart);
            DrawProgressLocked();
        }
    });
}

// Call without holding the mutex: the thread needs it to wake and see the flag, so joining under
// the lock would deadlock. Does nothing when no clock runs.
void CliView::StopClock() {
    if (!m_clock.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_clockStop = true;
    }
    m_clockWake.notify_all();
    m_clock.join();
}

void CliView::ShowJob(const JobState& job) {
    StopClock();
    {
        std::lock_guard lock(m_mutex);
        m_job = job;
        if (job.phase != JobPhase::Running) {
            // The result replaces the bar; the status line still follows on standard output.
            ClearProgressLocked();
            const std::string line = KVToNarrow(KVJobLine(job));
            if (m_bar || m_lines) {
                // Colour only where the bar is drawn, on a terminal.
                const char* colour = !m_bar || !m_terminal                    ? ""
                                     : job.phase == JobPhase::Passed ? "\033[32m"
                                     : job.phase == JobPhase::Failed ? "\033[31m"
                                                                     : "";
                std::fprintf(stderr, "%s%s%s\n", colour, line.c_str(), *colour ? "\033[0m" : "");
                std::fflush(stderr);
            }
            if (job.phase != JobPhase::Cancelled) LogLocked(line);
            return;
        }
        // Backdated by the time already elapsed: a job handed over 3000 ms into its run goes on
        // counting from three seconds.
        m_jobStart = KVSteadyMs() - job.elapsed.count();
        m_percent = KV_PROGRESS_UNKNOWN;
        // Forgets the previous job's tenths; otherwise a job following one that reached 100% would
        // get no progress lines.
        m_tenths = -1;
        if (m_lines) {
            std::fprintf(stderr, "%s\n", KVToNarrow(KVRunningText(job)).c_str());
            std::fflush(stderr);
        }
        LogLocked(KVToNarrow(KVRunningText(job)));
        if (!m_bar) return;
        DrawProgressLocked();
    }
    // Started after the block has released the mutex, because StartClock takes it itself.
    StartClock();
}

void CliView::ShowReadAll(const std::vector<ReadAllSection>& sections) {
    if (m_mode.json) return;  // the regions go into the JSON object
    std::lock_guard lock(m_mutex);
    ClearProgressLocked();
    const std::string text = ReadAllPlainText(sections);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int CliView::RunFileEditor(const FileEditorRequest&) { return KV_BB_NOT_IMPLEMENTED; }

void CliView::OperationEnded(const OperationOutcome& outcome) {
    std::lock_guard lock(m_mutex);
    // Trouble with the record is noted whatever the mode, even with -q; a successful record is
    // noted only with -v. NoteLocked is used because the mutex is already held.
    if (!outcome.recordError.empty())
        NoteLocked(outcome.operation + " " + outcome.RecordTrouble());
    else if (m_mode.verbose && outcome.recorded)
        NoteLocked(outcome.operation + " recorded: record " + std::to_string(outcome.recordId) + ", uid " +
                   outcome.recordUid);
}

void CliView::OperationBegun(const OperationOutcome& outcome) {
    // Without a uid there is no record to name, so no line is written.
    if (!m_mode.gangMember || outcome.recordUid.empty()) return;
    // The gang learns which record is this member's, should the member not live to finish it.
    std::lock_guard lock(m_mutex);
    std::fprintf(stderr, "%s%s\n", KV_RECORD_LINE_PREFIX, outcome.recordUid.c_str());
    std::fflush(stderr);
}
