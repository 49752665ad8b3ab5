/*
 * Turns the facts of a failed operation into one plain sentence, or into an empty text when there
 * is none to offer. KVPlainWords tests the causes in a fixed order and the first match wins, so a
 * lost board hides whatever else the result code or the messages suggest. The two status-line
 * helpers work on text alone and hand the line back unchanged when they have nothing to add or
 * cut.
 */
#include "omniburn/core/status/PlainWords.h"

#include <algorithm>

#include "shared/KVResult.h"

namespace {

// The bus said that nobody is there: no acknowledge, no answer, no device.
bool NoAnswer(int result) {
    switch (result) {
    case KV_BB_SLAVE_DEVICE_NOT_FOUND:
    case KV_BB_SLAVE_OPENNING_FOR_READ_FAILED:
    case KV_BB_ADDRESS_NACK:
    case KV_BB_DATA_NACK:
    case KV_BB_TIMEOUT:
    case KV_BB_NO_RESPONSE:
    case KV_BB_READ_FAILED:
    case KV_MP_DETECT_ID_FAILED:  // the plug-in found no chip of its kind
        return true;
    default:
        return false;
    }
}

// The board lacks what the plug-in needs to drive its chip.
bool BoardLacks(int result) {
    switch (result) {
    case KV_BB_NOT_IMPLEMENTED:
    case KV_BB_PIN_NOT_AVAILABLE:
    case KV_BB_MODULE_NOT_AVAILABLE:
    case KV_BB_FUNCTION_UNAVAILABLE:
    case KV_BB_FREQUENCY_NOT_SUPPORTED:
    case KV_BB_BUS_NOT_EXIST:
    case KV_BB_FIRMWARE_TOO_OLD:
        return true;
    default:
        return false;
    }
}

// Fusemill's text for an OTP chip whose blocks are all programmed.
bool SaysFull(const std::vector<std::string>& messages) {
    return std::any_of(messages.begin(), messages.end(),
                       [](const std::string& m) { return m.find("No Available Block") != std::string::npos; });
}

std::string Unplugged(const FailureFacts& f) {
    // Tested before the operation's name, so a Program that stopped at the ID read is not reported
    // as a partly written chip.
    if (f.identityStage) return "the board was unplugged before " + f.operation + " began: nothing was written to the chip";
    const std::string during = "the board was unplugged during " + f.operation;
    // The match is on the exact text "Program" or "Erase"; any other name, "Verify" for example,
    // gets the sentence without a warning about the chip.
    if (f.operation == "Program") return during + ": this chip may be partly programmed; do not use it";
    if (f.operation == "Erase") return during + ": this chip may be partly erased; do not use it";
    return during;
}

}  // namespace

std::string KVPlainWords(const FailureFacts& f) {
    // Success has no words even when boardRemoved or setUpFailed is set.
    if (f.result == 0) return "";
    if (f.boardRemoved || f.result == KV_BB_DEVICE_NOT_RUNNING) return Unplugged(f);
    // Decided by the message text alone, whatever the result code, so it must come before the
    // tests on codes.
    if (SaysFull(f.messages)) return "the chip is full: every OTP block is programmed already; use a blank chip";
    if (f.setUpFailed || BoardLacks(f.result)) return "the plug-in could not set up its chip on this board";
    // A mismatch without a chip ID has nothing to compare and falls through to the next test,
    // which in the identity stage takes it for a missing chip.
    if (f.result == KV_MP_ID_MISMATCH && !f.chipId.empty()) {
        std::string words = "another chip than the file's: this chip reads ID " + f.chipId;
        if (!f.fileId.empty()) words += ", the file is for ID " + f.fileId;
        return words;
    }
    // The same bus codes outside the identity stage get no words: a missing acknowledge halfway
    // through an operation does not show that the socket is empty.
    if (f.identityStage && (NoAnswer(f.result) || (f.result == KV_MP_ID_MISMATCH && f.chipId.empty())))
        return "no chip answers at the ID address: check that a chip sits in the socket and has power";
    return "";
}

std::string KVStatusHead(const std::string& status, const std::string& resultName) {
    if (resultName.empty()) return status;
    // The parentheses are part of the search, so a name that is only the beginning of a longer one
    // is not found. With "KV_BB_TIMEOUT", "Read failed (KV_BB_TIMEOUT): no reply" is cut to "Read
    // failed (KV_BB_TIMEOUT)".
    const std::string code = "(" + resultName + ")";
    const size_t at = status.find(code);
    return at == std::string::npos ? status : status.substr(0, at + code.size());
}

std::string KVWithPlainWords(const std::string& status, const std::string& words) {
    if (words.empty()) return status;
    if (status.empty()) return words;
    return status + " \u2014 " + words;
}
