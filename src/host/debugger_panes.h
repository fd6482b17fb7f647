// The debugger window's memory panes: a hex and character table of the
// CPU's address space or of the EF9345's 16 KB (editable, with the bytes a
// run changed marked), and the video memory drawn as character cells in
// their colours.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "core/debugger.h"

namespace quibel {

class DebugMemoryModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum class Space : uint8_t { cpu, video };
    static constexpr int BYTES_PER_ROW = 16;
    static constexpr int CHARS_COLUMN = BYTES_PER_ROW; // the row's bytes as characters

    DebugMemoryModel(Debugger& debugger, Space space, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A hex cell takes one or two hexadecimal digits, written through the
    // memory map (ROM excluded) or into the video memory.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Shows the bytes again, marking those that differ from `before`
    // (empty: none marked).
    void reload(const std::vector<uint8_t>& before);
    uint32_t size() const;

  private:
    uint8_t byte(uint32_t address) const;

    Debugger& dbg_;
    Space space_;
    std::vector<uint8_t> bytes_;  // as last reloaded
    std::vector<uint8_t> before_; // as at the last stop
};

// The EF9345's memory as it would be displayed: 32 rows of 40 positions
// from a block base, each cell its character in its colours as the display
// mode reads them (long or short codes, or the two characters of the 80
// columns); the three bytes of a position in its tooltip.
class DebugGlyphView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int COLUMNS = 40;
    static constexpr int ROWS = 32;
    DebugGlyphView(Debugger& debugger, QWidget* parent);
    void base_set(uint16_t base);
    uint16_t base() const { return base_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QSize cell() const;
    Debugger& dbg_;
    uint16_t base_ = 0;
};

} // namespace quibel
