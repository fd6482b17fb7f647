#include "host/debugger_panes.h"

#include <QBrush>
#include <QColor>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace quibel {

namespace {

constexpr uint32_t VIDEO_MEMORY_SIZE = 0x4000;

QString hex(uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QChar shown_char(uint8_t b) {
    return b >= 0x20 && b < 0x7F ? QChar(b) : QChar('.');
}

// The EF9345's eight colours: bit 0 red, bit 1 green, bit 2 blue.
QColor video_colour(int index) {
    return QColor(index & 1 ? 255 : 0, index & 2 ? 255 : 0, index & 4 ? 255 : 0);
}

} // namespace

DebugMemoryModel::DebugMemoryModel(Debugger& debugger, Space space, QObject* parent)
    : QAbstractTableModel(parent), dbg_(debugger), space_(space), bytes_(size()) {}

uint32_t DebugMemoryModel::size() const {
    return space_ == Space::cpu ? 0x10000u : VIDEO_MEMORY_SIZE;
}

uint8_t DebugMemoryModel::byte(uint32_t address) const {
    return bytes_[address % bytes_.size()];
}

void DebugMemoryModel::reload(const std::vector<uint8_t>& before) {
    if (space_ == Space::cpu) {
        dbg_.memory_read(0, bytes_);
    } else {
        for (uint32_t a = 0; a < VIDEO_MEMORY_SIZE; ++a)
            bytes_[a] = dbg_.vram_peek(uint16_t(a));
    }
    before_ = before;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int DebugMemoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(size() / BYTES_PER_ROW);
}

int DebugMemoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : BYTES_PER_ROW + 1;
}

QVariant DebugMemoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const uint32_t row = uint32_t(index.row()) * BYTES_PER_ROW;
    if (index.column() == CHARS_COLUMN) {
        if (role != Qt::DisplayRole)
            return {};
        QString text;
        for (uint32_t i = 0; i < BYTES_PER_ROW; ++i)
            text += shown_char(byte(row + i));
        return text;
    }
    const uint32_t address = row + uint32_t(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return hex(byte(address), 2);
    case Qt::ForegroundRole:
        if (address < before_.size() && before_[address] != byte(address))
            return QBrush(QColor(200, 0, 0));
        return {};
    case Qt::ToolTipRole:
        return hex(address, 4);
    default:
        return {};
    }
}

QVariant DebugMemoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return hex(uint32_t(section) * BYTES_PER_ROW, 4);
    return section == CHARS_COLUMN ? QString() : hex(uint32_t(section), 1);
}

Qt::ItemFlags DebugMemoryModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() != CHARS_COLUMN)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DebugMemoryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() == CHARS_COLUMN)
        return false;
    bool ok = false;
    const QString text = value.toString().trimmed();
    const uint32_t v = text.toUInt(&ok, 16);
    if (!ok || text.size() > 2)
        return false;
    const uint32_t address = uint32_t(index.row()) * BYTES_PER_ROW + uint32_t(index.column());
    if (space_ == Space::cpu) {
        dbg_.poke(uint16_t(address), uint8_t(v));
        bytes_[address] = dbg_.peek(uint16_t(address));
    } else {
        dbg_.vram_poke(uint16_t(address), uint8_t(v));
        bytes_[address] = dbg_.vram_peek(uint16_t(address));
    }
    emit dataChanged(index, index);
    const QModelIndex chars = this->index(index.row(), CHARS_COLUMN);
    emit dataChanged(chars, chars);
    return true;
}

DebugGlyphView::DebugGlyphView(Debugger& debugger, QWidget* parent)
    : QWidget(parent), dbg_(debugger) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(11);
    setFont(f);
    setMouseTracking(true);
}

void DebugGlyphView::base_set(uint16_t base) {
    base_ = uint16_t(base % VIDEO_MEMORY_SIZE);
    update();
}

QSize DebugGlyphView::cell() const {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(QLatin1Char('M')) + 2, m.height()};
}

QSize DebugGlyphView::sizeHint() const {
    const QSize c = cell();
    return {c.width() * COLUMNS, c.height() * ROWS};
}

void DebugGlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSize c = cell();
    for (int y = 0; y < ROWS; ++y) {
        for (int x = 0; x < COLUMNS; ++x) {
            const auto at = uint16_t(base_ + y * 64 + x);
            const uint8_t code = dbg_.vram_peek(uint16_t(at % VIDEO_MEMORY_SIZE));
            const uint8_t attr = dbg_.vram_peek(uint16_t((at + 0x1000) % VIDEO_MEMORY_SIZE));
            const QRect r(x * c.width(), y * c.height(), c.width(), c.height());
            p.fillRect(r, video_colour(attr & 7));
            p.setPen(video_colour((attr >> 4) & 7));
            p.drawText(r, Qt::AlignCenter, QString(shown_char(code & 0x7F)));
        }
    }
}

bool DebugGlyphView::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QSize c = cell();
    const int x = help->pos().x() / c.width(), y = help->pos().y() / c.height();
    if (x < 0 || x >= COLUMNS || y < 0 || y >= ROWS) {
        QToolTip::hideText();
        return true;
    }
    const auto at = uint16_t((base_ + y * 64 + x) % VIDEO_MEMORY_SIZE);
    const auto plane = [this, at](int n) {
        return hex(dbg_.vram_peek(uint16_t((at + n * 0x800) % VIDEO_MEMORY_SIZE)), 2);
    };
    QToolTip::showText(help->globalPos(),
                       QStringLiteral("%1  Y=%2 X=%3  C=%4 B=%5 A=%6")
                           .arg(hex(at, 4))
                           .arg(y)
                           .arg(x)
                           .arg(plane(0), plane(1), plane(2)),
                       this);
    return true;
}

} // namespace quibel
