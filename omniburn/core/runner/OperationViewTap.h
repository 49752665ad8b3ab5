#pragma once
// The host's way to its front end's view: passes every call on, and keeps
// the message texts shown while an operation runs, for its record.

#include <mutex>
#include <string>
#include <vector>

#include "omniburn/core/ProgrammingView.h"

class OperationViewTap final : public IProgrammingView {
public:
    explicit OperationViewTap(IProgrammingView& view) : m_view(view) {}

    // Starts keeping messages (forgetting earlier ones); Stop hands them over.
    void Start();
    std::vector<std::string> Stop();

    void ShowStatus(const std::wstring& text, uint32_t colour) override { m_view.ShowStatus(text, colour); }
    void ShowMessage(const std::wstring& text, MessageIcon icon) override;
    // Not kept: its text is the operation's own, which the host records itself.
    void ShowFailure(const std::wstring& operation, const std::wstring& failure,
                     const std::wstring& explanation) override {
        m_view.ShowFailure(operation, failure, explanation);
    }
    void SetProgress(int percent) override { m_view.SetProgress(percent); }
    void ShowJob(const JobState& job) override { m_view.ShowJob(job); }
    void ApplyControls(const ControlState& state) override { m_view.ApplyControls(state); }
    void ShowNotReady(int result, const std::wstring& status, const std::wstring& explanation) override {
        m_view.ShowNotReady(result, status, explanation);
    }
    void ShowProducts(const std::vector<std::wstring>& names) override { m_view.ShowProducts(names); }
    void ShowSelectedProduct(int index) override { m_view.ShowSelectedProduct(index); }
    void ShowChipId(const std::wstring& id) override { m_view.ShowChipId(id); }
    void ShowProgramFilePath(const std::wstring& path) override { m_view.ShowProgramFilePath(path); }
    bool ShowsPages() const override { return m_view.ShowsPages(); }
    void RebuildTabs(QWidget* const* pages, int count) override { m_view.RebuildTabs(pages, count); }
    void ShowReadAll(const std::vector<ReadAllSection>& sections) override { m_view.ShowReadAll(sections); }
    int RunFileEditor(const FileEditorRequest& request) override { return m_view.RunFileEditor(request); }
    void OperationEnded(const OperationOutcome& outcome) override { m_view.OperationEnded(outcome); }
    void OperationBegun(const OperationOutcome& outcome) override { m_view.OperationBegun(outcome); }

private:
    IProgrammingView& m_view;
    std::mutex m_mutex;
    bool m_keeping = false;
    std::vector<std::string> m_messages;
};
