// The debugger window "quibeldebug": registers of the Z80 and the EF9345,
// the scheduler's counters, the I/O ports, a disassembly at PC, a dump,
// disassembly and patch of memory, breakpoint runs, steps and the trace.
// The logic is in debugger/debugger.h; this window shows and drives it.
#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace quibel {

class MainWindow;
struct DebuggerState;

class DebuggerWindow : public QWidget {
    Q_OBJECT
  public:
    DebuggerWindow(MainWindow& main, QWidget* parent);
    ~DebuggerWindow() override;

    // The button actions (the buttons call them; tests too).
    void run_to_breakpoint();
    void next_step();
    void subroutine_jump();
    void stop();
    void refresh();
    void modify();
    void load_binary();
    void load_4k();
    void trace();
    // One tick of the run timer.
    void timer_tick();
    // A double-click in a list: the selected lines to the clipboard, if confirmed.
    void copy_selection(QListWidget* list);

    const DebuggerState& state() const { return *st_; }
    bool timer_active() const;
    QLineEdit* breakpoint_edit() const { return breakpoint_; }
    QCheckBox* disabled_box() const { return disabled_; }
    QLineEdit* dump_address_edit() const { return dump_address_; }
    QLineEdit* value_edit() const { return value_; }
    QLineEdit* load_address_edit() const { return load_address_; }
    QLineEdit* fill_byte_edit() const { return fill_byte_; }
    // The register fields, shown only: a step or a run refreshes them.
    struct RegisterFields {
        QLineEdit *pc, *sp, *iy, *ix, *iff, *af, *bc, *de, *hl, *i, *af_alt, *bc_alt, *de_alt,
            *hl_alt, *r;
        QLineEdit *irq_cycle, *line_cycle, *line_number;
        std::array<QLineEdit*, 8> ef_r; // EF9345 R0-R7
        QLineEdit *tgs, *mat, *pat, *dor, *ror, *status, *index;
    };
    const RegisterFields& fields() const { return fields_; }
    QListWidget* pc_list() const { return pc_list_; }
    QListWidget* dump_disassembly_list() const { return dump_disasm_; }
    QListWidget* dump_hex_list() const { return dump_hex_; }
    QListWidget* port_list() const { return ports_; }
    QListWidget* vram_list() const { return vram_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void refresh_registers();
    void refresh_disassembly();
    void refresh_dump();
    void read_breakpoint();
    void read_dump_address();
    void start_timer();
    void fill_list(QListWidget* list, const std::vector<std::string>& lines, int tab_width);
    QLineEdit* add_field();

    MainWindow& main_;
    // The debugger's own state (debugger/debugger.h, the internal view).
    std::unique_ptr<DebuggerState> st_;
    QTimer* timer_ = nullptr;
    RegisterFields fields_{};
    QLineEdit* breakpoint_ = nullptr;
    QCheckBox* disabled_ = nullptr;
    QLineEdit* dump_address_ = nullptr;
    QLineEdit* value_ = nullptr;
    QLineEdit* load_address_ = nullptr;
    QLineEdit* fill_byte_ = nullptr;
    QListWidget* pc_list_ = nullptr;
    QListWidget* dump_disasm_ = nullptr;
    QListWidget* dump_hex_ = nullptr;
    QListWidget* ports_ = nullptr;
    QListWidget* vram_ = nullptr;
};

} // namespace quibel
