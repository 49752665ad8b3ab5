#pragma once
// Livemend's pages in a window as the host shows them: the plug-in loaded
// from the build's workspace folder, its pages in a dialog that closes on
// Enter (default button) and Escape, beside a spare edit that takes the
// focus away from a page.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/plugins/frame/LoadedPlugin.h"
#include "tests/plugins/frame/TestManager.h"
#include "tests/plugins/livemend/TestApplication.h"
#include "tests/support/TempDir.h"

inline const std::string kLivemendPlugin = OMNIBURN_BIN_DIR "/workspace/libLivemend.so";

class PageHost : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_pages) m_pages->DestroyPages();
        m_dialog.reset();
        m_plugin.reset();
    }

    // Loads the plug-in on `productIni` and shows its pages in the dialog.
    void Open(const std::string& productIni, IKVMemProgramManager* manager = nullptr) {
        m_plugin = std::make_unique<LoadedPlugin>(kLivemendPlugin, manager ? manager : &m_manager, productIni);
        ASSERT_NE(m_plugin->Get(), nullptr);
        m_pages = m_plugin->ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE);
        ASSERT_NE(m_pages, nullptr);
        QWidget** pages = m_pages->GetPages();
        ASSERT_NE(pages, nullptr);
        m_dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(m_dialog.get());
        m_tabs = new QTabWidget;
        for (QWidget** page = pages; *page; ++page) m_tabs->addTab(*page, (*page)->windowTitle());
        layout->addWidget(m_tabs);
        m_spare = new QLineEdit;
        layout->addWidget(m_spare);
        auto* ok = new QPushButton(QStringLiteral("OK"));
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, m_dialog.get(), &QDialog::accept);
        layout->addWidget(ok);
        m_dialog->show();
        m_dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    }

    QWidget* Page(int index) const { return m_tabs->widget(index); }
    template <typename W>
    W* Child(int page, const char* name) const {
        W* w = Page(page)->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    TestApplication m_app;
    TempDir m_dir;
    TestManager m_manager;
    std::unique_ptr<LoadedPlugin> m_plugin;
    IKVMemCustomPageModule* m_pages = nullptr;
    std::unique_ptr<QDialog> m_dialog;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_spare = nullptr;
};
