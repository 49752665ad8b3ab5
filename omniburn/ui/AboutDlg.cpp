/*
 * Builds the About box once in its constructor and fixes its size there; showing it then fits it
 * to the screen. The version text comes from a static function, so it can be had without a dialog.
 * Child widgets belong to the dialog, which deletes them.
 */
#include "omniburn/ui/AboutDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>

#include "omniburn/ui/ScreenFit.h"
#include "shared/common/PackedVersion.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_version(new QLabel(this)) {
    setWindowTitle(QStringLiteral("About Omniburn"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/images/omniburn.png")).pixmap(48, 48));
    m_version->setObjectName(QStringLiteral("1027"));
    m_version->setText(VersionText(KVPackVersion(OMNIBURN_FILE_VERSION)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Omniburn"), this), 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Version: "), this), 1, 1);
    grid->addWidget(m_version, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->addWidget(buttons, 2, 0, 1, 3);
    // Comes last because sizeHint depends on the filled layout. The width is at least 300, while
    // the height is whatever the layout asks for.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

void CAboutDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    KVFitToScreen(this);
}

QString CAboutDlg::VersionText(uint32_t packed) { return QString::fromStdString(KVVersionText(packed)); }
