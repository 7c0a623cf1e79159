#include "app/TurnstilePictures.h"

#include "data/Globals.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The disc's colour and the colour of the sign drawn on it.
struct Look {
    QColor fill;
    QColor ink;
};

Look lookOf(TurnstileState state) {
    switch (state) {
    case TurnstileState::NotInUse:
        return {QColor(0xF5, 0x8A, 0x1F), Qt::white};
    case TurnstileState::Connecting:
        return {QColor(0xFF, 0xD4, 0x2A), QColor(0x40, 0x30, 0x00)};
    case TurnstileState::Connected:
        return {QColor(0x2E, 0xA0, 0x43), Qt::white};
    case TurnstileState::NotConnected:
        return {QColor(0xD3, 0x2F, 0x2F), Qt::white};
    }
    // Reached only for a value outside the four states; gives a grey disc.
    return {Qt::gray, Qt::white};
}

// The sign inside the disc, drawn on a 100 × 100 grid: a bar (not in use), three dots
// (connecting), a tick (connected) or a cross (not connected).
void drawSign(QPainter& p, TurnstileState state) {
    switch (state) {
    case TurnstileState::NotInUse:
        p.drawLine(QPointF(30, 50), QPointF(70, 50));
        break;
    case TurnstileState::Connecting:
        for (const double x : {32.0, 50.0, 68.0})
            p.drawPoint(QPointF(x, 50));
        break;
    case TurnstileState::Connected: {
        QPainterPath tick;
        tick.moveTo(30, 52);
        tick.lineTo(44, 66);
        tick.lineTo(71, 36);
        p.drawPath(tick);
        break;
    }
    case TurnstileState::NotConnected:
        p.drawLine(QPointF(34, 34), QPointF(66, 66));
        p.drawLine(QPointF(66, 34), QPointF(34, 66));
        break;
    }
}

} // namespace

QString TurnstilePictureFile(TurnstileState state) {
    switch (state) {
    case TurnstileState::NotInUse:
        return QStringLiteral("turuncu.png");
    case TurnstileState::Connecting:
        return QStringLiteral("sari.png");
    case TurnstileState::Connected:
        return QStringLiteral("1.png");
    case TurnstileState::NotConnected:
        return QStringLiteral("0.png");
    }
    return QString();
}

QPixmap DrawTurnstilePicture(TurnstileState state, int size, bool missingFile) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 100-unit grid to size pixels, e.g. 48 gives a factor of 0.48, so the 88-unit disc
    // is about 42 px wide and the 11-unit sign pen about 5 px.
    p.scale(size / 100.0, size / 100.0);
    const Look look = lookOf(state);
    // The outline is the fill darkened by a factor of 1.4.
    p.setPen(QPen(look.fill.darker(140), 4));
    p.setBrush(look.fill);
    p.drawEllipse(QRectF(6, 6, 88, 88));
    p.setPen(QPen(look.ink, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    drawSign(p, state);
    if (missingFile) {
        p.setPen(QPen(Qt::darkGray, 3, Qt::DashLine));
        p.drawRect(QRectF(2, 2, 96, 96));
        p.setPen(QPen(Qt::black, 1));
        QFont font = p.font();
        font.setPixelSize(26);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(62, 62, 36, 36), Qt::AlignCenter, QStringLiteral("?"));
    }
    return picture;
}

QPixmap LoadTurnstilePicture(TurnstileState state) {
    QPixmap picture;
    if (picture.load(ProgramPath(TurnstilePictureFile(state))))
        return picture;
    return DrawTurnstilePicture(state, 48, true);
}
