// The Info page's file values: the checksum word at 0x3FF8 and the CRC-8
// byte at 0x3FFC of the loaded program file, refreshed when the page is
// shown or gains the focus.
#include <QLineEdit>

#include <vector>

#include "omniburn/core/image/ProgramFile.h"
#include "tests/plugins/livemend/PageHost.h"

namespace {

enum { SETTING = 0, INFO = 1 };

class LivemendInfoPage : public PageHost {
protected:
    ~LivemendInfoPage() override {
        for (ProgramFile* file : m_files) PF_Close(file);
    }

    // A raw image of `size` bytes with the checksum word 0x12345678 and the
    // CRC-8 byte 0x9A where they belong.
    ProgramFile* Image(size_t size) {
        std::vector<uint8_t> bytes(size, 0xFF);
        const uint8_t fields[5] = {0x78, 0x56, 0x34, 0x12, 0x9A};
        for (size_t i = 0; i < sizeof fields && 0x3FF8 + i < size; ++i) bytes[0x3FF8 + i] = fields[i];
        const std::string path = m_dir.Write("image" + std::to_string(m_files.size()) + ".bin",
                                             std::string(bytes.begin(), bytes.end()));
        ProgramFile* file = nullptr;
        EXPECT_EQ(PF_LoadBin(&file, path.c_str()), 0);
        m_files.push_back(file);
        return file;
    }

    void ShowInfo() {
        m_tabs->setCurrentIndex(SETTING);
        m_tabs->setCurrentIndex(INFO);
    }
    QString Text(const char* name) const { return Child<QLineEdit>(INFO, name)->text(); }

    std::vector<ProgramFile*> m_files;
};

TEST_F(LivemendInfoPage, ShowsTheFileValuesOnEveryVisit) {
    Open(m_dir.Write("ProductList/PM4631.ini", "[ProgramAlgorithm]\nLibrary=libLivemend.so\n"));
    ShowInfo();
    EXPECT_EQ(Text("fileChecksum"), "");
    EXPECT_EQ(Text("fileCrc8"), "");

    m_manager.SetProgramFile(Image(16384));
    ShowInfo();
    EXPECT_EQ(Text("fileChecksum"), "0x12345678");
    EXPECT_EQ(Text("fileCrc8"), "0x9A");

    // A file that ends before the fields leaves them empty, one that ends
    // between them shows the word only.
    m_manager.SetProgramFile(Image(0x3FF8));
    ShowInfo();
    EXPECT_EQ(Text("fileChecksum"), "");
    EXPECT_EQ(Text("fileCrc8"), "");
    m_manager.SetProgramFile(Image(0x3FFC));
    Page(INFO)->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(Text("fileChecksum"), "0x12345678");
    EXPECT_EQ(Text("fileCrc8"), "");

    // No file loaded any more: no values of a file that is gone.
    m_manager.SetProgramFile(nullptr);
    ShowInfo();
    EXPECT_EQ(Text("fileChecksum"), "");
}

TEST_F(LivemendInfoPage, WithoutABoardTheChipValuesStayEmpty) {
    Open(m_dir.Write("ProductList/PM4631.ini", "[ProgramAlgorithm]\nLibrary=libLivemend.so\n"));
    m_manager.SetProgramFile(Image(16384));
    ShowInfo();
    EXPECT_EQ(Text("fileCrc8"), "0x9A");
    EXPECT_EQ(Text("chipChecksum"), "");
    EXPECT_EQ(Text("chipCrc8"), "");
}

}  // namespace
