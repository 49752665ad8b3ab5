// One letter reaches one thing: in every window of the program (the main
// window on each of its tabs with the demo's plug-in pages, the file
// editor on each page, Records, Properties, the read-all viewer, the About
// box), Alt and a letter belong to one visible widget or top-level menu;
// within each menu every item has a letter of its own.
#include <QAbstractButton>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>

#include <map>

#include "omniburn/ui/AboutDlg.h"
#include "omniburn/ui/EditorTabControl.h"
#include "omniburn/ui/FileEditorDlg.h"
#include "omniburn/ui/PropertiesDlg.h"
#include "omniburn/ui/RecordsDlg.h"
#include "tests/omniburn/ui/UiFixture.h"

namespace {

// The letter after a single '&', lower case; none for a text without one.
QChar MnemonicOf(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// Texts by letter; what shares a letter is a clash, named with its scope.
class Letters {
public:
    explicit Letters(std::string scope) : m_scope(std::move(scope)) {}
    void Add(const QString& text) {
        const QChar letter = MnemonicOf(text);
        if (!letter.isNull()) m_texts[letter].push_back(text.toStdString());
    }
    void AddMenuBar(const QMenuBar* bar) {
        for (QAction* action : bar->actions()) Add(action->text());
    }
    // The visible widgets of `root` that take a mnemonic.
    void AddVisible(const QWidget* root) {
        for (const QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            if (auto* button = qobject_cast<const QAbstractButton*>(w)) Add(button->text());
            if (auto* label = qobject_cast<const QLabel*>(w); label && label->buddy()) Add(label->text());
            if (auto* group = qobject_cast<const QGroupBox*>(w)) Add(group->title());
            if (auto* tabs = qobject_cast<const QTabBar*>(w))
                for (int i = 0; i < tabs->count(); ++i) Add(tabs->tabText(i));
        }
    }
    std::vector<std::string> Clashes() const {
        std::vector<std::string> clashes;
        for (const auto& [letter, texts] : m_texts) {
            if (texts.size() < 2) continue;
            std::string line = m_scope + ": '" + QString(letter).toStdString() + "' for";
            for (const std::string& t : texts) line += " \"" + t + "\"";
            clashes.push_back(line);
        }
        return clashes;
    }

private:
    std::string m_scope;
    std::map<QChar, std::vector<std::string>> m_texts;
};

class Mnemonics : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        UseDemoWorkspace();
    }
    void Check(const Letters& letters) {
        for (const std::string& clash : letters.Clashes()) clashes.push_back(clash);
    }
    // Each menu's items among themselves, and each submenu's.
    void CheckMenu(QMenu* menu, const std::string& scope) {
        Letters letters(scope);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            letters.Add(action->text());
            if (action->menu()) CheckMenu(action->menu(), scope + " > " + action->text().remove('&').toStdString());
        }
        Check(letters);
    }
    // The main window on each of its tabs: the menu bar, the log pane and the tab shown.
    void CheckMainWindow(const std::string& product) {
        QTabWidget* tabs = window->Tabs();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            Letters letters("main window, " + product + ", tab " + tabs->tabText(i).toStdString());
            letters.AddMenuBar(window->menuBar());
            letters.AddVisible(window.get());
            Check(letters);
        }
        tabs->setCurrentIndex(0);
    }
    void CheckDialog(QWidget* dialog, const std::string& scope) {
        Letters letters(scope);
        letters.AddVisible(dialog);
        Check(letters);
    }

    std::vector<std::string> clashes;
};

TEST_F(Mnemonics, EachLetterReachesOneThingInEveryWindowAndMenu) {
    Open();
    for (const char* product : {"PM4631 Online", "PM4631 MTP", "AC912x OTP"}) {
        Choose(product);
        CheckMainWindow(product);
    }
    // Every menu, the board list filled in.
    emit window->BoardMenu()->aboutToShow();
    ASSERT_TRUE(WaitFor([&] {
        return !window->BoardMenu()->actions().isEmpty() &&
               !window->BoardMenu()->actions().front()->text().startsWith(QStringLiteral("Looking"));
    }));
    for (QAction* action : window->menuBar()->actions())
        CheckMenu(action->menu(), "menu " + action->text().remove('&').toStdString());

    // The file editor on each of its pages.
    Load(workspace + "/samples/AC912x.qmf");
    bool edited = false;
    modals.Expect([&](QWidget* dialog) {
        auto* editor = dynamic_cast<CKVMemFileEditorDlg*>(dialog);
        ASSERT_NE(editor, nullptr);
        for (int i = 0; i < editor->TabControl()->Bar()->count(); ++i) {
            editor->TabControl()->Bar()->setCurrentIndex(i);
            CheckDialog(editor, "file editor, page " + std::to_string(i));
        }
        edited = true;
        editor->reject();
    });
    window->FileEditorAction()->trigger();
    ASSERT_TRUE(edited);

    // The read-all viewer after a Read of the chip.
    bool viewed = false;
    modals.Expect([&](QWidget* dialog) {
        CheckDialog(dialog, "read-all viewer");
        viewed = true;
        static_cast<QDialog*>(dialog)->accept();
    });
    Click(Page().ReadButton());
    WaitIdle();
    ASSERT_TRUE(viewed);

    window->OpenRecords();
    CheckDialog(window->RecordsWindow(), "records");
    CKVPropertiesDlg properties(window.get(), QString::fromStdString(workspace));
    properties.show();
    CheckDialog(&properties, "properties");
    CAboutDlg about(window.get());
    about.show();
    CheckDialog(&about, "about");

    EXPECT_THAT(clashes, ::testing::IsEmpty());
}

TEST(MnemonicLetters, AreTheLetterAfterASingleAmpersand) {
    EXPECT_EQ(MnemonicOf(QStringLiteral("Produ&ct")), QLatin1Char('c'));
    EXPECT_EQ(MnemonicOf(QStringLiteral("&Verify")), QLatin1Char('v'));
    EXPECT_TRUE(MnemonicOf(QStringLiteral("Tom && Jerry")).isNull());
    EXPECT_EQ(MnemonicOf(QStringLiteral("A && &B")), QLatin1Char('b'));
    EXPECT_TRUE(MnemonicOf(QStringLiteral("Trailing&")).isNull());
}

}  // namespace
