#include "omniburn/ui/StaticImageCtrl.h"

#include <QPainter>

CStaticImageCtrl::CStaticImageCtrl(QWidget* parent) : QWidget(parent) {}

void CStaticImageCtrl::LoadImage(const QString& resourcePath) {
    m_path = resourcePath;
    SetImage(QImage(resourcePath));
}

void CStaticImageCtrl::SetImage(const QImage& image) {
    m_image = image;
    m_scaled = QImage();
    update();
}

void CStaticImageCtrl::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) return;
    // Smooth scaling averages the source pixels, so a 75-pixel lamp stays
    // round at 15 pixels; it is redone only when the size changes.
    const QSize target = size() * devicePixelRatioF();
    if (m_scaled.size() != target)
        m_scaled = m_image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_scaled);
}
