#pragma once
// The one interface through which the programming host talks to its front
// end (the Qt window, the command-line tool). The host calls some of these
// from its worker thread (marked "worker" below); a view whose widgets live
// on one thread forwards those calls to that thread and returns when they
// are done there. Texts are wide; line breaks inside a text are "\r\n".
// The host asks the view nothing: a path or a board comes in as a
// parameter of the command, from the window's chooser or the command line.

#include <cstdint>
#include <string>
#include <vector>

#include "omniburn/core/image/FileChoices.h"
#include "omniburn/core/recorder/OperationOutcome.h"
#include "omniburn/core/status/ControlState.h"
#include "omniburn/core/status/JobState.h"
#include "omniburn/core/status/ReadAllText.h"
#include "omniburn/core/status/StatusColour.h"
#include "shared/KVMemProgram.h"

// SetProgress's value while an operation runs and nothing has been reported:
// work is going on, how far is not known.
enum : int { KV_PROGRESS_UNKNOWN = -1 };

// What the built-in file editor works on, for one modal session.
struct FileEditorRequest {
    IKVMemProgramManager* manager;
    std::wstring productIniPath;
    ProgramFile* file;
    IKVMemFileEditorModule* module;
    // Where the editor says whether it wrote anything (into the image, or a
    // file it saved); a view that cannot tell leaves it as it is.
    bool* wrote = nullptr;
};

class IProgrammingView {
public:
    virtual ~IProgrammingView() = default;

    // The one-line result of an operation, or what runs now (worker).
    virtual void ShowStatus(const std::wstring& text, uint32_t colour) = 0;
    // A modal message box (worker).
    virtual void ShowMessage(const std::wstring& text, MessageIcon icon) = 0;
    // A modal box about a failure: the failure's status line over the
    // explanation (the plug-in's own text), with the critical icon; the
    // operation the operator started names it (worker).
    virtual void ShowFailure(const std::wstring& operation, const std::wstring& failure,
                             const std::wstring& explanation) = 0;
    // The progress bar, 0..100, or KV_PROGRESS_UNKNOWN (worker; also from a
    // plug-in inside an operation).
    virtual void SetProgress(int percent) = 0;
    // A chip operation started or ended (worker). While one runs the host's
    // Job() gives its elapsed time.
    virtual void ShowJob(const JobState& job) = 0;
    // Enables and greys the commands (worker).
    virtual void ApplyControls(const ControlState& state) = 0;
    // The product's plug-in has loaded but cannot work its chip on this
    // board (its set-up failed, or the board lacks a module it needs), so its
    // chip commands are greyed: `status` says why with the code ("Set-up
    // failed (KV_BB_TIMEOUT): the plug-in could not set up the chip: ..."),
    // `explanation` is the plug-in's whole text. Right after the product
    // loaded, before the controls are applied; nothing was recorded.
    virtual void ShowNotReady(int /*result*/, const std::wstring& /*status*/, const std::wstring& /*explanation*/) {}

    // The sorted product list, and which entry is selected (-1: none).
    virtual void ShowProducts(const std::vector<std::wstring>& names) = 0;
    virtual void ShowSelectedProduct(int index) = 0;
    // The ID edit and the Program File edit.
    virtual void ShowChipId(const std::wstring& id) = 0;
    virtual void ShowProgramFilePath(const std::wstring& path) = 0;

    // False for a view without widgets: the host then never asks a plug-in
    // for its pages (creating them needs a widget toolkit).
    virtual bool ShowsPages() const = 0;
    // Replaces the plug-in tabs after "Main" with these pages, in order
    // (count 0: "Main" alone). The host drops the tabs before the plug-in
    // destroys its pages.
    virtual void RebuildTabs(QWidget* const* pages, int count) = 0;

    // The read-all viewer, modal: returns when the operator has closed it (worker).
    virtual void ShowReadAll(const std::vector<ReadAllSection>& sections) = 0;
    // The built-in file editor, modal; its result code (0 for success).
    virtual int RunFileEditor(const FileEditorRequest& request) = 0;

    // A chip operation has ended and its status line is shown (worker): what
    // it came to, with its production record or the reason that record was
    // not written, which the view must make plain to the operator.
    virtual void OperationEnded(const OperationOutcome& outcome) = 0;
    // A chip operation has begun and its running record is written (or
    // waits in the spool): its uid is in the outcome. Before the plug-in is
    // called, on the thread that began it.
    virtual void OperationBegun(const OperationOutcome& /*outcome*/) {}
};
