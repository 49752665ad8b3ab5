#pragma once
// One text per calling thread, for the "why did my last call fail" answers
// of the libraries that others load with dlopen (GetLastBridgeError). Kept
// in a map by thread id rather than in thread_local storage: a dlopen'd
// library's thread_local lives in dynamic TLS, which the leak checker of
// the sanitizer builds does not walk reliably.

#include <map>
#include <mutex>
#include <string>
#include <thread>

class KVPerThreadText {
public:
    // The calling thread's text; "" forgets it.
    void Set(std::string text) {
        std::lock_guard lock(m_mutex);
        if (text.empty())
            m_texts.erase(std::this_thread::get_id());
        else
            m_texts[std::this_thread::get_id()] = std::move(text);
    }
    // The calling thread's text, "" when it has none; valid until this
    // thread's next Set (a map's elements stay where they are while others
    // come and go).
    const char* Get() const {
        std::lock_guard lock(m_mutex);
        const auto found = m_texts.find(std::this_thread::get_id());
        return found == m_texts.end() ? "" : found->second.c_str();
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::thread::id, std::string> m_texts;
};
