// A HEX file, a .bin and a .qmf of the same bytes are one image to every
// plug-in: the same bus traffic and the same messages for Program and
// Verify, with the bar moving through both. An image without bytes is
// refused before the chip is touched.
#include <algorithm>
#include <filesystem>

#include "tests/plugins/ProductOnBench.h"
#include "tests/support/CaseName.h"

namespace {

// Offers the same image bytes to each plug-in in several file formats and compares what comes of
// it. For every format the chip is restored, the product opened and its ID read; then Program and
// Verify run while the bus trace, messages and progress are gathered. The records are compared
// once all formats have run. A second suite offers images without bytes and expects a refusal with
// no bus traffic.
class ImageFormats : public ProductOnBench, public ::testing::WithParamInterface<SProduct> {};

// What one format's Program and Verify produced, copied out because the next run starts afresh.
struct SRun {
    int program = 0;
    int verify = 0;
    std::string programInfo, programError, verifyInfo, verifyError;
    std::vector<std::string> trace;
    std::vector<double> programProgress, verifyProgress;
};

TEST_P(ImageFormats, GiveTheSameTrafficAndMessages) {
    const SProduct& product = GetParam();
    MakeBaseline(product);
    std::vector<SRun> runs;
    for (EImageFormat format : {EImageFormat::Bin, EImageFormat::Hex, EImageFormat::Qmf}) {
        SCOPED_TRACE(NameOf(format));
        // Every format has to start from the same chip contents, or differences in the trace could
        // come from the chip and not from the format.
        Restore();
        Open(product);
        ASSERT_EQ(ReadID(), 0);
        // Drops the calls made by opening and Read ID, so the trace taken later covers Program and
        // Verify alone.
        TraceSince();
        SRun run;
        run.program = Offer(true, format, product.image);
        run.programInfo = Info();
        run.programError = Error();
        run.programProgress = m_manager->progress;
        // Verify's bar starts over, so steps left from Program would make the sequence fall back
        // and fail the order check.
        m_manager->progress.clear();
        run.verify = Offer(false, format, product.image);
        run.verifyInfo = Info();
        run.verifyError = Error();
        run.verifyProgress = m_manager->progress;
        run.trace = TraceSince();
        EXPECT_EQ(run.program, 0) << run.programError;
        EXPECT_EQ(run.verify, 0) << run.verifyError;
        const SImageBlock& block = product.image[0];
        EXPECT_TRUE(ChipBytes(block.start, block.data.size()) == block.data) << "the chip holds the image";
        for (const std::vector<double>* steps : {&run.programProgress, &run.verifyProgress}) {
            // Three steps at least, so that the bar moves in between and does not merely jump to
            // the end. Equal neighbours are allowed, falling ones are not, and the last step must
            // be exactly 1.0.
            EXPECT_GE(steps->size(), 3u);
            EXPECT_TRUE(std::is_sorted(steps->begin(), steps->end()));
            // back() on an empty vector is undefined; a run without progress counts as 0.0 and
            // fails here instead.
            EXPECT_EQ(steps->empty() ? 0.0 : steps->back(), 1.0);
        }
        runs.push_back(run);
        Close();
    }
    // The first run, the .bin, is the reference for the other two.
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].trace, runs[0].trace) << "format " << i;
        EXPECT_EQ(runs[i].programInfo, runs[0].programInfo);
        EXPECT_EQ(runs[i].programError, runs[0].programError);
        EXPECT_EQ(runs[i].verifyInfo, runs[0].verifyInfo);
        EXPECT_EQ(runs[i].verifyError, runs[0].verifyError);
        EXPECT_EQ(runs[i].programProgress, runs[0].programProgress);
    }
}

INSTANTIATE_TEST_SUITE_P(Products, ImageFormats, ::testing::Values(kFusemill, kLivemend, kMtpwright), CaseName());

struct SEmptyCase {
    const char* what;
    SProduct product;
    EImageFormat format;
};
void PrintTo(const SEmptyCase& c, std::ostream* os) { *os << c.what; }

class EmptyImage : public ProductOnBench, public ::testing::WithParamInterface<SEmptyCase> {};

TEST_P(EmptyImage, IsRefusedBeforeTheChipIsTouched) {
    // No Read ID comes before the offers, so the refusal must not depend on an identified chip.
    Open(GetParam().product);
    TraceSince();
    // A .bin of no bytes is one empty block; a HEX file of the end record alone has none.
    EXPECT_EQ(Offer(true, GetParam().format, {}), KV_MP_PROGRAM_FAILED);
    EXPECT_EQ(Error(), "The program file holds no bytes: nothing to program");
    // Verify refuses with its own code and wording, so the operator can tell which operation was
    // turned down.
    EXPECT_EQ(Offer(false, GetParam().format, {}), KV_MP_VERIFY_FAILED);
    EXPECT_EQ(Error(), "The program file holds no bytes: nothing to verify");
    // Covers both offers, since the trace was last emptied before Program.
    EXPECT_EQ(TraceSince(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Products, EmptyImage,
                         ::testing::Values(SEmptyCase{"Fusemill bin", kFusemill, EImageFormat::Bin},
                                           SEmptyCase{"Fusemill hex", kFusemill, EImageFormat::Hex},
                                           SEmptyCase{"Livemend bin", kLivemend, EImageFormat::Bin},
                                           SEmptyCase{"Livemend hex", kLivemend, EImageFormat::Hex},
                                           SEmptyCase{"Mtpwright bin", kMtpwright, EImageFormat::Bin},
                                           SEmptyCase{"Mtpwright hex", kMtpwright, EImageFormat::Hex}),
                         CaseName());

}  // namespace
