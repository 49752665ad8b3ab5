#include "omniburn/ui/MessageBox.h"

#include <QLabel>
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

void KVShowFailure(QWidget* parent, const QString& operation, const QString& failure, const QString& explanation) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Omniburn - ") + operation, failure, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    QString shown = explanation;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    box.setInformativeText(shown);
    // A plug-in's text is shown as it stands, never read as markup.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.exec();
}

void KVShowMessage(QWidget* parent, const QString& text, MessageIcon icon) {
    QMessageBox box(QtIcon(icon), QStringLiteral("Omniburn"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
