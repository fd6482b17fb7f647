// The debugger window, on the emulator's debugging service
// (core/debugger.h) alone: the Z80's registers and flags (editable, the
// values a run changed highlighted), a disassembly that follows PC with a
// breakpoint column, a memory view that can follow a register, the
// breakpoint and watchpoint list, watched expressions, the call stack, the
// EF9345's registers and memory, counters with a stopwatch, the PC history
// file and the instruction trace. Modeless: the machine runs at full speed
// between stops, which come as debugger_stopped events (debugger_window_stopped).
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/debugger.h"

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QTimer;

namespace quibel {

class MainWindow;
class DebugMemoryModel;
class DebugGlyphView;

class DebuggerWindow : public QWidget {
    Q_OBJECT
  public:
    DebuggerWindow(MainWindow& main, QWidget* parent);
    ~DebuggerWindow() override;

    // Run control (buttons, keys and menus call them; tests too).
    void continue_run();                // F5
    void step_into();                   // F11, "Next step"
    void step_over();                   // F10, "Step over"
    void step_out();                    // Shift+F11
    void run_to_cursor();               // to the disassembly's current line
    void toggle_breakpoint_at_cursor(); // F9
    void run_to_breakpoint();           // the breakpoint field, or a free run when "Disabled"
    void stop();                        // breaks now
    void run_count();                   // the count of instructions or T-states in its field
    // The machine stopped: everything is shown again.
    void stopped(const DebugStop& stop);
    // The machine was reset or restored: the same.
    void machine_changed();

    // The dump and patch tools.
    void refresh();
    void modify();
    void load_binary();
    void load_4k();
    void trace();        // the PC history file
    void trace_toggle(); // the instruction trace, started into a chosen file
    void symbols_load(); // a symbol file chosen by the user
    void stopwatch_reset();
    // A double-click in a list: the selected lines to the clipboard, if confirmed.
    void copy_selection(QAbstractItemView* list);

    // Breakpoints and watchpoints from the "add" fields; the watch list.
    void break_add_from_fields();
    void break_remove_selected();
    // The event breaks from their check boxes and the opcode field.
    void events_changed();
    void watch_add(const QString& expression);
    // Disassembly listed from `address` (the "go to" field does it too).
    void disassembly_show(uint16_t address);
    // The memory view at `address`.
    void memory_show(uint16_t address);

    // Reads an address field: hexadecimal digits alone are read as in the
    // window's fields ever since (up to `max_digits`), anything else as an
    // expression (symbols, $ or 0x numbers, registers). False, with the
    // fault in the status line, when it does not read.
    bool read_value(const QString& text, int max_digits, uint32_t& value);

    QLineEdit* breakpoint_edit() const { return breakpoint_; }
    QCheckBox* disabled_box() const { return disabled_; }
    QLineEdit* dump_address_edit() const { return dump_address_; }
    QLineEdit* value_edit() const { return value_; }
    QLineEdit* load_address_edit() const { return load_address_; }
    QLineEdit* fill_byte_edit() const { return fill_byte_; }
    QLineEdit* register_edit(const char* name) const;
    QTableWidget* disassembly() const { return disasm_; }
    QTableView* memory_view() const { return memory_; }
    QComboBox* memory_follow() const { return follow_; }
    QTableWidget* break_list() const { return breaks_; }
    QComboBox* break_kind() const { return break_kind_; }
    QLineEdit* break_range() const { return break_range_; }
    QLineEdit* break_condition() const { return break_condition_; }
    QTableWidget* watch_list() const { return watches_; }
    QListWidget* call_stack() const { return stack_; }
    QListWidget* port_list() const { return ports_; }
    QLabel* status_label() const { return status_; }
    // The row of the disassembly listing `address`, or -1.
    int disassembly_row(uint16_t address) const;
    // Whether the register field shows a value changed by the last run or step.
    bool register_changed(const char* name) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    struct RegField {
        const char* name; // as reg_set names it
        int digits;
        QLineEdit* edit;
        bool changed;
    };

    void build_layout();
    QWidget* build_registers();
    QWidget* build_execution();
    QWidget* build_counters();
    QWidget* build_code();
    QWidget* build_memory();
    QWidget* build_breaks();
    QWidget* build_watches();
    QWidget* build_video();

    void refresh_all();
    void refresh_registers();
    void refresh_counters();
    void refresh_disassembly(bool follow_pc);
    void refresh_memory();
    void refresh_breaks();
    void refresh_watches();
    void refresh_stack();
    void refresh_video();
    void refresh_status();
    void running_tick();

    // Before the machine goes on: what the next stop compares with.
    void leaving_stop();
    void after_run_command();
    void register_edited(RegField& field);
    void flag_clicked(int bit, bool on);
    void break_toggle(uint16_t address);
    void break_item_changed(int row, int column);
    void watch_item_changed(int row, int column);
    void video_reg_edited(int index);
    void message(const QString& text);
    DebuggerValues read_persisted();
    void fill_disassembly();
    uint16_t listing_start(uint16_t pc) const;
    // Moves the listing by `lines` (up when negative) past its ends.
    void listing_scroll(int lines);

    MainWindow& main_;
    Debugger& dbg_;
    bool saved_pause_ = false;
    bool refreshing_ = false; // lists filled by the window, not edited by the user
    QTimer* running_timer_ = nullptr;
    QLabel* status_ = nullptr;
    QString message_;

    std::vector<RegField> regs_;
    std::array<QCheckBox*, 8> flags_{};
    QCheckBox* iff1_ = nullptr;
    QCheckBox* iff2_ = nullptr;
    QLabel* halted_ = nullptr;
    DebugRegs before_{};                 // registers at the last stop
    std::vector<uint8_t> memory_before_; // memory at the last stop

    QLineEdit* breakpoint_ = nullptr;
    QCheckBox* disabled_ = nullptr;
    QLineEdit* dump_address_ = nullptr;
    QLineEdit* value_ = nullptr;
    QLineEdit* load_address_ = nullptr;
    QLineEdit* fill_byte_ = nullptr;
    QLineEdit* run_count_ = nullptr;
    QComboBox* run_unit_ = nullptr; // instructions, T-states

    QLabel* counters_ = nullptr;
    QLabel* stopwatch_ = nullptr;
    QPushButton* trace_button_ = nullptr;
    QSpinBox* trace_limit_ = nullptr; // MB

    QTableWidget* disasm_ = nullptr;
    QLineEdit* disasm_goto_ = nullptr;
    std::vector<DisasmLine> listed_;
    uint16_t disasm_first_ = 0;

    QTableView* memory_ = nullptr;
    DebugMemoryModel* memory_model_ = nullptr;
    QLineEdit* memory_goto_ = nullptr;
    QComboBox* follow_ = nullptr;

    QTableWidget* breaks_ = nullptr;
    QComboBox* break_kind_ = nullptr;
    QLineEdit* break_range_ = nullptr;
    QLineEdit* break_condition_ = nullptr;
    QLineEdit* break_hits_ = nullptr;
    std::vector<int32_t> break_ids_;     // the rows of breaks_
    std::array<QCheckBox*, 5> events_{}; // the DebugEventMask bits in order
    QLineEdit* opcode_ = nullptr;

    QTableWidget* watches_ = nullptr;
    QLineEdit* watch_edit_ = nullptr;
    QListWidget* stack_ = nullptr;
    std::vector<DebugFrame> frames_;
    QListWidget* ports_ = nullptr;

    std::array<QLineEdit*, 8> video_regs_{};
    QLabel* video_state_ = nullptr;
    DebugGlyphView* glyphs_ = nullptr;
    QTableView* vram_view_ = nullptr;
    DebugMemoryModel* vram_model_ = nullptr;
};

} // namespace quibel
