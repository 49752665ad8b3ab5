// The Setting page: what it shows from the product INI file, what it
// writes back when an edit loses the focus, and the keys it swallows.
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "shared/common/PrivateProfile.h"
#include "shared/common/TextConvert.h"
#include "tests/plugins/livemend/PageHost.h"
#include "tests/support/CaseName.h"

namespace {

// The key's text in section "AddressConfig", "(absent)" when it is not there.
std::string Stored(const std::string& ini, const wchar_t* key) {
    CPrivateProfile profile;
    profile.SetFileName(KVToWide(ini).c_str(), 0);
    return KVToNarrow(profile.GetString(L"AddressConfig", key, L"(absent)"));
}

// Tab indexes in the order the plug-in returns its pages; PagesAreSettingThenInfo checks that
// order.
enum { SETTING = 0, INFO = 1 };

// Storing hangs on focus changes, so these tests drive real focus and key events. The host's spare
// edit gives the focus somewhere to go outside the page.
class LivemendSettingPage : public PageHost {
protected:
    std::string Product(const std::string& content) { return m_dir.Write("ProductList/PM4631.ini", content); }

    // Types `text` into the edit in place of what it held, then moves the
    // focus to the spare edit.
    void Enter(QLineEdit* edit, const QString& text, bool leave = true) {
        edit->setFocus(Qt::TabFocusReason);
        // Without real focus there would be no focus loss later, and so no store. A failed
        // assertion returns from this helper alone; the calling test runs on.
        ASSERT_TRUE(edit->hasFocus());
        edit->clear();
        QTest::keyClicks(edit, text);
        // Passing false for `leave` keeps the typed text pending in the edit, with nothing stored
        // yet.
        if (leave) m_spare->setFocus(Qt::TabFocusReason);
    }
};

TEST_F(LivemendSettingPage, PagesAreSettingThenInfo) {
    Open(Product("[ProgramAlgorithm]\nLibrary=libLivemend.so\n"));
    ASSERT_EQ(m_tabs->count(), 2);
    EXPECT_EQ(m_tabs->tabText(SETTING), "Setting");
    EXPECT_EQ(m_tabs->tabText(INFO), "Info");
}

TEST_F(LivemendSettingPage, AbsentKeysShowTheDefaultsAndWriteNothing) {
    const std::string content = "[ProgramAlgorithm]\nLibrary=libLivemend.so\n";
    const std::string ini = Product(content);
    Open(ini);
    EXPECT_EQ(Child<QLineEdit>(SETTING, "slaveAddress1")->text(), "0x11");
    EXPECT_EQ(Child<QLineEdit>(SETTING, "onlineAddress")->text(), "0x22");
    // Comparing the whole file shows that displaying defaults does not add the missing keys.
    EXPECT_EQ(TempDir::Read(ini), content);
}

TEST_F(LivemendSettingPage, StoredTextsAreShownAsTheyStand) {
    Open(Product("[AddressConfig]\nSlaveAddress1=17\nOnlineAddress=0x0022334455667788990011\n"));
    // 17 equals 0x11, yet the text is not rewritten on loading. The rewriting happens when an edit
    // is left.
    EXPECT_EQ(Child<QLineEdit>(SETTING, "slaveAddress1")->text(), "17");
    // Read into 20 characters: 19 and the terminator.
    EXPECT_EQ(Child<QLineEdit>(SETTING, "onlineAddress")->text(), "0x00223344556677889");
}

struct Case {
    const char* what;
    const char* typed;
    const char* stored;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Derives from the page fixture, so the parameterized cases get the same Product() and Enter()
// helpers.
class LivemendSettingRewrite : public LivemendSettingPage, public ::testing::WithParamInterface<Case> {};

TEST_P(LivemendSettingRewrite, LeavingAnEditStoresItsRewrittenText) {
    const Case& c = GetParam();
    const std::string ini = Product("[AddressConfig]\nSlaveAddress1=0x11\nOnlineAddress=0x22\n");
    Open(ini);
    for (const char* name : {"slaveAddress1", "onlineAddress"}) {
        auto* edit = Child<QLineEdit>(SETTING, name);
        Enter(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), c.stored) << name;
    }
    // The entire file is compared, so a changed key order, an extra key or a lost section would
    // fail as well.
    EXPECT_EQ(TempDir::Read(ini), std::string("[AddressConfig]\nSlaveAddress1=") + c.stored +
                                      "\nOnlineAddress=" + c.stored + "\n");
}

// Whatever form was typed, the stored one is a lower-case 0x and two upper-case digits: decimal 34
// is 2 * 16 + 2 and becomes 0x22, and 0x7f becomes 0x7F.
INSTANTIATE_TEST_SUITE_P(Cases, LivemendSettingRewrite,
                         ::testing::Values(Case{"decimal", "34", "0x22"},              //
                                           Case{"seventeen", "17", "0x11"},            //
                                           Case{"upper case X", "0X33", "0x33"},       //
                                           Case{"hex digits", "0x7f", "0x7F"}),
                         CaseName());

class LivemendSettingRefusal : public LivemendSettingPage, public ::testing::WithParamInterface<const char*> {};

TEST_P(LivemendSettingRefusal, KeepsTheAddressItHadAndSaysWhy) {
    const std::string content = "[AddressConfig]\nSlaveAddress1=0x11\nOnlineAddress=0x22\n";
    const std::string ini = Product(content);
    Open(ini);
    auto* slave = Child<QLineEdit>(SETTING, "slaveAddress1");
    Enter(slave, QString::fromLatin1(GetParam()));
    EXPECT_EQ(slave->text(), "0x11");
    // The file must stay identical, so a refused text is neither stored nor replaced by some
    // nearby valid value.
    EXPECT_EQ(TempDir::Read(ini), content) << "nothing made up is stored";
    EXPECT_EQ(Child<QLabel>(SETTING, "note")->text().toStdString(),
              std::string("\"") + GetParam() + "\" is not an address (0x00 to 0xFF, or 0 to 255): SlaveAddress1 stays 0x11");
    // The refusal must not leave the edit stuck: the next good address is stored and the note
    // disappears.
    Enter(slave, QStringLiteral("0x12"));
    EXPECT_EQ(Stored(ini, L"SlaveAddress1"), "0x12");
    EXPECT_EQ(Child<QLabel>(SETTING, "note")->text(), "") << "a good address clears the note";
}

// These cover a value above 8 bits, text without digits, an empty edit, trailing characters and a
// negative number. For the empty edit the note quotes an empty pair of marks.
INSTANTIATE_TEST_SUITE_P(Texts, LivemendSettingRefusal, ::testing::Values("0x123", "abc", "", "34h", "-1"));

// Leaving an edit stores it without checking for a change, so a default that was merely displayed
// becomes a real key. The other address, whose edit was not visited, stays absent.
TEST_F(LivemendSettingPage, LeavingAnUnchangedEditStillWritesItsKey) {
    const std::string ini = Product("[ProgramAlgorithm]\nLibrary=libLivemend.so\n");
    Open(ini);
    auto* slave = Child<QLineEdit>(SETTING, "slaveAddress1");
    slave->setFocus(Qt::TabFocusReason);
    m_spare->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Stored(ini, L"SlaveAddress1"), "0x11");
    EXPECT_EQ(Stored(ini, L"OnlineAddress"), "(absent)");
}

TEST_F(LivemendSettingPage, EnterAndEscapeNeitherCloseThePageNorRewriteTheText) {
    const std::string content = "[ProgramAlgorithm]\nLibrary=libLivemend.so\n";
    const std::string ini = Product(content);
    Open(ini);
    auto* online = Child<QLineEdit>(SETTING, "onlineAddress");
    Enter(online, QStringLiteral("34"), false);
    // A plain QDialog closes on Escape and may accept on Return or Enter, which would take the
    // page away in the middle of an edit.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(online, key);
        // Visibility is the check that catches Escape: a rejected dialog has result 0 too, so the
        // result below would only expose an accept.
        EXPECT_TRUE(m_dialog->isVisible()) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(m_dialog->result(), 0);
        // Still "34" and not "0x22": Return does not count as leaving the edit, so the rewriting
        // has not run.
        EXPECT_EQ(online->text(), "34");
        EXPECT_TRUE(online->hasFocus());
    }
    EXPECT_EQ(TempDir::Read(ini), content);
    // The page itself swallows them too.
    Page(SETTING)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Page(SETTING), Qt::Key_Escape);
    EXPECT_TRUE(m_dialog->isVisible());
    // Only leaving the edit stores it.
    online->setFocus(Qt::TabFocusReason);
    m_spare->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(online->text(), "0x22");
    EXPECT_EQ(Stored(ini, L"OnlineAddress"), "0x22");
    // Each edit writes its own key, so storing one address does not bring the other into the file.
    EXPECT_EQ(Stored(ini, L"SlaveAddress1"), "(absent)");
}

}  // namespace
