#pragma once
// The pages a plug-in offers the host's tab control. They are created on the
// first request only, never with the plug-in, so that a host without a Qt
// application can load a plug-in; the host gets them as a null-terminated
// array that the set owns.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class CKVPageSet {
public:
    // Creates the pages, each with its window text (the tab label) set.
    using Factory = std::function<void(std::vector<QWidget*>& pages)>;

    CKVPageSet() = default;
    ~CKVPageSet() { Destroy(); }
    CKVPageSet(const CKVPageSet&) = delete;
    CKVPageSet& operator=(const CKVPageSet&) = delete;

    // The first call creates the pages; every call returns the same array.
    // Null while the process has no QApplication (no widget can exist).
    QWidget** Get(const Factory& create);
    // Closes and deletes every page still alive; a later Get builds new ones.
    void Destroy();

private:
    std::vector<QPointer<QWidget>> m_pages;  // a page the host deleted reads as null
    std::vector<QWidget*> m_array;
    bool m_created = false;
};
