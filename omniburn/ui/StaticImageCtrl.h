#pragma once
// A control that paints one image, scaled to fill its rectangle with smooth
// filtering; without an image it paints nothing.

#include <QImage>
#include <QString>
#include <QWidget>

class CStaticImageCtrl : public QWidget {
public:
    explicit CStaticImageCtrl(QWidget* parent = nullptr);

    // The image from a resource path (":/images/banner.png"); a missing
    // resource leaves the control without image. Redraws the control.
    void LoadImage(const QString& resourcePath);
    void SetImage(const QImage& image);
    const QImage& Image() const { return m_image; }
    const QString& ImagePath() const { return m_path; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QImage m_scaled;  // m_image at the control's size in device pixels
    QString m_path;
};
