#pragma once
// The built-in file editor ("File Editor"): the product's register-mapping
// pages in a tab control, filled from the program file, written back into it
// when the window is closed (not when it is dismissed with Escape), and Load
// and Save of the editor data file or of the plug-in's own format. The
// pages sit in a scrolling area over the tab control's display area, so
// that the dialog fits its screen and its buttons stay in reach.

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "omniburn/core/image/FileEditorConfig.h"
#include "omniburn/core/image/FileEditorPrompts.h"
#include "omniburn/core/image/FileEditorSession.h"
#include "shared/KVGCUInterface.h"
#include "shared/KVMemProgram.h"

class CKVEditorTabControl;
class CPageManager;
class QPushButton;
class QScrollArea;

class CKVMemFileEditorDlg : public QDialog, public CKVGCUInterface, private IFileEditorPrompts {
public:
    CKVMemFileEditorDlg(IKVMemProgramManager* manager, const std::wstring& productIniPath, ProgramFile* file,
                        IKVMemFileEditorModule* module, QWidget* parent = nullptr);
    ~CKVMemFileEditorDlg() override;

    // The code of the last Load or Save; 0 when there was none.
    int EditorResult() const { return m_session.Result(); }
    // It wrote something: into the program file on close, or a saved file.
    bool Wrote() const { return m_session.Wrote(); }

    CKVEditorTabControl* TabControl() const { return m_tab; }
    QPushButton* LoadButton() const { return m_load; }
    QPushButton* SaveButton() const { return m_save; }
    // What the pages are seen through; it scrolls when the screen is too small for them.
    QScrollArea* PageArea() const { return m_pageArea; }
    // The page windows that exist, in tab order.
    std::vector<QWidget*> Pages() const;
    int CurrentPage() const { return m_current; }

    // The pages are made, laid out and filled the first time the dialog is shown.
    void setVisible(bool visible) override;

    // CKVGCUInterface: the pages' host window; the hooks keep the contract's answers.
    QWidget* GetHostWindow() override { return this; }

protected:
    // The page library for configured page `page`: libPagewell.so.1.
    virtual std::string PageLibraryPath(int page) const;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Initialize();
    void CreatePages(const FileEditorConfig& config, std::wstring& dropped);
    void LayOut();
    void ShowPage(int index);
    void RemovePages();

    // IFileEditorPrompts
    void ShowMessage(const std::wstring& text, MessageIcon icon) override;
    bool ChooseFileToOpen(const std::vector<FileFilter>& filters, std::wstring& path) override;
    bool ChooseFileToSave(const std::vector<FileFilter>& filters, const std::wstring& defaultExtension,
                          std::wstring& path) override;

    std::wstring m_productIniPath;
    std::wstring m_workspacePath;
    ProgramFile* m_file;
    IKVMemFileEditorModule* m_module;
    FileEditorSession m_session;
    bool m_initialized = false;

    CKVEditorTabControl* m_tab;
    QScrollArea* m_pageArea;
    QWidget* m_pageHost;  // the pages' parent inside m_pageArea
    QPushButton* m_load;
    QPushButton* m_save;
    std::vector<std::unique_ptr<CPageManager>> m_managers;
    int m_current = -1;
};
