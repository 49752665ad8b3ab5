/*
 * Keeps what the host passes to its view in one list per kind of call, and adds a short line to a
 * shared event list for several kinds, so a test can check the order across them. Wide text is
 * narrowed on the way in. One mutex guards the recorded state, and the accessors return copies
 * made under it, so a test can read while a worker still writes. The public settings and hooks are
 * read without that mutex and should be set before the host starts calling.
 */
#pragma once
// A view that records every call the host makes, in order, and answers the
// file editor as a test sets it up. Safe to call from the host's worker.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omniburn/core/ProgrammingView.h"
#include "shared/common/TextConvert.h"

class RecordingView : public IProgrammingView {
public:
    struct Status {
        std::string text;
        uint32_t colour;
    };
    struct Message {
        std::string text;
        MessageIcon icon;
        std::string operation;  // a failure's box: the operation it names
        std::string failure;    // and the status line it shows above the text
    };

    bool showsPages = true;
    int editorResult = 0;
    // Decides the result of RunFileEditor when set; editorResult counts only while this is empty.
    std::function<int(const FileEditorRequest&)> editor;
    // Runs inside SetProgress on the calling thread, e.g. to look at the
    // host's counters while the plug-in is in its operation.
    std::function<void(int)> onProgress;
    // Runs inside ShowStatus on the calling thread, as a window's own timer
    // may look at the host whenever the line changes.
    std::function<void(const std::string&)> onStatus;

    void ShowStatus(const std::wstring& text, uint32_t colour) override {
        {
            // The lock ends with this block, before the hook runs. The mutex is not recursive, so
            // a hook that called Statuses() or Events() while it was held would lock it twice.
            std::lock_guard lock(m_mutex);
            m_statuses.push_back({KVToNarrow(text), colour});
            m_events.push_back("status " + KVToNarrow(text));
        }
        if (onStatus) onStatus(KVToNarrow(text));
    }
    void ShowMessage(const std::wstring& text, MessageIcon icon) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back({KVToNarrow(text), icon, "", ""});
        m_events.push_back("message " + KVToNarrow(text));
    }
    void ShowFailure(const std::wstring& operation, const std::wstring& failure,
                     const std::wstring& explanation) override {
        std::lock_guard lock(m_mutex);
        // The explanation goes into text, so MessageTexts returns the main text of both kinds of
        // box.
        m_messages.push_back({KVToNarrow(explanation), MessageIcon::Error, KVToNarrow(operation), KVToNarrow(failure)});
        // Same wording as for ShowMessage, so the event list does not tell the two apart; the
        // operation and failure fields in Messages() do.
        m_events.push_back("message " + KVToNarrow(explanation));
    }
    void ShowJob(const JobState& job) override {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(job);
        const std::wstring verdict = KVVerdictText(job.phase);
        // An empty verdict is written as running, so a job named Erase gives "job Erase running"
        // until its phase has a verdict text.
        m_events.push_back("job " + KVToNarrow(job.operation) + " " +
                           (verdict.empty() ? std::string("running") : KVToNarrow(verdict)));
    }
    void SetProgress(int percent) override {
        {
            // Progress goes to its own list and not to m_events. The lock is released before the
            // hook, as in ShowStatus.
            std::lock_guard lock(m_mutex);
            m_progress.push_back(percent);
        }
        if (onProgress) onProgress(percent);
    }
    void ApplyControls(const ControlState& state) override {
        std::lock_guard lock(m_mutex);
        m_controls.push_back(state);
    }
    void ShowProducts(const std::vector<std::wstring>& names) override {
        std::lock_guard lock(m_mutex);
        // Replaces the former names: products, selection, chip ID and file path hold the latest
        // value, not a history.
        m_products.clear();
        for (const auto& n : names) m_products.push_back(KVToNarrow(n));
    }
    void ShowSelectedProduct(int index) override {
        std::lock_guard lock(m_mutex);
        m_selected = index;
    }
    void ShowChipId(const std::wstring& id) override {
        std::lock_guard lock(m_mutex);
        m_chipId = KVToNarrow(id);
    }
    void ShowProgramFilePath(const std::wstring& path) override {
        std::lock_guard lock(m_mutex);
        m_filePath = KVToNarrow(path);
    }
    bool ShowsPages() const override { return showsPages; }
    // Keeps only the number of pages. The page pointers are dropped, so nothing recorded here can
    // outlive the widgets it refers to.
    void RebuildTabs(QWidget* const*, int count) override {
        std::lock_guard lock(m_mutex);
        m_tabs.push_back(count);
        m_events.push_back("tabs " + std::to_string(count));
    }
    // Keeps a copy of the bytes, which the host frees once the viewer is closed.
    void ShowReadAll(const std::vector<ReadAllSection>& sections) override {
        std::lock_guard lock(m_mutex);
        // The host's sections are const, so the pointers are redirected in a copy of the list.
        std::vector<ReadAllSection> kept = sections;
        for (ReadAllSection& section : kept) {
            // Growing a deque at its end leaves the buffers already in it where they are, so
            // pointers handed out for earlier sections and earlier calls stay valid.
            m_readAllBytes.emplace_back(section.bytes, section.bytes + section.size);
            section.bytes = m_readAllBytes.back().data();
        }
        m_readAll.push_back(kept);
        m_events.push_back("viewer");
    }
    int RunFileEditor(const FileEditorRequest& request) override {
        {
            // Locked only for the event, so a test's editor may use the accessors while it runs.
            std::lock_guard lock(m_mutex);
            m_events.push_back("editor");
        }
        return editor ? editor(request) : editorResult;
    }

    void OperationEnded(const OperationOutcome& outcome) override {
        std::lock_guard lock(m_mutex);
        m_outcomes.push_back(outcome);
    }

    std::vector<OperationOutcome> Outcomes() const { return Copy(m_outcomes); }
    std::vector<Status> Statuses() const { return Copy(m_statuses); }
    std::vector<Message> Messages() const { return Copy(m_messages); }
    std::vector<int> Progress() const { return Copy(m_progress); }
    std::vector<ControlState> Controls() const { return Copy(m_controls); }
    std::vector<int> Tabs() const { return Copy(m_tabs); }
    std::vector<std::vector<ReadAllSection>> ReadAll() const { return Copy(m_readAll); }
    std::vector<std::string> Events() const { return Copy(m_events); }
    std::vector<JobState> Jobs() const { return Copy(m_jobs); }
    std::vector<std::string> Products() const { return Copy(m_products); }
    int Selected() const { return Copy(m_selected); }
    std::string ChipId() const { return Copy(m_chipId); }
    std::string FilePath() const { return Copy(m_filePath); }

    // The newest status; fails the test when there is none.
    Status LastStatus() const {
        std::lock_guard lock(m_mutex);
        // With nothing recorded this returns a placeholder text and colour, and the caller's own
        // comparison turns that into a failure.
        return m_statuses.empty() ? Status{"<no status>", 0xFFFFFFFF} : m_statuses.back();
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        // Messages() takes the lock itself, so this method must not hold it.
        for (const auto& m : Messages()) texts.push_back(m.text);
        return texts;
    }
    // Empties the histories but keeps the latest products, selection, chip ID and path.
    // m_readAllBytes is kept as well, because sections a test copied out earlier still point into
    // it.
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_statuses.clear();
        m_messages.clear();
        m_progress.clear();
        m_controls.clear();
        m_tabs.clear();
        m_readAll.clear();
        m_outcomes.clear();
        m_events.clear();
        m_jobs.clear();
    }

private:
    // Takes a reference, so the member is not read until the lock is held; the returned copy is
    // finished before the guard releases it.
    template <typename T>
    T Copy(const T& value) const {
        std::lock_guard lock(m_mutex);
        return value;
    }

    mutable std::mutex m_mutex;
    std::vector<Status> m_statuses;
    std::vector<Message> m_messages;
    std::vector<int> m_progress;
    std::vector<ControlState> m_controls;
    std::vector<int> m_tabs;
    std::vector<std::vector<ReadAllSection>> m_readAll;
    // Owns the bytes that the sections in m_readAll, and copies of them, point to. They are valid
    // only as long as this view lives.
    std::deque<std::vector<uint8_t>> m_readAllBytes;
    std::vector<OperationOutcome> m_outcomes;
    std::vector<std::string> m_events;
    std::vector<std::string> m_products;
    std::vector<JobState> m_jobs;
    // Differs from the -1 the catalogue reports for no selection, so a view that was never told of
    // one can be recognised.
    int m_selected = -2;
    std::string m_chipId;
    std::string m_filePath;
};
