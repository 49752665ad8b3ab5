#pragma once
// Something that must happen on the way out of a scope, however it is left:
// by a return or by an exception. The chip algorithms switch the target's
// supply off with it, so that an operation cut short leaves no chip powered.

#include <functional>
#include <utility>

class CKVExitAction {
public:
    CKVExitAction() = default;
    explicit CKVExitAction(std::function<void()> action) : m_action(std::move(action)) {}
    ~CKVExitAction() {
        try {
            Run();
        } catch (...) {  // a destructor that throws while unwinding ends the process
        }
    }
    CKVExitAction(CKVExitAction&& other) noexcept : m_action(std::exchange(other.m_action, {})) {}
    CKVExitAction& operator=(CKVExitAction&& other) noexcept {
        if (this != &other) {
            Run();
            m_action = std::exchange(other.m_action, {});
        }
        return *this;
    }
    CKVExitAction(const CKVExitAction&) = delete;
    CKVExitAction& operator=(const CKVExitAction&) = delete;

    // Runs the action now, once.
    void Run() {
        if (auto action = std::exchange(m_action, {})) action();
    }

private:
    std::function<void()> m_action;
};
