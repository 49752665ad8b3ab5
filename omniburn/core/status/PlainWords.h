#pragma once
// What a failure means at the bench, in plain words, for the faults an
// operator meets most: the board unplugged during a write, a full OTP chip,
// no chip answering at the ID address, another chip than the file's, a
// plug-in that could not set up its chip. The status line names a result
// code; these words follow it in the window's result pane, log and failure
// box. Other failures have no words of their own (empty).

#include <string>
#include <vector>

struct FailureFacts {
    std::string operation;              // "Program", as its button says
    int result = 0;
    bool identityStage = false;         // the ID read or its comparison failed: the operation proper never ran
    std::string chipId;                 // the ID the chip gave; empty when none was read
    std::string fileId;                 // the ID the program file is for; empty when unknown
    std::vector<std::string> messages;  // the plug-in's texts
    bool boardRemoved = false;          // the board's device went away during the operation
    bool setUpFailed = false;           // the plug-in could not set its chip up on this board
};

std::string KVPlainWords(const FailureFacts& facts);

// "Program failed (KV_BB_DEVICE_NOT_RUNNING) - the board was unplugged ...":
// the status line with the plain words after it, when there are any.
std::string KVWithPlainWords(const std::string& status, const std::string& words);
// The status line up to its result code's name, "Program failed
// (KV_BB_DEVICE_NOT_RUNNING)", without the plug-in's line after it; the
// whole line when the name is not in it.
std::string KVStatusHead(const std::string& status, const std::string& resultName);
