#pragma once
// Memory that runs out on cue, for the code a test calls: while a
// CFailingAllocation lives, the next `skip` + 1st allocation of the calling
// thread with operator new throws std::bad_alloc (once), whichever library
// makes it. The program that uses it links FailingAllocation.cpp, which
// replaces the global operator new and delete.

class CFailingAllocation {
public:
    explicit CFailingAllocation(int skip = 0);
    ~CFailingAllocation();
    CFailingAllocation(const CFailingAllocation&) = delete;
    CFailingAllocation& operator=(const CFailingAllocation&) = delete;

    // Whether the failure has happened.
    bool Failed() const;
};
