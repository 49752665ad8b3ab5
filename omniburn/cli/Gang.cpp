/*
 * Runs one command on several boards by starting the same program once per board and reading all
 * their pipes in a single poll loop. Standard error brings progress and record lines, which are
 * consumed here, and ordinary lines, which are passed on with a board prefix. Standard output is
 * passed on likewise, or with --json held back and parsed at the end. The loop fills the Member
 * entries; a second pass then judges them, settles the records of lost members and merges
 * everything into one CommandOutput. A record is settled before its member's JSON is built,
 * because the record fields come from it.
 */
#include "omniburn/cli/Gang.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "omniburn/cli/CliView.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/records/RecordKeeper.h"
#include "omniburn/records/RecordTime.h"
#include "omniburn/records/StationIdentity.h"
#include "shared/KVResult.h"

// Handed to posix_spawn, so that members run with the gang's own environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long a member's output may stay open after the member ended (a
// process it started may hold it): then it is let go.
constexpr auto kOutputAfterExit = std::chrono::seconds(2);

// One board's process and what was learned from its pipes. It has no destructor: the descriptors
// are closed by the read loop at end of file or by CloseOutput, and -1 marks one that is closed or
// was not opened.
struct Member {
    int board = 0;
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::string outPending;  // an unfinished line, or (with --json) everything
    std::string errPending;
    int percent = -1;
    int tenths = -1;         // the last tenth of the way said in lines
    // The raw waitpid status, to be read with the WIF macros once the member is reaped.
    int status = 0;
    bool exited = false;     // reaped
    bool timedOut = false;   // stopped by the gang
    // The steady clock measures the time limit, so setting the system time cannot stretch or
    // shorten it; startedMs holds the wall-clock time for the record.
    Clock::time_point started;
    Clock::time_point exitedAt;
    int64_t startedMs = 0;
    int exitClass = CLI_EXIT_OPERATION;
    std::string recordUid;   // the running record it named
};

// The path is needed because posix_spawn does not search PATH. readlink adds no terminating zero,
// so the string is built from the returned length; it is empty when the link cannot be read.
std::string Executable() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The console of the gang: the members' lines, prefixed, and their progress
// as --progress says: one line of every member's below them on a terminal,
// or a line per member and tenth of the way.
class GangConsole {
public:
    // With Auto the bar shows only when standard error is a terminal; elsewhere Auto prints no
    // progress at all. Quiet turns off both forms.
    explicit GangConsole(const CliView& view) {
        const CliViewMode& mode = view.Mode();
        const bool terminal = isatty(STDERR_FILENO) == 1;
        m_bar = !mode.quiet && (mode.progress == ProgressMode::Bar || (mode.progress == ProgressMode::Auto && terminal));
        m_lines = !mode.quiet && mode.progress == ProgressMode::Lines;
    }

    // The bar is wiped first, or the line would be written on top of it. The line goes out in one
    // write and is flushed at once, which keeps lines on the two streams in the order they were
    // read.
    void Line(FILE* stream, int board, const std::string& line) {
        ClearBar();
        const std::string text = "board " + std::to_string(board) + ": " + line + "\n";
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
    void Progress(Member& m) {
        if (!m_lines) return;
        // 47% gives tenth 4 and prints "40%"; 49% is still tenth 4 and prints nothing. As m.tenths
        // starts at -1, a first report of 0% is printed too.
        const int tenths = std::clamp(m.percent, 0, 100) / 10;
        if (tenths <= m.tenths) return;
        m.tenths = tenths;
        Line(stderr, m.board, std::to_string(tenths * 10) + "%");
    }
    void Bar(const std::vector<Member>& members) {
        if (!m_bar) return;
        // The carriage return redraws the bar in place, and the erase code at the end removes what
        // a longer earlier bar left behind. A member that has not reported yet has -1, shown as
        // 0%.
        std::string line = "\r";
        for (const Member& m : members) {
            char part[48];
            std::snprintf(part, sizeof part, "%sboard %d %3d%%", line.size() > 1 ? "  " : "", m.board,
                          std::clamp(m.percent, 0, 100));
            line += part;
        }
        line += "\033[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        m_barShown = true;
    }
    void ClearBar() {
        if (!m_barShown) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_barShown = false;
    }

private:
    bool m_bar = false;
    bool m_lines = false;
    bool m_barShown = false;
};

// Starts one member with its input from /dev/null and its two outputs on new pipes. On failure it
// closes what it opened, leaves pid at -1 and puts the reason in `error`.
bool Spawn(const std::vector<std::string>& arguments, Member& member, std::string& error) {
    int out[2], err[2];
    // Close-on-exec keeps members started later from inheriting these pipes; a stray copy of a
    // write end would delay end of file. The copies made by dup2 as descriptors 1 and 2 lack the
    // flag and so reach the member.
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return false;
    }
    // argv points into this copy, which must stay unchanged until posix_spawn returns.
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const int spawned = posix_spawn(&member.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The gang must drop its own write ends, or its reads would not see end of file when the
    // member ends.
    close(out[1]);
    close(err[1]);
    // posix_spawn returns the error code itself, so errno is not consulted here.
    if (spawned != 0) {
        error = std::strerror(spawned);
        close(out[0]);
        close(err[0]);
        member.pid = -1;
        return false;
    }
    member.out = out[0];
    member.err = err[0];
    return true;
}

// Hands every complete line of `pending` to `line`, keeping the rest.
template <typename F>
void Lines(std::string& pending, F&& line) {
    // From "a\nb\nc" it hands over "a" and "b" and leaves "c" for the next read to complete. The
    // handed lines are erased once, after the loop.
    size_t begin = 0;
    for (size_t end; (end = pending.find('\n', begin)) != std::string::npos; begin = end + 1)
        line(pending.substr(begin, end - begin));
    pending.erase(0, begin);
}

void CloseOutput(Member& m) {
    // Setting -1 takes the descriptor out of the next poll list and makes a second call harmless.
    for (int* fd : {&m.out, &m.err})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

// What became of a member that did not end by itself: its record, the one
// it began (now interrupted, with why) or one the gang writes for it.
struct LostMember {
    std::string status;  // "Program failed (killed by signal 9)"
    std::string why;     // the message the record keeps
    // Stays at this value unless the gang stopped the member, which sets KV_BB_TIMEOUT.
    int result = KV_MP_UNKNOWN_ERROR;
    int64_t recordId = 0;
    std::string recordUid;
    std::string recordError;
    bool deferred = false;
};

// Settles the record of a member that could not finish its own and fills in the record fields of
// `lost`. A uid named by the member means a row was begun and is only marked; without one a whole
// new record is written.
void RecordLostMember(const GangRequest& request, const Member& member, LostMember& lost) {
    if (!request.operation) return;
    RecordKeeper keeper(request.recordsFile);
    if (!member.recordUid.empty()) {
        // Opening the file marks the dead member's running row interrupted; the gang says why.
        RecordsStore& store = keeper.Store();
        ProductionRecord record;
        bool found = false;
        // Interrupt changes the row by its uid; Find then reads it back, because the member told
        // only the uid and the summary also wants the row's id.
        if (store.Open(request.recordsFile) && store.Interrupt(member.recordUid, lost.status, lost.why) &&
            store.Find(member.recordUid, record, found) && found) {
            lost.recordId = record.id;
            lost.recordUid = record.uid;
            return;
        }
        // Not in the file: it waits in the spool, where the next opener finds it.
        lost.recordUid = member.recordUid;
        lost.recordError = found || !store.IsOpen() ? store.Error() : "the record waits in the spool beside the file";
        lost.deferred = true;
        return;
    }
    // It ended before it wrote its record, before the chip was touched.
    ProductionRecord record;
    // The record is dated from the member's start, and its duration runs from there to this
    // moment.
    record.time = KVUtcTimeText(member.startedMs);
    record.station = KVStationName();
    record.osUser = KVOsUserName();
    record.frontEnd = "cli";
    record.product = request.product;
    record.boardIndex = member.board;
    record.operation = request.operation;
    record.result = lost.result;
    record.resultName = KVResultName(lost.result);
    record.status = lost.status;
    record.messages = {lost.why};
    record.durationMs = KVUtcNowMs() - member.startedMs;
    record.lot = request.tags.lot;
    record.workOrder = request.tags.workOrder;
    record.operatorName = request.tags.operatorName;
    const RecordWrite write = keeper.Write(record);
    // The uid and id are read after the write because nothing here sets them beforehand.
    lost.recordUid = record.uid;
    if (write.fate == RecordFate::Written) {
        lost.recordId = record.id;
    } else {
        lost.recordError = write.reason;
        lost.deferred = write.fate == RecordFate::Deferred;
        std::fprintf(stderr, "omniburn-cli: board %d: %s\n", member.board, write.Text().c_str());
    }
}

// The failure line of a member the gang stopped or a signal ended, with its
// operation's failure format ("Program failed (%s)").
std::string LostStatus(const GangRequest& request, const std::string& why) {
    // "Program failed (%s)" with "timed out after 600 s" becomes "Program failed (timed out after
    // 600 s)". The cut is at the last parenthesis, and a format without one yields the reason
    // alone.
    std::string status = request.failureStatus;
    const size_t open = status.rfind('(');
    if (open == std::string::npos) return why;
    return status.substr(0, open + 1) + why + ")";
}

// Which board's ending the gang's is: the highest class of the boards that
// failed, and the records class only when none did (a record that waits
// must not hide a chip that failed).
int Rank(int exitClass) {
    // Classes 6 and 1 rank 0 and 1, so the failed chip wins although its number is lower. Success
    // ranks below both, which lets a records problem still replace it.
    if (exitClass == CLI_EXIT_SUCCESS) return -1;
    return exitClass == CLI_EXIT_RECORDS ? 0 : exitClass;
}

}  // namespace

// Arguments after "--" are copied as they are, since they are no longer options. For board 3,
// {"omniburn-cli", "--board", "1", "--board=2"} becomes {"omniburn-cli", "--gang-member",
// "--board", "3", "--board=3"}. A final "--board" without a value is also copied unchanged, which
// leaves the complaint to the member.
std::vector<std::string> KVGangMemberArguments(const std::vector<std::string>& arguments, int board) {
    std::vector<std::string> member;
    const std::string index = std::to_string(board);
    bool options = true;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (options && a == "--") options = false;
        if (options && a == "--board" && i + 1 < arguments.size()) {
            member.push_back(a);
            member.push_back(index);
            ++i;
        } else if (options && a.rfind("--board=", 0) == 0) {
            member.push_back("--board=" + index);
        } else {
            member.push_back(a);
        }
        if (i == 0) member.push_back("--gang-member");
    }
    return member;
}

// Starts all members, follows them until they are done, then sums up in the order of
// request.boards. request.arguments must hold at least the program name, because its first entry
// is overwritten with the executable's path.
CommandOutput RunGang(const GangRequest& request, CliView& view) {
    const auto started = Clock::now();
    // Output that nobody reads any more (a closed pipe) must not end a board
    // in the middle of a burn: the gang and its members, which inherit this,
    // lose the lines instead.
    std::signal(SIGPIPE, SIG_IGN);
    GangConsole console(view);
    const std::string program = Executable();
    std::vector<Member> members;
    for (int board : request.boards) {
        Member member;
        member.board = board;
        member.startedMs = KVUtcNowMs();
        member.started = Clock::now();
        std::vector<std::string> arguments = KVGangMemberArguments(request.arguments, board);
        arguments[0] = program;
        std::string error;
        if (!Spawn(arguments, member, error))
            view.Note("board " + std::to_string(board) + ": cannot start " + program + ": " + error);
        // A member that did not start is kept with pid -1, so the summary still counts its board
        // as failed.
        members.push_back(std::move(member));
    }

    // Every member's output as it comes, until all have ended and closed
    // theirs; a member past the limit is stopped.
    for (;;) {
        const auto now = Clock::now();
        bool running = false;
        // A process ending does not wake poll while something else holds its pipes open, so the
        // loop looks again at least about every 200 ms.
        auto wake = now + std::chrono::milliseconds(200);
        for (Member& m : members) {
            if (m.pid < 0) continue;
            if (!m.exited) {
                // WNOHANG keeps one running member from holding up the others. Once reaped, a
                // member is not waited for again.
                const pid_t done = waitpid(m.pid, &m.status, WNOHANG);
                if (done == m.pid) {
                    m.exited = true;
                    m.exitedAt = now;
                }
            }
            if (!m.exited) {
                running = true;
                // The signal is sent once, and only before the member is reaped, while its pid
                // cannot belong to another process. The member still counts as running until a
                // later waitpid collects it.
                if (!m.timedOut && now - m.started >= request.timeout) {
                    m.timedOut = true;
                    kill(m.pid, SIGKILL);
                }
                wake = std::min(wake, m.started + request.timeout);
            } else if (now - m.exitedAt > kOutputAfterExit) {
                CloseOutput(m);
            }
        }
        // Rebuilt each round because pipes close along the way; owners[k] tells whose pipe fds[k]
        // is and which of the two.
        std::vector<pollfd> fds;
        std::vector<std::pair<size_t, bool>> owners;  // member, standard error
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i].out >= 0) {
                fds.push_back({members[i].out, POLLIN, 0});
                owners.push_back({i, false});
            }
            if (members[i].err >= 0) {
                fds.push_back({members[i].err, POLLIN, 0});
                owners.push_back({i, true});
            }
        }
        // Both conditions matter: a member may close its outputs before it ends, and output may
        // still be unread after it has ended.
        if (fds.empty() && !running) break;
        // A deadline already past would give a negative wait, which poll takes as forever; the
        // least wait is therefore 1 ms.
        const int waitMs = static_cast<int>(std::max<int64_t>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count()));
        if (fds.empty()) {
            // Ended outputs, a member not yet reaped: wait for it.
            usleep(static_cast<useconds_t>(std::min(waitMs, 50)) * 1000);
            continue;
        }
        if (poll(fds.data(), fds.size(), waitMs) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bool progressed = false;
        for (size_t k = 0; k < fds.size(); ++k) {
            // A hang-up is reported here even without data; the read below then returns 0 and
            // closes the pipe.
            if (!fds[k].revents) continue;
            Member& m = members[owners[k].first];
            const bool isErr = owners[k].second;
            char buffer[65536];
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            std::string& pending = isErr ? m.errPending : m.outPending;
            if (n > 0) pending.append(buffer, static_cast<size_t>(n));
            const bool closed = n <= 0;
            if (closed) {
                close(fds[k].fd);
                (isErr ? m.err : m.out) = -1;
                // A last line without a line end gets one, so that Lines hands it over. JSON text
                // is left as it came, as it is parsed whole.
                if (!pending.empty() && pending.back() != '\n' && (isErr || !view.Json())) pending += '\n';
            }
            if (isErr) {
                Lines(pending, [&](const std::string& line) {
                    if (line.rfind(KV_PROGRESS_LINE_PREFIX, 0) == 0) {
                        m.percent = std::atoi(line.c_str() + std::strlen(KV_PROGRESS_LINE_PREFIX));
                        console.Progress(m);
                        progressed = true;
                    } else if (line.rfind(KV_RECORD_LINE_PREFIX, 0) == 0) {
                        // Kept for RecordLostMember, which needs it if this member dies before
                        // finishing the record.
                        m.recordUid = line.substr(std::strlen(KV_RECORD_LINE_PREFIX));
                    } else {
                        console.Line(stderr, m.board, line);
                    }
                });
            } else if (!view.Json()) {
                Lines(pending, [&](const std::string& line) { console.Line(stdout, m.board, line); });
            }
        }
        // The bar is drawn once per round, after all pipes are read, however many members
        // reported.
        if (progressed) console.Bar(members);
    }
    console.ClearBar();

    CommandOutput output;
    int passed = 0, failed = 0, notRecorded = 0, worst = CLI_EXIT_SUCCESS;
    KVJson boards = KVJson::array();
    for (Member& m : members) {
        std::optional<LostMember> lost;
        if (m.pid < 0) {
            lost.emplace();
            lost->why = "omniburn-cli for board " + std::to_string(m.board) + " could not be started";
            lost->status = LostStatus(request, "could not be started");
        } else if (!m.timedOut && WIFEXITED(m.status)) {
            const int code = WEXITSTATUS(m.status);
            // An exit code outside the known classes, such as 127, counts as a failed operation.
            m.exitClass = code <= CLI_EXIT_RECORDS ? code : CLI_EXIT_OPERATION;
        } else {
            lost.emplace();
            const int signal = WIFSIGNALED(m.status) ? WTERMSIG(m.status) : 0;
            const long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(request.timeout).count());
            if (m.timedOut) {
                lost->result = KV_BB_TIMEOUT;
                lost->status = LostStatus(request, "timed out after " + std::to_string(seconds) + " s");
                lost->why = "omniburn-cli for board " + std::to_string(m.board) + " ran past the gang's " +
                            std::to_string(seconds) + " s and was stopped";
            } else {
                lost->status = LostStatus(request, "killed by signal " + std::to_string(signal));
                lost->why = "omniburn-cli for board " + std::to_string(m.board) + " ended by signal " +
                            std::to_string(signal) + " (" + strsignal(signal) + ")";
            }
        }
        KVJson member = KVJson::object();
        member["board"] = m.board;
        if (lost) {
            // A lost member has no usable exit code, so its class is derived from the result
            // chosen above.
            m.exitClass = KVExitClassOf(lost->result);
            RecordLostMember(request, m, *lost);
            console.Line(stderr, m.board, lost->why);
            if (!view.Json()) console.Line(stdout, m.board, lost->status);
            view.Log("board " + std::to_string(m.board) + ": " + lost->status);
            // The object the member could not write, complete.
            member["command"] = request.command;
            member["status"] = lost->status;
            member["result"] = lost->result;
            member["result_name"] = KVResultName(lost->result);
            member["exit_class"] = m.exitClass;
            member["exit_class_name"] = KVExitClassName(m.exitClass);
            member["messages"] = KVJson::array();
            member["notes"] = KVJson::array({lost->why});
            member["duration_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m.started).count();
            // An id of 0 means that no row is known, and is given as null.
            member["record_id"] = lost->recordId ? KVJson(lost->recordId) : KVJson();
            member["record_uid"] = lost->recordUid.empty() ? KVJson() : KVJson(lost->recordUid);
            member["record_error"] = lost->recordError.empty() ? KVJson() : KVJson(lost->recordError);
            member["record_deferred"] = lost->deferred;
        } else {
            // With exceptions turned off, broken or empty text gives a value that is not an
            // object, and the entry then holds only the board and its exit class.
            const KVJson own = KVJson::parse(m.outPending, nullptr, false);
            if (view.Json() && own.is_object()) {
                for (const auto& [key, value] : own.items()) member[key] = value;
            } else {
                member["exit_class"] = m.exitClass;
                member["exit_class_name"] = KVExitClassName(m.exitClass);
            }
        }
        // A board that ends in the records class counts as passed and as not recorded. Classes 0,
        // 6 and 1 give "2 passed, 1 failed, 1 not recorded" and exit class 1.
        if (m.exitClass == CLI_EXIT_SUCCESS || m.exitClass == CLI_EXIT_RECORDS)
            ++passed;
        else
            ++failed;
        notRecorded += m.exitClass == CLI_EXIT_RECORDS;
        // The comparison is strict, so among boards of equal rank the first one's result is kept.
        if (Rank(m.exitClass) > Rank(worst)) {
            worst = m.exitClass;
            // A board whose chip passed and whose record waits keeps its 0, as alone.
            output.result = member.contains("result") && member["result"].is_number_integer()
                                ? member["result"].get<int>()
                                : KV_MP_UNKNOWN_ERROR;
        }
        boards.push_back(std::move(member));
    }
    output.exitClass = worst;
    // Lets the JSON keep result 0 when only records went wrong, as a gang's output carries no
    // outcome to tell it.
    output.operationsPassed = failed == 0;
    output.status = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
    if (notRecorded) output.status += ", " + std::to_string(notRecorded) + " not recorded";
    output.yield["boards"] = boards;
    output.yield["passed"] = passed;
    output.yield["failed"] = failed;
    output.yield["not_recorded"] = notRecorded;
    output.yield["gang_duration_ms"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    view.PrintLine(output.status);
    return output;
}
