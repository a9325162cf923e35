/*
 * Draws every bitmap, icon and toolbar image with QPainter onto transparent pixmaps instead of
 * reading image files. LoadBitmap and ToolbarImage share one mutex-guarded cache keyed by int, so
 * each of their images is drawn once and later calls get the shared copy; LoadIcon draws afresh on
 * every call. Strips such as the tree and log images hold 16-pixel cells side by side that
 * LoadImageList cuts apart, and the led, disc and module helpers draw shapes reused across images.
 */
#include "images.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <functional>

namespace platform {

namespace {

// A sized QPixmap starts with undefined contents, so each image begins as this cleared,
// transparent one.
QPixmap canvas(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

// A glossy ball in r: the gradient centre sits 18% of the size up and left of the middle, radius
// 65% of the width, running from lighter to darker c; a translucent white ellipse adds the shine.
// For a 19 px rect the centre moves about 3.4 px and the radius is about 12.4 px.
void led(QPainter& p, const QRectF& r, QColor c) {
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(r.center() - QPointF(r.width() * 0.18, r.height() * 0.18), r.width() * 0.65);
    g.setColorAt(0.0, c.lighter(175));
    g.setColorAt(0.45, c);
    g.setColorAt(1.0, c.darker(170));
    p.setPen(QPen(QColor(60, 60, 60), 1.0));
    p.setBrush(g);
    p.drawEllipse(r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QRectF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.18, r.width() * 0.28, r.height() * 0.2));
}

// 2.5 + 19 + 2.5 = 24: the half pixel puts the 1 px outline on pixel centres so it stays sharp.
QPixmap ledBitmap(QColor c) {
    QPixmap pm = canvas(24, 24);
    QPainter p(&pm);
    led(p, QRectF(2.5, 2.5, 19, 19), c);
    return pm;
}

void disc(QPainter& p, const QRectF& r, QColor c) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.darker(140), 1.0));
    p.setBrush(c);
    p.drawEllipse(r);
}

// Two cells in a 32x16 strip, the second drawn 16 px to the right of the first, so
// LoadImageList(IDB_LOGICONS, 16) yields them in order.
QPixmap logIcons() {
    QPixmap pm = canvas(32, 16);
    QPainter p(&pm);
    // 0: white "i" on a blue disc.
    disc(p, QRectF(0.5, 0.5, 15, 15), QColor(30, 90, 200));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6.6, 3.0, 2.8, 2.8));
    p.drawRect(QRectF(6.8, 6.6, 2.4, 6.4));
    // 1: white cross on a red disc.
    disc(p, QRectF(16.5, 0.5, 15, 15), QColor(210, 30, 30));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20.5, 4.5), QPointF(27.5, 11.5));
    p.drawLine(QPointF(27.5, 4.5), QPointF(20.5, 11.5));
    return pm;
}

// A small I/O module: a box with a row of terminals and a status LED.
void module(QPainter& p, const QRectF& r, QColor body, bool highlight) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(body.darker(160), 1.0));
    p.setBrush(body);
    p.drawRoundedRect(r, r.width() * 0.12, r.width() * 0.12);
    // Terminals are spaced by a fifth of the width, start 0.6 of a fifth in and are 0.55 of one
    // wide: for a 13 px module (fifth 2.6 px) they start at 1.56, 4.16, 6.76 and 9.36 px, the last
    // ending near 10.8.
    const qreal tw = r.width() / 5.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 230));
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(r.left() + tw * 0.6 + i * tw, r.top() + r.height() * 0.14, tw * 0.55, r.height() * 0.2));
    p.setBrush(highlight ? QColor(255, 200, 0) : QColor(40, 200, 60));
    p.drawEllipse(QRectF(r.right() - r.width() * 0.32, r.bottom() - r.height() * 0.36, r.width() * 0.2, r.width() * 0.2));
}

QPixmap treeImages() {
    QPixmap pm = canvas(64, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // 0: a folder.
    p.setPen(QPen(QColor(150, 110, 20), 1.0));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
    p.drawRect(QRectF(1.5, 2.5, 5, 2));
    // 1: the network: three linked nodes.
    p.setPen(QPen(QColor(40, 80, 150), 1.4));
    p.drawLine(QPointF(24, 4), QPointF(19, 12));
    p.drawLine(QPointF(24, 4), QPointF(29, 12));
    p.drawLine(QPointF(19, 12), QPointF(29, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 110, 210));
    for (QPointF c : {QPointF(24, 4), QPointF(19, 12), QPointF(29, 12)}) p.drawEllipse(c, 2.8, 2.8);
    // 2: a module; 3: a module, highlighted.
    module(p, QRectF(33.5, 2.5, 13, 11), QColor(60, 90, 140), false);
    module(p, QRectF(49.5, 2.5, 13, 11), QColor(40, 120, 200), true);
    return pm;
}

QPixmap titleBarImage() {
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    module(p, QRectF(1.5, 2.5, 13, 11), QColor(60, 90, 140), false);
    return pm;
}

QPixmap checkMark(QColor c) {
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    return pm;
}

QPixmap crossMark(QColor c) {
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    return pm;
}

QPixmap userImage() {
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 100, 170));
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    // Angles are sixteenths of a degree: 0 to 180 degrees is the circle's upper half, from y 8.5
    // down to its centre at 14.5, which forms the shoulders.
    p.drawChord(QRectF(2, 8.5, 12, 12), 0, 180 * 16);
    return pm;
}

QPixmap keyImage() {
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(170, 130, 20), 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 4.5, 6, 6));
    p.drawLine(QPointF(7.5, 7.5), QPointF(14.5, 7.5));
    p.drawLine(QPointF(12.5, 7.5), QPointF(12.5, 10.5));
    p.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 10));
    return pm;
}

// An 80% lamp with a 10% margin: at 16 px it is 12.8 px wide, starting 1.6 px in.
QPixmap lampIcon(int size, QColor c) {
    QPixmap pm = canvas(size, size);
    QPainter p(&pm);
    led(p, QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8), c);
    return pm;
}

// Drawn once in 32x32 coordinates scaled by size/32 (0.5 for 16, 1.5 for 48); pens scale too, so
// the 1.2 px outline is 0.6 px at size 16.
QPixmap appImage(int size) {
    QPixmap pm = canvas(size, size);
    QPainter p(&pm);
    p.scale(size / 32.0, size / 32.0);
    p.setRenderHint(QPainter::Antialiasing);
    // A DIN-rail I/O module with a network jack.
    p.setPen(QPen(QColor(30, 50, 90), 1.2));
    p.setBrush(QColor(50, 90, 160));
    p.drawRoundedRect(QRectF(4.5, 2.5, 23, 27), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 235, 240));
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(7 + i * 5, 4.5, 3, 4));
        p.drawRect(QRectF(7 + i * 5, 23.5, 3, 4));
    }
    p.setBrush(QColor(20, 20, 20));
    p.drawRect(QRectF(9, 12, 9, 7));
    p.setBrush(QColor(60, 220, 80));
    p.drawEllipse(QRectF(21, 12.5, 3.5, 3.5));
    p.setBrush(QColor(240, 180, 30));
    p.drawEllipse(QRectF(21, 17, 3.5, 3.5));
    return pm;
}

// Toolbar images, 16x16.
QPixmap toolConnect() {
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Plug and socket.
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.setBrush(QColor(60, 130, 210));
    p.drawRoundedRect(QRectF(1.5, 5.5, 6, 5), 1, 1);
    p.drawRoundedRect(QRectF(9.5, 5.5, 5, 5), 1, 1);
    p.setPen(QPen(QColor(40, 40, 40), 1.4));
    p.drawLine(QPointF(7.5, 7), QPointF(9.5, 7));
    p.drawLine(QPointF(7.5, 9), QPointF(9.5, 9));
    p.setPen(QPen(QColor(40, 120, 40), 1.4));
    p.drawLine(QPointF(0.5, 8), QPointF(1.5, 8));
    p.drawLine(QPointF(14.5, 8), QPointF(15.5, 8));
    return pm;
}

QPixmap toolReconnect() {
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 140, 60), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are sixteenths of a degree counter-clockwise from three o'clock: a start of 30 and a
    // 270 span leave a 90 degree gap on the right, the arrowhead drawn at the arc's upper end.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 270 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 140, 60));
    p.drawPolygon(QPolygonF({QPointF(10, 1), QPointF(15, 4.5), QPointF(10, 7.5)}));
    return pm;
}

QPixmap toolSave(bool load) {
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (!load) {
        // A disk.
        p.setPen(QPen(QColor(20, 40, 90), 1.0));
        p.setBrush(QColor(50, 90, 170));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 8, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4, 10, 8, 4));
    } else {
        // An opening folder.
        p.setPen(QPen(QColor(150, 110, 20), 1.0));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(1.5, 4.5, 12, 9));
        p.setBrush(QColor(250, 225, 130));
        p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
    }
    return pm;
}

QPixmap toolParams(bool load) {
    // Save/load of the function parameters: a sheet with an arrow.
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 9, 13));
    p.setPen(QPen(QColor(150, 150, 150), 1.0));
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(4, 4.5 + i * 2.5), QPointF(10, 4.5 + i * 2.5));
    // Load draws a green arrow pointing down to y 13; save draws a blue one pointing up to y 4.
    p.setPen(QPen(load ? QColor(30, 140, 60) : QColor(40, 90, 200), 2.0, Qt::SolidLine, Qt::RoundCap));
    if (load) {
        p.drawLine(QPointF(13, 4), QPointF(13, 13));
        p.drawLine(QPointF(13, 13), QPointF(10.5, 10.5));
        p.drawLine(QPointF(13, 13), QPointF(15.5, 10.5));
    } else {
        p.drawLine(QPointF(13, 13), QPointF(13, 4));
        p.drawLine(QPointF(13, 4), QPointF(10.5, 6.5));
        p.drawLine(QPointF(13, 4), QPointF(15.5, 6.5));
    }
    return pm;
}

QPixmap toolTest() {
    // A module with a probe.
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    module(p, QRectF(1.5, 3.5, 10, 9), QColor(60, 90, 140), false);
    p.setPen(QPen(QColor(200, 40, 40), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 1), QPointF(10, 8));
    return pm;
}

QPixmap toolAbout() {
    QPixmap pm = canvas(16, 16);
    QPainter p(&pm);
    disc(p, QRectF(0.5, 0.5, 15, 15), QColor(240, 190, 40));
    p.setPen(QPen(QColor(60, 40, 0), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(5, 3, 6, 5.5), 0, 200 * 16);
    p.drawArc(QRectF(5, 3, 6, 5.5), -90 * 16, 90 * 16);
    p.drawLine(QPointF(8, 8.5), QPointF(8, 10));
    p.drawPoint(QPointF(8, 12.8));
    return pm;
}

// Any other id gives a null pixmap; cached stores it like any other, so an unknown id is not drawn
// again.
QPixmap makeBitmap(int id) {
    switch (id) {
    case IDB_LED_ON: return ledBitmap(QColor(225, 30, 30));
    case IDB_LED_UNKNOWN: return ledBitmap(QColor(160, 160, 160));
    case IDB_LED_OFF: return ledBitmap(QColor(30, 190, 50));
    case IDB_LOGICONS: return logIcons();
    case IDB_TREE: return treeImages();
    case IDB_TITLEBAR: return titleBarImage();
    case IDB_LOGIN: return checkMark(QColor(30, 150, 60));
    case IDB_LOGIN_CANCEL: return crossMark(QColor(200, 40, 40));
    case IDB_USER: return userImage();
    case IDB_KEY: return keyImage();
    default: return {};
    }
}

QMutex g_cacheMx;
// Created on first use rather than as a static hash so that clearCache can free it at application
// teardown; a later call builds a new one.
QHash<int, QPixmap>* g_cache = nullptr;

void clearCache() {
    QMutexLocker lk(&g_cacheMx);
    delete g_cache;   // pixmaps go before the application object
    g_cache = nullptr;
}

// Returns the stored pixmap for key, or makes and stores it. make runs with the mutex held, so it
// must not reach cached again (through LoadBitmap or ToolbarImage): the non-recursive QMutex would
// deadlock the thread.
QPixmap cached(int key, const std::function<QPixmap()>& make) {
    QMutexLocker lk(&g_cacheMx);
    if (!g_cache) {
        g_cache = new QHash<int, QPixmap>;
        // Registered once per created hash; clearCache runs when the QCoreApplication is
        // destroyed.
        qAddPostRoutine(clearCache);
    }
    auto it = g_cache->find(key);
    if (it != g_cache->end()) return *it;
    QPixmap pm = make();
    g_cache->insert(key, pm);
    return pm;
}

}  // namespace

QPixmap LoadBitmap(int id) {
    return cached(id, [id] { return makeBitmap(id); });
}

// Not cached. Several sizes let QIcon pick the closest one for where it is shown; an unknown id
// leaves the icon null.
QIcon LoadIcon(int id) {
    QIcon icon;
    switch (id) {
    case IDR_MAINFRAME:
        for (int s : {16, 32, 48}) icon.addPixmap(appImage(s));
        break;
    case IDI_STATE_ON:
        for (int s : {16, 32}) icon.addPixmap(lampIcon(s, QColor(225, 30, 30)));
        break;
    case IDI_STATE_OFF:
        for (int s : {16, 32}) icon.addPixmap(lampIcon(s, QColor(90, 90, 90)));
        break;
    default: break;
    }
    return icon;
}

// Cuts full-height cx-wide images left to right, dropping a narrower remainder: IDB_TREE (64 px)
// with cx 16 gives x = 0, 16, 32, 48, four images; with cx 24 only 0 and 24, as 48 + 24 > 64. A
// null strip or cx <= 0 gives none.
std::vector<QPixmap> LoadImageList(int id, int cx) {
    std::vector<QPixmap> out;
    QPixmap strip = LoadBitmap(id);
    if (strip.isNull() || cx <= 0) return out;
    for (int x = 0; x + cx <= strip.width(); x += cx) out.push_back(strip.copy(x, 0, cx, strip.height()));
    return out;
}

QPixmap ToolbarImage(int commandId) {
    // Adding 0x10000 keeps toolbar keys apart from the ImageId values, all below it, in the shared
    // cache.
    return cached(0x10000 + commandId, [commandId]() -> QPixmap {
        switch (commandId) {
        case 32781: return toolConnect();          // 连接模块
        case 32780: return toolReconnect();        // 重新连接
        case 32774: return crossMark(QColor(200, 40, 40));   // 删除设备
        case 32800: return toolSave(false);        // 保存基本配置
        case 32801: return toolSave(true);         // 加载基本参数
        case 32806: return toolParams(false);      // 保存功能参数
        case 32807: return toolParams(true);       // 加载功能参数
        case 32783:
        case 32784: return toolTest();             // 测试模块
        case 57664: return toolAbout();            // 关于
        default: return {};
        }
    });
}

QIcon AppIcon() { return LoadIcon(IDR_MAINFRAME); }

}  // namespace platform
