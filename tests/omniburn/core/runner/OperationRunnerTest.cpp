// The runner on parts put together by hand, without the host around them:
// it answers the plug-ins from those parts and runs an operation through them.
#include "omniburn/core/catalogue/ProductCatalogue.h"
#include "omniburn/core/image/LoadedImage.h"
#include "omniburn/core/recorder/OperationRecorder.h"
#include "omniburn/core/runner/OperationRunner.h"
#include "omniburn/core/runner/OperationViewTap.h"
#include "omniburn/core/status/StatusModel.h"
#include "tests/omniburn/core/HostFixture.h"

namespace {

class OperationRunnerTest : public HostTest {
protected:
    OperationRunnerTest()
        : tap(view),
          status(tap),
          catalogue([this](QWidget* const* pages, int count) { tap.RebuildTabs(pages, count); }),
          runner(tap, catalogue, image, status, recorder) {}
    // The product file must be written before this is called, as the catalogue reads the workspace
    // here. With a single product it is entry 0, and the name check guards that. The plug-in is
    // loaded with the runner, which is the manager it then calls back.
    void Open(const std::string& product) {
        catalogue.Open(KVToWide(workspace));
        recorder.UseRecordsFile(dir.File("records.sqlite"));
        catalogue.Select(0);
        ASSERT_EQ(catalogue.SelectedName(), KVToWide(product));
        ASSERT_TRUE(catalogue.LoadPlugin(0, &runner, false));
    }

    // The order of these members matters: each is built from ones above it, and the runner, which
    // takes all the others, comes last and so is destroyed first.
    OperationViewTap tap;
    StatusModel status;
    LoadedImage image;
    ProductCatalogue catalogue;
    OperationRecorder recorder;
    OperationRunner runner;
};

TEST_F(OperationRunnerTest, AnswersThePluginsFromTheParts) {
    Product("P");
    Open("P");
    // The questions are asked through the interface the plug-ins see, not through the runner's own
    // methods.
    IKVMemProgramManager& manager = runner;
    EXPECT_EQ(std::string(manager.GetWorkspacePath()), workspace);
    EXPECT_EQ(manager.GetProgramFile(), nullptr);
    ASSERT_EQ(image.Load(KVToWide(Bin("image.bin", 4)), 0, true), 0);
    EXPECT_EQ(manager.GetProgramFile(), image.File());
    auto* board = reinterpret_cast<IKVBridgeBoard*>(&image);  // any address: it is only handed on
    runner.SetBoard(board);
    EXPECT_EQ(manager.GetBridgeBoard(), board);
    view.Clear();
    manager.SetProgress(0.5);
    EXPECT_TRUE(view.Progress().empty()) << "outside a job the bar stays";
}

TEST_F(OperationRunnerTest, RunsAnOperationHereThroughThePartsAndRecordsIt) {
    Product("P", "Progress=0.5\n");
    Open("P");
    runner.SetCheckId(0);
    ASSERT_EQ(image.Load(KVToWide(Bin("image.bin", 16)), 0, true), 0);
    // Runs the job on the calling thread, so its outcome can be read as soon as Program returns
    // and no worker has to be created.
    runner.RunHere(true);
    // Drops what loading the image and the product showed, so that the list compared below holds
    // the operation's own progress only. The two 50s in it come from Progress=0.5 in the product.
    view.Clear();
    ASSERT_TRUE(runner.Program());
    EXPECT_FALSE(runner.IsBusy());
    EXPECT_FALSE(runner.HasWorker());
    const OperationOutcome& outcome = runner.Outcome();
    EXPECT_EQ(&outcome, &recorder.Outcome()) << "the recorder's, not a copy";
    EXPECT_EQ(outcome.status, "Program successfully");
    EXPECT_EQ(outcome.product, "P");
    EXPECT_EQ(outcome.fileSha256, image.Sha256());
    EXPECT_TRUE(outcome.recorded);
    EXPECT_EQ(status.Job().phase, JobPhase::Passed);
    // The whole-file offer, then the walk of the one block, then the end.
    EXPECT_EQ(view.Progress(), (std::vector<int>{KV_PROGRESS_UNKNOWN, 50, KV_PROGRESS_UNKNOWN, 50, 100}));
    EXPECT_EQ(runner.LastResult(), 0);
    runner.RunHere(false);
    EXPECT_FALSE(runner.Program()) << "without a worker, and not here, a job is refused";
}

TEST_F(OperationRunnerTest, ARemovedBoardClearsTheIdAndOffersOnlyTheEditor) {
    Product("P", "ID=AB\n" + kEditorPage);
    Open("P");
    ASSERT_EQ(image.Load(KVToWide(Bin("image.bin", 4)), 0, true), 0);
    // Needs no RunHere(true), unlike Program: the chip ID is in the status as soon as the call
    // returns.
    ASSERT_TRUE(runner.ReadId());
    EXPECT_EQ(status.ChipId(), L"AB");
    runner.BoardRemoved();
    EXPECT_EQ(status.ChipId(), L"");
    // The other controls keep their defaults, so the comparison also fails when any command but
    // the editor is still offered.
    ControlState onlyEditor;
    onlyEditor.fileEditor = true;
    EXPECT_EQ(runner.Controls(), onlyEditor);
    EXPECT_EQ(view.Controls().back(), onlyEditor);
    // It is the call that ends the removed state, whatever pointer it brings: readId is offered
    // again even with null.
    runner.SetBoard(nullptr);
    EXPECT_TRUE(runner.Controls().readId) << "a board set again offers the chip's commands";
}

}  // namespace
