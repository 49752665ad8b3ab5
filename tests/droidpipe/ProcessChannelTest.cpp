/*
 * Runs small real programs (cat, printf, sh, sleep) through a process channel and checks what
 * arrives and what is left of them. A test starts a program, waits for output or for the end,
 * reads, and compares the decoded text. Others look at the process itself: whether it was reaped,
 * which descriptors it got, and how a write to it fails once it has ended. Waits have generous
 * limits, so a timeout means a failure and not a slow machine.
 */
#include "droidpipe/ProcessChannel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <errno.h>

#include <chrono>
#include <thread>

using droidpipe::CProcessChannel;

namespace {

// Everything the process prints until it ends.
std::wstring ReadToEnd(CProcessChannel& channel) {
    // An ended process may have left output behind, so Ended alone does not stop the loop; an
    // empty read together with HasEnded does. Five seconds of silence also end it, and the
    // caller's comparison then fails on the shorter text.
    std::wstring all;
    while (channel.WaitForOutput(5000) != CProcessChannel::Wait::Timeout) {
        const std::wstring piece = channel.Read();
        if (piece.empty() && channel.HasEnded()) break;
        all += piece;
    }
    return all + channel.Read();
}

bool ProcessGone(pid_t pid) {
    // Reaped already: neither a running process nor a zombie of ours.
    return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD && kill(pid, 0) < 0;
}

}  // namespace

TEST(ProcessChannel, MissingProgramDoesNotStart) {
    CProcessChannel channel;
    // A failed start leaves the channel in a state where each call still answers at once: nothing
    // to read, writes refused, and a wait that reports Ended instead of using up its time.
    EXPECT_EQ(channel.Start({L"omniburn-no-such-program"}), 0);
    EXPECT_FALSE(channel.IsRunning());
    EXPECT_EQ(channel.Read(), L"");
    EXPECT_FALSE(channel.Write(L"x\n"));
    EXPECT_EQ(channel.WaitForOutput(10), CProcessChannel::Wait::Ended);
}

TEST(ProcessChannel, WritesAndReadsBack) {
    CProcessChannel channel;
    ASSERT_NE(channel.Start({L"cat"}), 0);
    EXPECT_TRUE(channel.IsRunning());
    ASSERT_TRUE(channel.Write(L"hello \u00e9\n"));
    std::wstring got;
    while (got.size() < 8 && channel.WaitForOutput(5000) == CProcessChannel::Wait::Output) got += channel.Read();
    EXPECT_EQ(got, L"hello \u00e9\n");
    channel.Close();
    EXPECT_FALSE(channel.IsRunning());
}

TEST(ProcessChannel, ArgumentsAreNeverShellSyntax) {
    CProcessChannel channel;
    // printf repeats its format for each argument, so the brackets show where one argument ends
    // and the next begins. A shell in between would have run the echo and the substitutions.
    ASSERT_NE(channel.Start({L"printf", L"[%s]", L"a; echo injected", L"$(id) `id` 'q' \"d\"", L"x y"}), 0);
    EXPECT_EQ(ReadToEnd(channel), L"[a; echo injected][$(id) `id` 'q' \"d\"][x y]");
}

TEST(ProcessChannel, LongCommandLinesStart) {
    // Argument vectors carry no 260-character limit.
    const std::wstring longArgument(5000, L'a');
    CProcessChannel channel;
    ASSERT_NE(channel.Start({L"printf", L"%s", longArgument}), 0);
    EXPECT_EQ(ReadToEnd(channel), longArgument);
}

TEST(ProcessChannel, ErrorOutputJoinsOutput) {
    CProcessChannel channel;
    ASSERT_NE(channel.Start({L"sh", L"-c", L"echo out; echo err >&2"}), 0);
    EXPECT_EQ(ReadToEnd(channel), L"out\nerr\n");
}

TEST(ProcessChannel, OutputLeftByAnEndedProcessStaysReadable) {
    CProcessChannel channel;
    ASSERT_NE(channel.Start({L"printf", L"left behind"}), 0);
    ASSERT_TRUE(channel.WaitForEnd(5000));
    EXPECT_TRUE(channel.HasEnded());
    EXPECT_EQ(channel.Read(), L"left behind");
    EXPECT_EQ(channel.Read(), L"");
}

TEST(ProcessChannel, OneReadTakesAtMostFourPieces) {
    CProcessChannel channel;
    // Zero bytes count as characters like others. The first read stops at 16384, four pieces of
    // 4096, and the remaining 83616 must follow without loss.
    ASSERT_NE(channel.Start({L"head", L"-c", L"100000", L"/dev/zero"}), 0);
    // The pipe fills (64 KiB) before the writer blocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::wstring first = channel.Read();
    EXPECT_EQ(first.size(), 16384u);
    const std::wstring rest = ReadToEnd(channel);
    EXPECT_EQ(first.size() + rest.size(), 100000u);
}

TEST(ProcessChannel, CharacterSplitAcrossReadsStaysWhole) {
    CProcessChannel channel;
    // \303\251 is one character in UTF-8, sent in halves 0.3 seconds apart. The read at 150 ms
    // finds 'a' and the first half, returns 'a' and has to keep the half back until the rest
    // arrives.
    ASSERT_NE(channel.Start({L"sh", L"-c", L"printf 'a\\303'; sleep 0.3; printf '\\251b'"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(channel.Read(), L"a");
    EXPECT_EQ(ReadToEnd(channel), L"\u00e9b");
}

TEST(ProcessChannel, CloseEndsAChildThatIgnoresItsInput) {
    CProcessChannel channel;
    // The shell ignores the polite signals and never reads its input, so neither "exit" nor
    // SIGTERM ends it. Close still has to, and must reap it before returning.
    ASSERT_NE(channel.Start({L"sh", L"-c", L"trap '' TERM INT HUP; while :; do sleep 1; done"}), 0);
    const pid_t pid = channel.ProcessId();
    ASSERT_GT(pid, 0);
    channel.Write(L"exit\n");
    channel.Close();
    EXPECT_FALSE(channel.IsRunning());
    EXPECT_TRUE(ProcessGone(pid));
}

TEST(ProcessChannel, EndedChildIsReapedWithoutClose) {
    CProcessChannel channel;
    ASSERT_NE(channel.Start({L"true"}), 0);
    const pid_t pid = channel.ProcessId();
    // WaitForEnd does the reaping itself, so no zombie remains even though Close was not called.
    ASSERT_TRUE(channel.WaitForEnd(5000));
    EXPECT_TRUE(ProcessGone(pid));
}

TEST(ProcessChannel, WriteToAnEndedProcessFailsQuietly) {
    CProcessChannel channel;
    ASSERT_NE(channel.Start({L"true"}), 0);
    ASSERT_TRUE(channel.WaitForEnd(5000));
    // No SIGPIPE may end the test process.
    EXPECT_FALSE(channel.Write(std::wstring(100000, L'x')));
}

TEST(ProcessChannel, StartAgainClosesThePreviousProcess) {
    CProcessChannel channel;
    ASSERT_NE(channel.Start({L"sleep", L"30"}), 0);
    const pid_t first = channel.ProcessId();
    ASSERT_NE(channel.Start({L"printf", L"second"}), 0);
    EXPECT_TRUE(ProcessGone(first));
    EXPECT_EQ(ReadToEnd(channel), L"second");
}

TEST(ProcessChannel, AChildGetsNoDescriptorButItsThree) {
    // As a host program may hold one: open without close-on-exec.
    const int leaky = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    CProcessChannel channel;
    // $$ is the shell's own id, so the list is that of the channel's child: input, output and
    // errors, without the descriptor opened above.
    ASSERT_NE(channel.Start({L"sh", L"-c", L"ls /proc/$$/fd"}), 0);
    EXPECT_EQ(ReadToEnd(channel), L"0\n1\n2\n");
    close(leaky);
}

TEST(ProcessChannel, WaitReportsTheEndOfASilentProcess) {
    CProcessChannel channel;
    ASSERT_NE(channel.Start({L"sleep", L"0.1"}), 0);
    // The limit is a hundred times the program's run time, so the answer comes from its end and
    // not from the clock.
    EXPECT_EQ(channel.WaitForOutput(10000), CProcessChannel::Wait::Ended);
}
