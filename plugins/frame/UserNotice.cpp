#include "plugins/frame/UserNotice.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

void KVTellUser(std::string_view text) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        return;
    }
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    auto show = [message] { QMessageBox::warning(nullptr, QString(), message); };
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}
