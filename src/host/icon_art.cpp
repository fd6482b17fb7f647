// The program icon, drawn on the 256 x 256 grid of quibelicon.svg.
#include "host/icon_art.h"

#include <QPainter>
#include <QPainterPath>

namespace quibel {

namespace {

// One rounded rectangle: top left corner, size and corner radius in grid units, and a 0xRRGGBB
// colour.
struct Box {
    int x, y, w, h, r;
    QRgb colour;
};

// Painted in this order, later boxes over earlier ones, so the background must stay first and the
// screen must follow the monitor.
constexpr Box BOXES[] = {
    {8, 8, 240, 240, 40, 0x1d2b4f},                                   // background
    {46, 26, 164, 118, 14, 0xc9c9c1}, {60, 38, 136, 92, 6, 0x0a0f24}, // monitor, screen
    {70, 50, 60, 8, 0, 0x38d9ff},     {70, 66, 92, 8, 0, 0x38d9ff},   // text
    {70, 82, 8, 8, 0, 0xffffff},      {82, 82, 40, 8, 0, 0x38d9ff},   // prompt
    {70, 106, 10, 12, 0, 0xff4a3d},                                   // cursor
};

// Kept apart from BOXES because the keys lie on the computer's body and must be painted after it.
constexpr Box KEYS[] = {
    {40, 188, 14, 10, 2, 0xd8d8d0},  {58, 188, 14, 10, 2, 0xd8d8d0},
    {76, 188, 14, 10, 2, 0xd8d8d0},  {94, 188, 14, 10, 2, 0xd8d8d0},
    {112, 188, 14, 10, 2, 0xd8d8d0}, {130, 188, 14, 10, 2, 0xd8d8d0},
    {148, 188, 14, 10, 2, 0xd8d8d0}, {166, 188, 14, 10, 2, 0xd8d8d0},
    {48, 202, 14, 10, 2, 0xd8d8d0},  {66, 202, 94, 10, 2, 0xd8d8d0},
    {164, 202, 14, 10, 2, 0xd8d8d0}, {188, 188, 28, 10, 2, 0xe8473a},
    {184, 202, 32, 10, 2, 0xe8473a}, {52, 160, 44, 8, 2, 0xe8473a},
};

void draw_box(QPainter& p, const Box& b) {
    // QColor ignores the alpha byte of a QRgb, so these colours come out opaque although their top
    // byte is 0.
    p.setBrush(QColor(b.colour));
    p.drawRoundedRect(QRectF(b.x, b.y, b.w, b.h), b.r, b.r);
}

} // namespace

QImage quibel_icon_image(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill, the area outside the rounded
    // background would show them.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on all coordinates are grid units: at size 64 the factor is 0.25 and the monitor's
    // left edge, 46, lands on 11.5.
    p.scale(size / 256.0, size / 256.0);
    p.setPen(Qt::NoPen);
    for (const Box& b : BOXES)
        draw_box(p, b);
    // The wedge-shaped computer.
    QPainterPath body;
    body.moveTo(26, 176);
    body.lineTo(46, 152);
    body.lineTo(210, 152);
    body.lineTo(230, 176);
    body.lineTo(230, 214);
    // The control point (230, 222) is the square corner that the curve rounds off, 8 units each
    // way.
    body.quadTo(230, 222, 222, 222);
    body.lineTo(34, 222);
    body.quadTo(26, 222, 26, 214);
    body.closeSubpath();
    p.setBrush(QColor(0x2f2f33));
    p.drawPath(body);
    p.setBrush(QColor(0x444449));
    p.drawRect(QRectF(26, 176, 204, 6));
    for (const Box& b : KEYS)
        draw_box(p, b);
    return image;
}

QIcon quibel_icon() {
    QIcon icon;
    // Each size is painted afresh from the shapes, not shrunk from one large bitmap.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(quibel_icon_image(size)));
    return icon;
}

} // namespace quibel
