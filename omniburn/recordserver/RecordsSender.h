#pragma once
// The window's sender: a thread of its own that sends the records file's
// new records to the records server as they are written, and retries, more
// slowly each time, while the server is down, slow or refusing. Programming
// never waits for it: records are committed to the file first, and the
// sender only reads them there. Stop ends any wait on the server at once.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "omniburn/recordserver/ServerAddress.h"

struct SenderTiming {
    std::chrono::milliseconds idle{2000};        // how often the file is looked at while nothing waits
    std::chrono::milliseconds firstRetry{2000};  // after a failure; doubled at each failure
    std::chrono::milliseconds lastRetry{60000};  // the longest wait between attempts
};

struct SenderStatus {
    std::string server;    // the server's URL without password
    int64_t pending = -1;  // records that wait; -1 before the first look at the file
    int64_t sent = 0;      // records the server took since the sender started
    std::string error;     // why the last attempt failed; empty when it succeeded
    uint64_t passes = 0;   // attempts so far
};

class RecordsSender {
public:
    RecordsSender(std::string recordsFile, ServerAddress address, SenderTiming timing = {});
    ~RecordsSender();
    RecordsSender(const RecordsSender&) = delete;
    RecordsSender& operator=(const RecordsSender&) = delete;

    void Start();
    // Ends the thread, cutting short any wait on the server.
    void Stop();
    // A record was written: look at the file now, even while waiting to retry.
    void Wake();
    SenderStatus Status() const;

private:
    void Run();
    void Publish(const SenderStatus& status);
    void Sleep(std::chrono::milliseconds duration);

    std::string m_recordsFile;
    ServerAddress m_address;
    SenderTiming m_timing;
    int m_stopFd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    SenderStatus m_status;
};
