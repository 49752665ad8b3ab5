// One edit of the image: Begin, the plug-in's Edit or the built-in editor, then End.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omniburn/core/image/ImageEdit.h"
#include "tests/support/CaseName.h"

namespace {

// A plug-in whose three results are set by the test and whose calls are logged in order. Left
// alone, Edit answers KV_BB_NOT_IMPLEMENTED, the result that hands the edit to the built-in
// editor.
class ScriptedEditor : public IKVMemFileEditorModule {
public:
    int begin = 0, edit = KV_BB_NOT_IMPLEMENTED, end = 0;
    std::vector<std::string> calls;
    int BeginEdit(ProgramFile*) override { return Note("Begin", begin); }
    int Edit(ProgramFile*) override { return Note("Edit", edit); }
    int EndEdit(ProgramFile*) override { return Note("End", end); }

private:
    int Note(const char* call, int result) {
        // Logged before the result is returned, so a call that fails shows up too.
        calls.push_back(call);
        return result;
    }
};

struct EditCase {
    const char* what;
    int begin, edit, builtIn, end;
    int result;
    std::vector<std::string> calls;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.what; }

class ImageEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(ImageEdit, EndsEveryBeginAndKeepsTheFirstFailure) {
    const EditCase& c = GetParam();
    ScriptedEditor editor;
    editor.begin = c.begin;
    editor.edit = c.edit;
    editor.end = c.end;
    // The file can be null because neither the scripted plug-in nor the lambda looks at it. The
    // lambda logs into the plug-in's own list, which shows the built-in editor's place between
    // Edit and End.
    const int result = KVEditImage(editor, nullptr, [&] {
        editor.calls.push_back("built-in");
        return c.builtIn;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(editor.calls, c.calls);
}

// When the built-in editor and End both fail, the editor's KV_PF_OUT_OF_MEM_RANGE is returned and
// End's failure is dropped. A failed Begin gets no End. Any other result of Edit than
// KV_BB_NOT_IMPLEMENTED, here even KV_MP_PROGRAM_FAILED, skips the built-in editor and leaves the
// overall result 0.
INSTANTIATE_TEST_SUITE_P(Cases, ImageEdit, ::testing::Values(
    EditCase{"the built-in editor", 0, KV_BB_NOT_IMPLEMENTED, 0, 0, 0, {"Begin", "Edit", "built-in", "End"}},
    EditCase{"the plug-in edits itself", 0, 0, 0, 0, 0, {"Begin", "Edit", "End"}},
    EditCase{"the plug-in's own Edit result is not examined", 0, KV_MP_PROGRAM_FAILED, 0, 0, 0,
             {"Begin", "Edit", "End"}},
    EditCase{"Begin fails: nothing more", KV_MP_PROGRAM_FAILED, 0, 0, 0, KV_MP_PROGRAM_FAILED, {"Begin"}},
    EditCase{"the editor fails, End still runs", 0, KV_BB_NOT_IMPLEMENTED, KV_PF_OUT_OF_MEM_RANGE, KV_MP_PROGRAM_FAILED,
             KV_PF_OUT_OF_MEM_RANGE, {"Begin", "Edit", "built-in", "End"}},
    EditCase{"End fails", 0, KV_BB_NOT_IMPLEMENTED, 0, KV_MP_PROGRAM_FAILED, KV_MP_PROGRAM_FAILED,
             {"Begin", "Edit", "built-in", "End"}}), CaseName());

}  // namespace
