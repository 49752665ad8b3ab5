// Draws the window's images as PNG files into the folder given on the
// command line: the banner, the two connection lamps and the program icon.
// Everything is drawn here from shapes and text, so the pictures build from
// source like the rest of the program.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

const QColor kNavy(0x0B, 0x25, 0x45);
const QColor kBlue(0x13, 0x40, 0x74);
const QColor kEmber(0xF2, 0x8C, 0x28);
const QColor kMist(0x8D, 0xA9, 0xC4);

// A new QImage has undefined pixels, so the fill is needed wherever a drawing does not cover the
// canvas.
QImage Canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The size is in pixels, not points, so the text does not grow or shrink with the screen's
// resolution setting.
QFont Font(int pixels, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// A chip seen from above: a dark package with pins on every side and a
// glowing cell, the fuse that has been burned.
void DrawChip(QPainter& p, const QRectF& body, const QColor& pins) {
    // All measures derive from the body's width, including those down the sides, so the body
    // should be square. The pins stick out by 1.2 pin widths, for which the caller must leave
    // room: a body of 36 has pins 4 wide that reach 4.8 beyond it.
    const qreal pin = body.width() / 9;
    p.setPen(Qt::NoPen);
    p.setBrush(pins);
    for (int i = 0; i < 4; ++i) {
        // Centres the four pins at 20, 40, 60 and 80 percent of the side; for a body of 36 they
        // start at 5.2, 12.4, 19.6 and 26.8.
        const qreal offset = body.width() * (0.2 + 0.2 * i) - pin / 2;
        p.drawRect(QRectF(body.left() + offset, body.top() - pin * 1.2, pin, pin * 1.2));
        p.drawRect(QRectF(body.left() + offset, body.bottom(), pin, pin * 1.2));
        p.drawRect(QRectF(body.left() - pin * 1.2, body.top() + offset, pin * 1.2, pin));
        p.drawRect(QRectF(body.right(), body.top() + offset, pin * 1.2, pin));
    }
    // The package is painted after the pins, so its outline covers their inner ends.
    QLinearGradient shade(body.topLeft(), body.bottomRight());
    shade.setColorAt(0, QColor(0x2B, 0x2D, 0x42));
    shade.setColorAt(1, QColor(0x14, 0x15, 0x22));
    p.setBrush(shade);
    p.setPen(QPen(QColor(0x4A, 0x4E, 0x69), body.width() / 40));
    p.drawRoundedRect(body, body.width() / 10, body.width() / 10);
    p.setBrush(QColor(0x4A, 0x4E, 0x69));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(body.left() + body.width() * 0.1, body.top() + body.height() * 0.1,
                         body.width() * 0.1, body.width() * 0.1));
    const QPointF centre = body.center();
    QRadialGradient glow(centre, body.width() * 0.32);
    glow.setColorAt(0, QColor(0xFF, 0xF1, 0xC1));
    glow.setColorAt(0.35, kEmber);
    // The last stop is the same orange at zero opacity, so the glow fades out exactly at the rim
    // of the ellipse and leaves no visible edge.
    glow.setColorAt(1, QColor(kEmber.red(), kEmber.green(), kEmber.blue(), 0));
    p.setBrush(glow);
    p.drawEllipse(centre, body.width() * 0.32, body.width() * 0.32);
}

QImage Banner() {
    QImage image = Canvas(1000, 70);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient sky(0, 0, 1000, 0);
    sky.setColorAt(0, kNavy);
    sky.setColorAt(1, kBlue);
    p.fillRect(image.rect(), sky);

    // Circuit traces fading in towards the right edge.
    p.setBrush(Qt::NoBrush);
    // The remainders scatter the bends and vary the opacity without random numbers, so each run
    // draws the same picture. For i = 3 the trace runs at y = 35, bends at 560 + 159 = 719, drops
    // to 44 and has opacity 40.
    for (int i = 0; i < 7; ++i) {
        const qreal y = 8 + i * 9;
        const qreal bend = 560 + (i * 53) % 170;
        QColor trace = kMist;
        trace.setAlpha(40 + (i % 3) * 25);
        p.setPen(QPen(trace, 1.4));
        QPainterPath path(QPointF(bend - 60, y));
        path.lineTo(bend, y);
        path.lineTo(bend + 9, y + ((i % 2) ? 9 : -9));
        path.lineTo(1000, y + ((i % 2) ? 9 : -9));
        p.drawPath(path);
        p.setBrush(trace);
        p.drawEllipse(QPointF(bend - 60, y), 2.4, 2.4);
        // drawPath fills with the current brush, so the dot's brush must be gone before the next
        // trace is drawn.
        p.setBrush(Qt::NoBrush);
    }

    DrawChip(p, QRectF(20, 17, 36, 36), QColor(0xC9, 0xD6, 0xE3));

    p.setPen(Qt::white);
    p.setFont(Font(31, true));
    // The point gives the left end of the baseline, not the top corner. The chip's pins end at
    // about x = 61, which keeps the text clear of them.
    p.drawText(QPointF(78, 39), QStringLiteral("Omniburn"));
    p.setPen(kMist);
    p.setFont(Font(13, false));
    p.drawText(QPointF(80, 59), QStringLiteral("OTP and MTP programming of power-management chips over I2C"));

    // Covers the bottom three of the 70 rows and is drawn last, so it lies over everything else.
    p.fillRect(QRectF(0, 67, 1000, 3), kEmber);
    return image;
}

// A round lamp lit in `colour`, with a dark rim and a highlight.
QImage Lamp(const QColor& colour) {
    QImage image = Canvas(75, 75);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF rim(2.5, 2.5, 70, 70);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3A, 0x3A, 0x3A));
    p.drawEllipse(rim);
    // The rim is 70 wide and the bulb 58, which leaves a dark ring of 6 all round.
    const QRectF bulb = rim.adjusted(6, 6, -6, -6);
    // The centre of the light is shifted up and to the left, so the lower right of the bulb comes
    // out darkest.
    QRadialGradient light(bulb.center() - QPointF(8, 8), bulb.width() * 0.75);
    light.setColorAt(0, colour.lighter(170));
    light.setColorAt(0.55, colour);
    light.setColorAt(1, colour.darker(190));
    p.setBrush(light);
    p.drawEllipse(bulb);
    QRadialGradient shine(QPointF(28, 24), 16);
    shine.setColorAt(0, QColor(255, 255, 255, 200));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawEllipse(QPointF(28, 24), 16, 12);
    return image;
}

QImage Icon() {
    QImage image = Canvas(128, 128);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 0, 128);
    tile.setColorAt(0, kBlue);
    tile.setColorAt(1, kNavy);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 22, 22);
    // With a body of 68 the pins reach about 9 further, from 21 to 107, and so stay inside the
    // tile, which spans 4 to 124.
    DrawChip(p, QRectF(30, 30, 68, 68), QColor(0xC9, 0xD6, 0xE3));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before any text is drawn, since Qt's fonts depend on it. It also removes Qt's own
    // options from argc and argv, so the check below counts only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "%s: cannot create the folder\n", argv[1]);
        return 1;
    }
    // All four images are drawn before the first is written.
    const struct {
        const char* name;
        QImage image;
    } images[] = {
        {"banner.png", Banner()},
        {"lamp-disconnected.png", Lamp(QColor(0xC6, 0x28, 0x28))},
        {"lamp-connected.png", Lamp(QColor(0x2E, 0x9D, 0x3A))},
        {"omniburn.png", Icon()},
    };
    for (const auto& entry : images) {
        const QString path = out.filePath(QString::fromLatin1(entry.name));
        // Stops at the first failure; files written before it stay in the folder.
        if (!entry.image.save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
