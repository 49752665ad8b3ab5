#pragma once
// How a command ends for the operator: the status line, then the box with
// the plug-in's text (or the failure's own), then anything more (the
// read-all viewer). Built here from a result code and the operation's
// texts, so that every command words its ending the same way.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "omniburn/core/status/StatusColour.h"

class IKVMemProgram;

struct OperatorStatus {
    OperatorStatus(std::wstring text, uint32_t colour, std::wstring operation)
        : text(std::move(text)), colour(colour), operation(std::move(operation)) {}
    std::wstring text;
    uint32_t colour = KV_STATUS_BLACK;
    std::wstring operation;    // names a failure's box
    std::wstring explanation;  // the box's text; none when empty
    std::wstring heading;      // the box's heading when not the status line (which then ends with the box's first line)
    MessageIcon icon = MessageIcon::None;
    std::function<void()> then;
};

// A success: the plug-in's info text (interface above 0x100) goes into the
// box with the information icon. `plugin` may be null.
OperatorStatus KVSucceeded(const wchar_t* operation, const wchar_t* successText, IKVMemProgram* plugin);
// A failure: the format filled with the code's name, in red, followed by
// the first line of the plug-in's error text ("Program failed
// (KV_MP_VERIFY_FAILED): No Available Block: both OTP blocks are
// programmed"); the whole text goes in the box with the critical icon.
OperatorStatus KVFailed(const wchar_t* operation, int result, const wchar_t* failureFormat, IKVMemProgram* plugin);
// The first line of a text that holds any, without the blanks around it.
std::wstring KVFirstLine(const std::wstring& text);
// KVFailed for a non-zero result, else KVSucceeded.
OperatorStatus KVStatusOf(const wchar_t* operation, int result, const wchar_t* successText,
                          const wchar_t* failureFormat, IKVMemProgram* plugin);
