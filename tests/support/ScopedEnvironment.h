#pragma once
// An environment variable set for as long as the object lives, then given
// back the value it had (or unset again), so that a test leaves the
// process's environment as it found it.

#include <stdlib.h>

#include <optional>
#include <string>

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        if (const char* before = getenv(name)) m_before = before;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_before) setenv(m_name.c_str(), m_before->c_str(), 1);
        else unsetenv(m_name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_before;
};
