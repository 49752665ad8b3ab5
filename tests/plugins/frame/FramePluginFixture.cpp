// A plug-in made of the frame and nothing else, for the frame's own tests.
// Its "chip" is the product INI file: [Test] Ready makes it ready, ChipID is
// the ID it reads and ReadResult the result of that read. Program and
// Verify answer 0 and leave the runs they were given in the info message
// ("0x0+16 0x20+8"); Read fills bytes with (address & 0xFF). Throw names
// the operation (ReadID, BlankCheck, Program, Verify, Read) that throws
// std::runtime_error instead, ThrowOther one that throws an int.
#include <QLabel>

#include <stdexcept>

#include "plugins/frame/Format.h"
#include "plugins/frame/PluginExports.h"
#include "plugins/frame/PluginFrame.h"
#include "shared/common/TextConvert.h"

class CKVFrameTestPlugin : public CKVPluginFrame {
public:
    CKVFrameTestPlugin(IKVMemProgramManager* manager, const char* productIniPath)
        : CKVPluginFrame(manager, productIniPath, "FrameTest", OMNIBURN_FILE_VERSION) {
        SetMemoryMap({{"Region A", 0, 16}, {"Region B", 0x100, 32}});
        SetCapabilities(0x5C);
        SetReady(Profile().GetInt(L"Test", L"Ready", 0) != 0);
    }

protected:
    int ReadChipID(std::string& idText) override {
        MaybeThrow("ReadID");
        const int result = Profile().GetInt(L"Test", L"ReadResult", 0);
        if (result >= 0) idText = KVToNarrow(Profile().GetString(L"Test", L"ChipID", L""));
        return result;
    }
    int OnBlankCheck() override {
        MaybeThrow("BlankCheck");
        return 0;
    }
    int OnProgramImage(const CKVProgramImage& image) override {
        MaybeThrow("Program");
        return Runs(image);
    }
    int OnVerifyImage(const CKVProgramImage& image) override {
        MaybeThrow("Verify");
        return Runs(image);
    }
    int OnRead(uint32_t start, uint32_t length, uint8_t* buffer) override {
        MaybeThrow("Read");
        for (uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(start + i);
        return 0;
    }
    void CreatePages(std::vector<QWidget*>& pages) override {
        for (const char* title : {"Setting", "Info"}) {
            auto* page = new QLabel(title);
            page->setWindowTitle(title);
            pages.push_back(page);
        }
    }

private:
    void MaybeThrow(const std::string& operation) {
        if (KVToNarrow(Profile().GetString(L"Test", L"Throw", L"")) == operation)
            throw std::runtime_error("the fixture's " + operation + " throws");
        if (KVToNarrow(Profile().GetString(L"Test", L"ThrowOther", L"")) == operation) throw 42;
    }
    int Runs(const CKVProgramImage& image) {
        std::string text;
        for (const SKVImageRun& run : image.Runs())
            text += KVFormat("%s0x%X+%zu", text.empty() ? "" : " ", run.start, run.bytes.size());
        Messages().SetInfo(text);
        return 0;
    }
};

KV_PLUGIN_EXPORTS(CKVFrameTestPlugin)
