#pragma once
// Standard output for a listing of any length: text gathers in a buffer
// and goes out a megabyte at a time, so that a million records cost no
// more memory than a few. A listing that fails part way takes back what it
// wrote where it can: when standard output is a regular file (a report
// redirected with > or >>), the file is cut back to where the command
// found it, so that a failed report is no report rather than a short one.
// A pipe cannot be taken back; what went into it stays.

#include <string>
#include <sys/types.h>

class StdoutBuffer {
public:
    StdoutBuffer();
    ~StdoutBuffer() { Flush(); }
    StdoutBuffer(const StdoutBuffer&) = delete;
    StdoutBuffer& operator=(const StdoutBuffer&) = delete;

    // Where the next text goes; call Gathered() after adding to it.
    std::string& Text() { return m_text; }
    void Gathered() {
        if (m_text.size() >= kChunk) Flush();
    }
    void Flush();
    // Takes back everything written since construction, where it can.
    void Abandon();
    // Whether Abandon took it all back (standard output is a regular file).
    bool TakenBack() const { return m_takenBack; }

private:
    static constexpr size_t kChunk = 1 << 20;
    std::string m_text;
    bool m_regular = false;
    off_t m_start = 0;
    bool m_takenBack = false;
};
