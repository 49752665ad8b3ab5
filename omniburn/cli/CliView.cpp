#include "omniburn/cli/CliView.h"

#include <unistd.h>

#include "shared/TextConvert.h"

CliView::CliView() : m_terminal(isatty(STDERR_FILENO) == 1) {}

void CliView::ClearProgressLocked() {
    if (m_shownPercent < 0) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_shownPercent = -1;
}

void CliView::ClearProgress() {
    std::lock_guard lock(m_mutex);
    ClearProgressLocked();
}

void CliView::PrintLine(const std::string& line) {
    std::lock_guard lock(m_mutex);
    ClearProgressLocked();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void CliView::Note(const std::string& text) {
    std::lock_guard lock(m_mutex);
    ClearProgressLocked();
    std::fprintf(stderr, "omniburn-cli: %s\n", text.c_str());
}

void CliView::ShowStatus(const std::wstring& text, uint32_t) {
    std::lock_guard lock(m_mutex);
    m_status = KVToNarrow(text);
    m_hasStatus = true;
}

void CliView::ShowMessage(const std::wstring& text, MessageIcon) {
    std::lock_guard lock(m_mutex);
    ClearProgressLocked();
    // Every line of the box gets the prefix, so that each can be told from other output.
    std::string narrow = KVToNarrow(text);
    // A break at the very end ends the last line; it starts no new one.
    if (!narrow.empty() && narrow.back() == '\n') narrow.pop_back();
    if (!narrow.empty() && narrow.back() == '\r') narrow.pop_back();
    size_t begin = 0;
    for (;;) {
        size_t end = narrow.find('\n', begin);
        std::string line = narrow.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::fprintf(stderr, "message: %s\n", line.c_str());
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    std::fflush(stderr);
}

bool CliView::ChooseFileToOpen(const std::vector<FileFilter>&, std::wstring& path) {
    if (m_openPath.empty()) return false;
    path = KVToWide(m_openPath);
    return true;
}

bool CliView::ChooseFileToSave(const std::vector<FileFilter>&, std::wstring& path) {
    if (m_savePath.empty()) return false;
    path = KVToWide(m_savePath);
    return true;
}

void CliView::SetProgress(int percent) {
    if (!m_terminal) return;
    std::lock_guard lock(m_mutex);
    if (percent == m_shownPercent) return;
    constexpr int width = 40;
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                 percent);
    std::fflush(stderr);
    m_shownPercent = percent;
}

void CliView::ShowReadAll(const std::vector<ReadAllSection>& sections) {
    std::lock_guard lock(m_mutex);
    ClearProgressLocked();
    const std::string text = ReadAllPlainText(sections);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int CliView::RunFileEditor(const FileEditorRequest&) { return KV_BB_NOT_IMPLEMENTED; }
