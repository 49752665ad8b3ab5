/*
 * Shows a modal warning on the application's own thread and returns once the box is closed.
 */
#include "plugins/frame/UserNotice.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

bool KVTellUser(std::string_view text) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return false;
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    auto show = [message] { QMessageBox::warning(nullptr, QString(), message); };
    // A blocking queued call from a thread to itself would deadlock, so the application's thread
    // shows the box directly.
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
    return true;
}
