// A page's two views of a group, its field controls and its bytes, stay in
// step, and what the operator types reaches the exchanged buffer at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "tests/pagewell/PagewellFixture.h"

namespace {

// Opens a page made from kTwoGroups in a visible host window and works it as an operator and a
// host would. Show pushes bytes in through SetPageData, Type and the clicks act on the controls,
// and Group0 fetches the bytes a host would receive. Each test changes one side and checks the
// others: field controls, byte edits and exchange buffer.
class PageWidgets : public PagewellTest {
protected:
    void SetUp() override {
        PagewellTest::SetUp();
        page = Page(kTwoGroups);
        ASSERT_NE(page, nullptr);
        iface = QueryPage(page);
        ASSERT_NE(iface, nullptr);
        // The page is a child of the host window, so it becomes visible only when that window is
        // shown too.
        host.window.show();
        page->show();
    }
    // Controls are looked up by Qt object name: a field's control has the field's name, a byte's
    // edit is called like Group0.Byte1.
    template <typename Control>
    Control* Find(const char* name) {
        auto* control = page->findChild<Control*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // Group 0's four data bytes as the host would get them now.
    std::vector<uint8_t> Group0() {
        PageBytes buffer(iface);
        // Data starts at offset 10: four bytes of buffer header, then the group's index, size and
        // four address bytes.
        return std::vector<uint8_t>(buffer.Bytes() + 10, buffer.Bytes() + 14);
    }
    // Starts from the page's own buffer so that the headers match what SetPageData expects. Pass
    // exactly four bytes; more would run into the field mask.
    void Show(std::vector<uint8_t> group0) {
        PageBytes buffer(iface);
        std::copy(group0.begin(), group0.end(), buffer.Bytes() + 10);
        ASSERT_EQ(iface->SetPageData(&buffer.data), 0);
    }
    // Selecting all makes the first key replace the old text. Keys arrive one by one, so the page
    // also sees every intermediate text.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    QWidget* page = nullptr;
    IKVRegMappingPage* iface = nullptr;
};

TEST_F(PageWidgets, SetPageDataShowsFieldsAndBytes) {
    // TC=0x13, RANGE=2 (High), LOCK=1; OSC=0x2AB.
    Show({0x5A, 0xD3, 0xAB, 0x02});
    EXPECT_EQ(Find<QLineEdit>("VREF")->text(), "0x5A");
    EXPECT_EQ(Find<QLineEdit>("TC")->text(), "19");
    EXPECT_TRUE(Find<QCheckBox>("LOCK")->isChecked());
    EXPECT_EQ(Find<QComboBox>("RANGE")->currentText(), "High");
    EXPECT_EQ(Find<QLineEdit>("OSC")->text(), "0x2AB");
    EXPECT_EQ(Find<QLineEdit>("Group0.Byte1")->text(), "D3");
    EXPECT_EQ(Find<QLineEdit>("Group0.Byte3")->text(), "02");
}

TEST_F(PageWidgets, TypedFieldReachesBytesAndBufferAtOnce) {
    Show({0x00, 0x00, 0x00, 0x00});
    Type(Find<QLineEdit>("OSC"), "0x3c5");
    // No focus change, no Enter: the window may close right now.
    EXPECT_EQ(Group0(), (std::vector<uint8_t>{0x00, 0x00, 0xC5, 0x03}));
    EXPECT_EQ(Find<QLineEdit>("Group0.Byte2")->text(), "C5");
    EXPECT_EQ(Find<QLineEdit>("OSC")->text(), "0x3c5") << "the edit being typed in is left alone";
    // Enter rewrites the text in the field's own form, here with upper-case digits.
    QTest::keyClick(Find<QLineEdit>("OSC"), Qt::Key_Return);
    EXPECT_EQ(Find<QLineEdit>("OSC")->text(), "0x3C5");
}

TEST_F(PageWidgets, TypedByteReachesFields) {
    Show({0x00, 0x00, 0x00, 0x00});
    Type(Find<QLineEdit>("Group0.Byte1"), "a5");
    EXPECT_EQ(Group0(), (std::vector<uint8_t>{0x00, 0xA5, 0x00, 0x00}));
    // 0xA5 is 1 01 00101 in binary: LOCK 1, RANGE 1 (Mid) and TC 5.
    EXPECT_EQ(Find<QLineEdit>("TC")->text(), "5");
    EXPECT_TRUE(Find<QCheckBox>("LOCK")->isChecked());
    EXPECT_EQ(Find<QComboBox>("RANGE")->currentText(), "Mid");
}

TEST_F(PageWidgets, ValueBeyondTheFieldIsNotTaken) {
    Show({0x00, 0x00, 0x00, 0x00});
    QLineEdit* tc = Find<QLineEdit>("TC");
    Type(tc, "32");  // TC has five bits
    EXPECT_EQ(Group0()[1], 0x03) << "3 was typed first and fits";
    QTest::keyClick(tc, Qt::Key_Return);
    // 32 is above the field's maximum of 31, so the value stays at 3 and Enter brings the text
    // back to it.
    EXPECT_EQ(tc->text(), "3");
    EXPECT_EQ(Group0()[1], 0x03);
}

TEST_F(PageWidgets, CheckBoxAndListChangeTheirBitsOnly) {
    // 0x1F fills TC. LOCK adds bit 7 for 0x9F, then RANGE going from 0 to 1 adds bit 5 for 0xBF,
    // with TC untouched throughout.
    Show({0x00, 0x1F, 0x00, 0x00});
    Find<QCheckBox>("LOCK")->click();
    EXPECT_EQ(Group0()[1], 0x9F);
    QComboBox* range = Find<QComboBox>("RANGE");
    range->setFocus();
    QTest::keyClick(range, Qt::Key_Down);
    EXPECT_EQ(range->currentText(), "Mid");
    EXPECT_EQ(Group0()[1], 0xBF);
}

TEST_F(PageWidgets, ListShowsAValueItDoesNotName) {
    Show({0x00, 0x60, 0x00, 0x00});  // RANGE=3
    QComboBox* range = Find<QComboBox>("RANGE");
    EXPECT_EQ(range->currentText(), "3 (not listed)");
    EXPECT_EQ(Group0()[1], 0x60) << "showing a value does not change it";
    Show({0x00, 0x20, 0x00, 0x00});
    EXPECT_EQ(range->currentText(), "Mid");
    // The entry for the unlisted value is gone again, leaving the profile's three.
    EXPECT_EQ(range->count(), 3);
}

}  // namespace
