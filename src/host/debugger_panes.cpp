/*
 * Shows the debugged machine's memory in two ways: an editable hexadecimal table and a grid of the
 * characters on the video page. The table model works on its own copy of the bytes, refreshed by
 * reload and by each edit, and compares it with an earlier copy to colour what changed. The glyph
 * view keeps only a base address and reads video memory anew for each paint and tooltip, so it
 * needs a repaint, not a reload, to follow the machine.
 */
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
    // Pads with zeros but never cuts: 0xA with four digits gives "000A".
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

// size() reads space_, so space_ must be declared before bytes_ in the class to be set first.
DebugMemoryModel::DebugMemoryModel(Debugger& debugger, Space space, QObject* parent)
    : QAbstractTableModel(parent), dbg_(debugger), space_(space), bytes_(size()) {}

uint32_t DebugMemoryModel::size() const {
    return space_ == Space::cpu ? 0x10000u : VIDEO_MEMORY_SIZE;
}

uint8_t DebugMemoryModel::byte(uint32_t address) const {
    // The address wraps at the end of the space: in CPU space 0x10000 reads byte 0.
    return bytes_[address % bytes_.size()];
}

void DebugMemoryModel::reload(const std::vector<uint8_t>& before) {
    if (space_ == Space::cpu) {
        dbg_.memory_read(0, bytes_);
    } else {
        for (uint32_t a = 0; a < VIDEO_MEMORY_SIZE; ++a)
            bytes_[a] = dbg_.vram_peek(uint16_t(a));
    }
    // The earlier bytes are copied for the colouring in data(). An empty vector is allowed and
    // means that nothing is marked as changed.
    before_ = before;
    // The table's dimensions are fixed by the space, so announcing new contents is enough and
    // views keep their selection and scroll position.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int DebugMemoryModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent has no rows; Qt expects this of a table model.
    return parent.isValid() ? 0 : int(size() / BYTES_PER_ROW);
}

int DebugMemoryModel::columnCount(const QModelIndex& parent) const {
    // One column per byte, plus the one that shows the row as characters.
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
        // The size test comes first because the earlier copy may be shorter than the space, or
        // empty.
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
    // The length is checked as well as the value, so "041" is refused although it would fit in a
    // byte.
    if (!ok || text.size() > 2)
        return false;
    const uint32_t address = uint32_t(index.row()) * BYTES_PER_ROW + uint32_t(index.column());
    if (space_ == Space::cpu) {
        dbg_.poke(uint16_t(address), uint8_t(v));
        // The byte is read back instead of copied from the input, so the table shows what the
        // debugger reports after the write. The earlier copy is left alone, so an edited byte
        // turns red if it now differs from it.
        bytes_[address] = dbg_.peek(uint16_t(address));
    } else {
        dbg_.vram_poke(uint16_t(address), uint8_t(v));
        bytes_[address] = dbg_.vram_peek(uint16_t(address));
    }
    emit dataChanged(index, index);
    // The characters column shows the same byte, so its cell has to be redrawn too.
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
    // Keeps the base inside the 16 KB of video memory: 0x4800 becomes 0x0800.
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
    const DebugVideo v = dbg_.video();
    // The display mode as the EF9345 derives it: 0 long codes (character,
    // set, colours in planes 1-3), 4 short codes (attribute, character in
    // planes 1-2, the background set by delimiters along the row), 3 eighty
    // columns (two characters a position).
    const int mode = ((v.pat & 0x80) ? 4 : 0) + (v.tgs >> 6);
    const auto at = [this](int offset) {
        return dbg_.vram_peek(uint16_t(offset % VIDEO_MEMORY_SIZE));
    };
    for (int y = 0; y < ROWS; ++y) {
        // The serial background starts again at black on each row, so a delimiter never affects
        // the row below.
        int serial_bg = 0;
        for (int x = 0; x < COLUMNS; ++x) {
            // Rows are 64 bytes apart whatever the number of columns shown, and planes 0x800
            // apart. With base 0, row 2, column 5 is at 0x0085, 0x0885 and 0x1085.
            const int o = base_ + y * 64 + x;
            const uint8_t p1 = at(o), p2 = at(o + 0x800), p3 = at(o + 0x1000);
            int fg = 7, bg = 0;
            QString text;
            if (mode == 4) {
                // A delimiter changes the background from its own cell onwards: 0x97 gives white
                // on red, and the cells after it stay on red until the next delimiter.
                if (p1 & 0x80)
                    serial_bg = (p1 >> 4) & 7;
                fg = p1 & 7;
                bg = serial_bg;
                // Codes 0x80 to 0x9F are left blank; others lose bit 7, so 0xC1 shows as "A".
                text = p2 >= 0x80 && p2 <= 0x9F ? QString() : QString(shown_char(p2 & 0x7F));
            } else if (mode == 3) {
                text = QString(shown_char(p1 & 0x7F)) + shown_char(p2 & 0x7F);
            } else {
                // The high digit's low three bits are the foreground, the low digit's the
                // background: 0x16 is red on cyan.
                fg = (p3 >> 4) & 7;
                bg = p3 & 7;
                text = QString(shown_char(p1 & 0x7F));
            }
            const QRect r(x * c.width(), y * c.height(), c.width(), c.height());
            p.fillRect(r, video_colour(bg));
            p.setPen(video_colour(fg));
            p.drawText(r, Qt::AlignCenter, text);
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
        // Outside the grid an earlier tip would otherwise stay up; the event still counts as
        // handled.
        QToolTip::hideText();
        return true;
    }
    // The same address formula as in paintEvent; the two must change together, or the tip would
    // describe another cell.
    const auto at = uint16_t((base_ + y * 64 + x) % VIDEO_MEMORY_SIZE);
    const auto plane = [this, at](int n) {
        return hex(dbg_.vram_peek(uint16_t((at + n * 0x800) % VIDEO_MEMORY_SIZE)), 2);
    };
    // Shows the address, the position and the raw bytes of the three planes, whatever the display
    // mode.
    QToolTip::showText(help->globalPos(),
                       QStringLiteral("%1  Y=%2 X=%3  %4 %5 %6")
                           .arg(hex(at, 4))
                           .arg(y)
                           .arg(x)
                           .arg(plane(0), plane(1), plane(2)),
                       this);
    return true;
}

} // namespace quibel
