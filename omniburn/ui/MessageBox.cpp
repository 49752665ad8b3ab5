#include "omniburn/ui/MessageBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>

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

// What a title bar takes besides the title: the window's icon and its
// minimise, maximise and close buttons, whatever the window manager.
constexpr int TITLE_BAR_ROOM = 160;

// A box as narrow as its text would cut its title ("Om…urn"): it is kept
// as wide as its title bar needs. QMessageBox sets its own size from its
// layout, so the room goes in as a row of the layout.
void KeepTitleWhole(QMessageBox& box) {
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(KVMessageBoxTitleRoom(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

int KVMessageBoxTitleRoom(const QWidget& box) {
    // Title bars often set their title in bold.
    QFont title = box.font();
    title.setBold(true);
    return QFontMetrics(title).horizontalAdvance(box.windowTitle()) + TITLE_BAR_ROOM;
}

void KVShowFailure(QWidget* parent, const QString& operation, const QString& failure, const QString& explanation) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Omniburn - ") + operation, failure, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    QString shown = explanation;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    box.setInformativeText(shown);
    // A plug-in's text is shown as it stands, never read as markup.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    KeepTitleWhole(box);
    box.exec();
}

bool KVAskYesNo(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Omniburn"), question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    KeepTitleWhole(box);
    return box.exec() == QMessageBox::Yes;
}

void KVShowMessage(QWidget* parent, const QString& text, MessageIcon icon) {
    QMessageBox box(QtIcon(icon), QStringLiteral("Omniburn"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    KeepTitleWhole(box);
    box.exec();
}
