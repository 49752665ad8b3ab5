/*
 * Builds the pages on the first Get and hands out the same array until Destroy resets the set.
 */
#include "plugins/frame/PageSet.h"

#include <QApplication>

QWidget** CKVPageSet::Get(const Factory& create) {
    if (!m_created) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
        std::vector<QWidget*> pages;
        create(pages);
        // Set only once create has returned: after a throw the next Get calls it again.
        m_created = true;
        m_array.clear();
        for (QWidget* page : pages) {
            // A null entry would end the host's array early.
            if (!page) continue;
            m_pages.emplace_back(page);
            m_array.push_back(page);
        }
        m_array.push_back(nullptr);
    }
    return m_array.data();
}

void CKVPageSet::Destroy() {
    for (QPointer<QWidget>& page : m_pages) {
        if (!page) continue;
        page->close();
        delete page.data();
    }
    m_pages.clear();
    m_array.clear();
    m_created = false;
}
