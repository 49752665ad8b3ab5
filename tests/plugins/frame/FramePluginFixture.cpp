// A plug-in made of the frame and nothing else, for the frame's own tests.
// Its "chip" is the product INI file: [Test] Ready makes it ready, ChipID is
// the ID it reads and ReadResult the result of that read.
#include <QLabel>

#include "plugins/frame/PluginExports.h"
#include "plugins/frame/PluginFrame.h"
#include "shared/TextConvert.h"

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
        const int result = Profile().GetInt(L"Test", L"ReadResult", 0);
        if (result >= 0) idText = KVToNarrow(Profile().GetString(L"Test", L"ChipID", L""));
        return result;
    }
    void CreatePages(std::vector<QWidget*>& pages) override {
        for (const char* title : {"Setting", "Info"}) {
            auto* page = new QLabel(title);
            page->setWindowTitle(title);
            pages.push_back(page);
        }
    }
};

KV_PLUGIN_EXPORTS(CKVFrameTestPlugin)
