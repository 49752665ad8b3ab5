#pragma once
// The host operation under way, from its first call to the host fetching
// its message: a Blank Check, a Read walked region by region, or a Program
// or Verify walked block by block. While one is under way the pages leave
// the chip alone. A Program or Verify that the host began with its
// ProgramFile / VerifyFile offer chooses the OTP block once, at its first
// block, so that a file of several blocks never spreads over both OTP
// blocks; blocks driven without that offer choose their block each.

#include "plugins/frame/OperationGuard.h"

class CKVOtpOperation {
public:
    enum class Kind { None, BlankCheck, Program, Verify, Read };

    explicit CKVOtpOperation(CKVOperationGuard& guard) : m_guard(guard) {}

    // A file offer starts a fresh operation that chooses its block once.
    void BeginFile(Kind kind) { Start(kind, true); }
    // A call of an operation of this kind: continues one under way, else starts one.
    void Continue(Kind kind) {
        if (m_kind != kind) Start(kind, false);
    }
    void End() {
        m_kind = Kind::None;
        m_block = -1;
        m_guard.SetSpanning(false);
    }
    // The OTP block an earlier block of this file operation chose, or -1.
    int ChosenBlock() const { return m_wholeFile ? m_block : -1; }
    void Choose(int block) {
        if (m_wholeFile) m_block = block;
    }

private:
    void Start(Kind kind, bool wholeFile) {
        m_kind = kind;
        m_wholeFile = wholeFile;
        m_block = -1;
        m_guard.SetSpanning(true);
    }

    CKVOperationGuard& m_guard;
    Kind m_kind = Kind::None;
    bool m_wholeFile = false;
    int m_block = -1;
};
