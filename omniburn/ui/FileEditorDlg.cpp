/*
 * Hosts the product's register-mapping pages in one fixed-size dialog and connects them to an
 * editing session that loads, saves and writes back their data. The first show reads the
 * configuration, creates the pages, lays the window out around them and then fills them from the
 * program file, in that order. Pages that cannot be created are left out and named in one warning
 * at the end. The session calls back into the dialog for its messages and file choosers, and
 * closing the window makes it write back.
 */
#include "omniburn/ui/FileEditorDlg.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>

#include <algorithm>

#include "omniburn/ui/DialogUnits.h"
#include "omniburn/ui/EditorTabControl.h"
#include "omniburn/ui/FileChooser.h"
#include "omniburn/ui/MessageBox.h"
#include "omniburn/ui/PageManager.h"
#include "omniburn/ui/PushButton.h"
#include "omniburn/ui/QtText.h"
#include "omniburn/ui/ScreenFit.h"
#include "shared/common/TextConvert.h"

namespace {

QRect DialogRect(int x, int y, int width, int height) {
    return {QPoint(KVDialogUnitsAcross(x), KVDialogUnitsDown(y)), KVDialogUnits(width, height)};
}

QRect Rect(const KVRect& r) { return {r.x, r.y, r.width, r.height}; }

// Counts from 1 for the reader: index 0 with the title Timing gives Page 1 "Timing", and without a
// title just Page 1.
std::wstring PageLabel(int index, const std::wstring& title) {
    std::wstring label = L"Page " + std::to_wstring(index + 1);
    if (!title.empty()) label += L" \"" + title + L"\"";
    return label;
}

}  // namespace

CKVMemFileEditorDlg::CKVMemFileEditorDlg(IKVMemProgramManager* manager, const std::wstring& productIniPath,
                                         ProgramFile* file, IKVMemFileEditorModule* module, QWidget* parent)
    : QDialog(parent),
      m_productIniPath(productIniPath),
      m_workspacePath(manager ? KVToWide(manager->GetWorkspacePath()) : L""),
      m_file(file),
      m_module(module),
      m_session(file, module, *this) {
    setWindowTitle(QStringLiteral("File Editor"));
    // 540 by 336 pixels: 309 * 7 / 4 and 177 * 19 / 10, both rounded down. LayOut starts from this
    // size and then fixes the final one.
    resize(KVDialogUnits(309, 177));
    m_tab = new CKVEditorTabControl(this);
    m_tab->setObjectName(QStringLiteral("tabControl"));
    m_tab->setGeometry(DialogRect(7, 7, 217, 118));
    m_pageArea = new QScrollArea(this);
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    m_pageArea->setFrameShape(QFrame::NoFrame);
    m_pageArea->setWidgetResizable(false);
    // Made without a parent because setWidget hands it to the scroll area, which owns it from then
    // on.
    m_pageHost = new QWidget;
    m_pageArea->setWidget(m_pageHost);
    // Enter in a page's edit must not press Load; Enter on a focused button presses it.
    m_load = new CKVPushButton(QStringLiteral("&Load"), this);
    m_load->setGeometry(DialogRect(177, 147, 50, 29));
    m_save = new CKVPushButton(QStringLiteral("&Save"), this);
    m_save->setGeometry(DialogRect(241, 148, 50, 29));
    connect(m_load, &QPushButton::clicked, this, [this] { m_session.Load(); });
    connect(m_save, &QPushButton::clicked, this, [this] { m_session.Save(); });
    connect(m_tab->Bar(), &QTabBar::currentChanged, this, &CKVMemFileEditorDlg::ShowPage);
}

CKVMemFileEditorDlg::~CKVMemFileEditorDlg() { RemovePages(); }

std::vector<QWidget*> CKVMemFileEditorDlg::Pages() const {
    std::vector<QWidget*> pages;
    for (const auto& manager : m_managers) pages.push_back(manager->Page());
    return pages;
}

// Builds the pages before the base class shows the window, so that it first appears already laid
// out and filled.
void CKVMemFileEditorDlg::setVisible(bool visible) {
    if (visible && !m_initialized) Initialize();
    QDialog::setVisible(visible);
}

void CKVMemFileEditorDlg::Initialize() {
    // Set before the work starts, so that another setVisible arriving meanwhile, for instance
    // while the warning is open, does not build the pages twice. closeEvent also reads it.
    m_initialized = true;
    const FileEditorConfig config = KVReadFileEditorConfig(m_productIniPath, m_workspacePath);
    RemovePages();
    m_tab->setGeometry(rect());

    std::wstring dropped;
    CreatePages(config, dropped);
    LayOut();
    // CreatePages keeps the tab bar silent, so no signal has shown the first page yet. With no
    // pages at all this shows nothing.
    ShowPage(0);
    m_session.FillFromProgramFile();

    std::wstring notes;
    for (const std::wstring& problem : config.problems) notes += problem + L"\r\n";
    if (!dropped.empty()) notes += L"These pages cannot be shown and are left out:\r\n" + dropped;
    if (!notes.empty()) ShowMessage(notes, MessageIcon::Warning);
}

void CKVMemFileEditorDlg::CreatePages(const FileEditorConfig& config, std::wstring& dropped) {
    // The first tab added becomes current and would call ShowPage before its manager is in
    // m_managers.
    const QSignalBlocker blocker(m_tab->Bar());
    for (size_t i = 0; i < config.pages.size(); ++i) {
        const FileEditorPageConfig& page = config.pages[i];
        auto manager = std::make_unique<CPageManager>();
        // The index counts configured pages, not tabs. If the second of three is dropped, the
        // warning calls it Page 2 and the third page gets tab index 1.
        const int index = static_cast<int>(i);
        // A page that is not there takes no tab and no part in any pass, so
        // every remaining page keeps its own group count.
        if (!manager->Create(PageLibraryPath(index), this, page.profilePath)) {
            dropped += PageLabel(index, page.title) + L": " + KVToWide(manager->Error()) + L"\r\n";
            continue;
        }
        IKVRegMappingPage* iface = manager->Interface();
        if (!iface) {
            dropped += PageLabel(index, page.title) + L": the page does not answer the page query\r\n";
            continue;
        }
        QWidget* window = manager->Page();
        if (window->parentWidget() != m_pageHost) window->setParent(m_pageHost);
        // Each page starts hidden; ShowPage reveals the one whose tab is selected.
        window->hide();
        m_session.AddPage(iface, page.groupCount, page.title);
        m_tab->Bar()->addTab(KVQt(page.title));
        // Tab and manager are added in the same pass, so tab index i belongs to m_managers[i].
        // ShowPage relies on this; a step that can fail must come before both.
        m_managers.push_back(std::move(manager));
    }
}

void CKVMemFileEditorDlg::LayOut() {
    int widest = 0;
    int tallest = 0;
    // The pages' own sizes are read here, before setGeometry below gives them all the same one.
    // Pages of 300 by 200 and 250 by 260 ask for room of 300 by 260.
    for (QWidget* page : Pages()) {
        widest = std::max(widest, page->width());
        tallest = std::max(tallest, page->height());
    }
    const QSize room = KVScreenRoom(this);
    const FileEditorGeometry g = KVLayOutFileEditor(width(), height(), m_tab->DisplayInsets(), !m_managers.empty(),
                                                    widest, tallest, m_load->height(), room.width(), room.height());
    // Laid out once for its pages: the window keeps that size.
    setFixedSize(g.clientWidth, g.clientHeight);
    m_tab->setGeometry(Rect(g.tab));
    // The page rectangle is measured inside the tab control, but the scroll area is a child of the
    // dialog, hence the shift by the control's position.
    m_pageArea->setGeometry(Rect(g.pages).translated(m_tab->pos()));
    // The scroll area and the tab control are overlapping siblings; the area must lie on top or
    // the control's frame would cover the pages.
    m_pageArea->raise();
    m_pageHost->resize(g.content.width, g.content.height);
    for (QWidget* page : Pages()) page->setGeometry(Rect(g.content));
    m_load->setGeometry(Rect(g.load));
    m_save->setGeometry(Rect(g.save));
}

// Hides the previous page before showing the new one. An index outside the page list, such as the
// -1 of a tab bar without tabs, leaves no page shown.
void CKVMemFileEditorDlg::ShowPage(int index) {
    const std::vector<QWidget*> pages = Pages();
    if (m_current >= 0 && m_current < int(pages.size())) pages[m_current]->hide();
    if (index >= 0 && index < int(pages.size())) {
        QWidget* page = pages[index];
        page->show();
        page->raise();
        page->setFocus();
        m_pageArea->ensureVisible(0, 0);
    }
    m_current = index;
}

void CKVMemFileEditorDlg::RemovePages() {
    m_managers.clear();
    // Each removal of the current tab would otherwise emit currentChanged and run ShowPage in the
    // middle of the teardown.
    const QSignalBlocker blocker(m_tab->Bar());
    while (m_tab->Bar()->count() > 0) m_tab->Bar()->removeTab(0);
    m_current = -1;
}

// By its versioned name (libPagewell.so.1), as the platform searches for it:
// beside the program, or in the installation's library folder, through the
// program's $ORIGIN run path.
std::string CKVMemFileEditorDlg::PageLibraryPath(int) const { return OMNIBURN_PAGE_LIBRARY; }

void CKVMemFileEditorDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    KVFitToScreen(this);
}

void CKVMemFileEditorDlg::closeEvent(QCloseEvent* event) {
    // A dialog that was never shown has no pages, so there is nothing to write back.
    if (m_initialized) m_session.WriteBack();
    QDialog::closeEvent(event);
}

void CKVMemFileEditorDlg::ShowMessage(const std::wstring& text, MessageIcon icon) {
    QString shown = KVQt(text);
    // The notes are built with "\r\n" after each entry; Qt gets plain line feeds, and trimming
    // takes off the last one.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    KVShowMessage(this, shown.trimmed(), icon);
}

bool CKVMemFileEditorDlg::ChooseFileToOpen(const std::vector<FileFilter>& filters, std::wstring& path) {
    return KVChooseFileToOpen(this, QStringLiteral("Editor"), KVQt(m_workspacePath), filters, path);
}

bool CKVMemFileEditorDlg::ChooseFileToSave(const std::vector<FileFilter>& filters,
                                           const std::wstring& defaultExtension, std::wstring& path) {
    // Whatever the caller passed is dropped, so the chooser sees no suggested file and opens in
    // the folder remembered for "Editor", or in the workspace.
    path.clear();
    return KVChooseFileToSave(this, QStringLiteral("Editor"), KVQt(m_workspacePath), filters, defaultExtension, path);
}
