#include "omniburn/ui/MessageBox.h"

#include <QMessageBox>

namespace {

QMessageBox::Icon QtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void KVShowMessage(QWidget* parent, const QString& text, MessageIcon icon) {
    QMessageBox box(QtIcon(icon), QStringLiteral("Omniburn"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
