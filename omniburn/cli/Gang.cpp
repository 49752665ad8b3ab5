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
#include "omniburn/records/RecordTime.h"
#include "omniburn/records/RecordsStore.h"
#include "omniburn/records/StationIdentity.h"
#include "shared/KVResult.h"

extern char** environ;

namespace {

struct Member {
    int board = 0;
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::string outPending;  // an unfinished line, or (with --json) everything
    std::string errPending;
    int percent = -1;
    int status = 0;
    int exitClass = CLI_EXIT_OPERATION;
    int64_t startedMs = 0;
};

std::string Executable() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The console of the gang: the members' lines, prefixed, and on a terminal
// one line of every member's progress below them.
class GangConsole {
public:
    GangConsole() : m_terminal(isatty(STDERR_FILENO) == 1) {}
    bool Terminal() const { return m_terminal; }

    void Line(FILE* stream, int board, const std::string& line) {
        ClearBar();
        const std::string text = "board " + std::to_string(board) + ": " + line + "\n";
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
    void Bar(const std::vector<Member>& members) {
        if (!m_terminal) return;
        std::string line = "\r";
        for (const Member& m : members) {
            char part[48];
            std::snprintf(part, sizeof part, "%sboard %d %3d%%", line.size() > 1 ? "  " : "", m.board,
                          std::max(m.percent, 0));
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
    bool m_terminal;
    bool m_barShown = false;
};

bool Spawn(const std::vector<std::string>& arguments, Member& member, std::string& error) {
    int out[2], err[2];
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
    close(out[1]);
    close(err[1]);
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
    size_t begin = 0;
    for (size_t end; (end = pending.find('\n', begin)) != std::string::npos; begin = end + 1)
        line(pending.substr(begin, end - begin));
    pending.erase(0, begin);
}

// The record of a member that ended before it could write its own.
void RecordLostMember(const GangRequest& request, const Member& member, const std::string& why) {
    if (!request.operation) return;
    ProductionRecord record;
    record.time = KVUtcTimeText(member.startedMs);
    record.station = KVStationName();
    record.osUser = KVOsUserName();
    record.frontEnd = "cli";
    record.product = request.product;
    record.boardIndex = member.board;
    record.operation = request.operation;
    record.result = KV_MP_UNKNOWN_ERROR;
    record.resultName = KVResultName(KV_MP_UNKNOWN_ERROR);
    record.status = request.failureStatus;
    record.messages = {why};
    record.durationMs = KVUtcNowMs() - member.startedMs;
    RecordsStore store;
    // A member that stored its running row before it died: that row says so.
    int marked = 0;
    if (store.Open(request.recordsFile) &&
        store.InterruptProcess(member.pid, record.time, request.failureStatus, why, marked) && marked > 0)
        return;
    if (!store.IsOpen() || !store.Insert(record))
        std::fprintf(stderr, "omniburn-cli: board %d: NOT RECORDED: %s\n", member.board, store.Error().c_str());
}

}  // namespace

std::vector<std::string> KVGangMemberArguments(const std::vector<std::string>& arguments, int board,
                                               bool progressLines) {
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
        if (i == 0 && progressLines) member.push_back("--progress-lines");
    }
    return member;
}

CommandOutput RunGang(const GangRequest& request, CliView& view) {
    const auto started = std::chrono::steady_clock::now();
    // Output that nobody reads any more (a closed pipe) must not end a board
    // in the middle of a burn: the gang and its members, which inherit this,
    // lose the lines instead.
    std::signal(SIGPIPE, SIG_IGN);
    GangConsole console;
    const std::string program = Executable();
    std::vector<Member> members;
    for (int board : request.boards) {
        Member member;
        member.board = board;
        member.startedMs = KVUtcNowMs();
        std::vector<std::string> arguments = KVGangMemberArguments(request.arguments, board, console.Terminal());
        arguments[0] = program;
        std::string error;
        if (!Spawn(arguments, member, error))
            view.Note("board " + std::to_string(board) + ": cannot start " + program + ": " + error);
        members.push_back(std::move(member));
    }

    // Every member's output as it comes, until all have closed theirs.
    for (;;) {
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
        if (fds.empty()) break;
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bool progressed = false;
        for (size_t k = 0; k < fds.size(); ++k) {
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
                if (!pending.empty() && pending.back() != '\n' && (isErr || !view.Json())) pending += '\n';
            }
            if (isErr) {
                Lines(pending, [&](const std::string& line) {
                    if (line.rfind(KV_PROGRESS_LINE_PREFIX, 0) == 0) {
                        m.percent = std::atoi(line.c_str() + std::strlen(KV_PROGRESS_LINE_PREFIX));
                        progressed = true;
                    } else {
                        console.Line(stderr, m.board, line);
                    }
                });
            } else if (!view.Json()) {
                Lines(pending, [&](const std::string& line) { console.Line(stdout, m.board, line); });
            }
        }
        if (progressed) console.Bar(members);
    }
    console.ClearBar();

    CommandOutput output;
    int passed = 0, failed = 0, notRecorded = 0, worst = CLI_EXIT_SUCCESS;
    KVJson boards = KVJson::array();
    for (Member& m : members) {
        std::string lost;
        if (m.pid < 0) {
            m.exitClass = CLI_EXIT_OPERATION;
            lost = "omniburn-cli for board " + std::to_string(m.board) + " could not be started";
        } else {
            while (waitpid(m.pid, &m.status, 0) < 0 && errno == EINTR) {
            }
            if (WIFEXITED(m.status)) {
                const int code = WEXITSTATUS(m.status);
                m.exitClass = code <= CLI_EXIT_RECORDS ? code : CLI_EXIT_OPERATION;
            } else {
                const int signal = WIFSIGNALED(m.status) ? WTERMSIG(m.status) : 0;
                m.exitClass = CLI_EXIT_OPERATION;
                lost = "omniburn-cli for board " + std::to_string(m.board) + " ended by signal " +
                       std::to_string(signal) + " (" + strsignal(signal) + ")";
                console.Line(stderr, m.board, lost);
                RecordLostMember(request, m, lost);
            }
        }
        if (m.exitClass == CLI_EXIT_SUCCESS || m.exitClass == CLI_EXIT_RECORDS)
            ++passed;
        else
            ++failed;
        notRecorded += m.exitClass == CLI_EXIT_RECORDS;
        KVJson member = KVJson::object();
        member["board"] = m.board;
        const KVJson own = KVJson::parse(m.outPending, nullptr, false);
        if (view.Json() && own.is_object()) {
            for (const auto& [key, value] : own.items()) member[key] = value;
        } else {
            member["exit_class"] = m.exitClass;
            member["exit_class_name"] = KVExitClassName(m.exitClass);
            if (!lost.empty()) member["status"] = lost;
        }
        if (m.exitClass > worst) {
            worst = m.exitClass;
            output.result = member.contains("result") && member["result"].is_number_integer()
                                ? member["result"].get<int>()
                                : KV_MP_UNKNOWN_ERROR;
        }
        boards.push_back(std::move(member));
    }
    output.exitClass = worst;
    output.status = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
    if (notRecorded) output.status += ", " + std::to_string(notRecorded) + " not recorded";
    output.yield["boards"] = boards;
    output.yield["passed"] = passed;
    output.yield["failed"] = failed;
    output.yield["not_recorded"] = notRecorded;
    output.yield["gang_duration_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - started)
                                            .count();
    view.PrintLine(output.status);
    return output;
}
