// The debugger window at work: run control, what a stop shows, and the
// edits of registers, flags, breakpoints, watchpoints and watches.
#include "host/debugger_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include "host/debugger_panes.h"
#include "host/debugger_window_util.h"
#include "host/file_reason.h"
#include "host/main_window.h"
#include "host/ui_text.h"

namespace quibel {

using namespace debugger_ui;

namespace {

constexpr int DISASSEMBLY_LINES = 64;

// Looks a register up by its display name, comparing text rather than pointers. An unknown name
// reads as 0, and since refresh_registers uses this for both the current and the saved values, a
// field with such a name would show 0 and never be marked as changed.
uint32_t reg_value(const DebugRegs& r, std::string_view name) {
    struct Reg {
        const char* name;
        uint16_t DebugRegs::*field;
    };
    static constexpr Reg words[] = {
        {"PC", &DebugRegs::pc},   {"SP", &DebugRegs::sp},   {"IX", &DebugRegs::ix},
        {"IY", &DebugRegs::iy},   {"AF", &DebugRegs::af},   {"BC", &DebugRegs::bc},
        {"DE", &DebugRegs::de},   {"HL", &DebugRegs::hl},   {"AF'", &DebugRegs::af2},
        {"BC'", &DebugRegs::bc2}, {"DE'", &DebugRegs::de2}, {"HL'", &DebugRegs::hl2},
        {"WZ", &DebugRegs::wz},
    };
    for (const Reg& w : words)
        if (name == w.name)
            return r.*w.field;
    // Read outside the table, whose member pointers only take uint16_t fields.
    if (name == "I")
        return r.i;
    if (name == "R")
        return r.r;
    if (name == "IM")
        return r.im;
    return 0;
}

// The enum value is the index, so this list must keep the order of BreakKind.
// break_add_from_fields casts the combo box's index to BreakKind in the same way, so the two
// orders have to stay in step.
QString kind_text(BreakKind kind) {
    static constexpr UiText names[] = {UiText::debugger_kind_exec,  UiText::debugger_kind_read,
                                       UiText::debugger_kind_write, UiText::debugger_kind_rw,
                                       UiText::debugger_kind_in,    UiText::debugger_kind_out,
                                       UiText::debugger_kind_io};
    return tr_text(names[size_t(kind)]);
}

// Port ranges are written and read with two hexadecimal digits and get no symbol label; the other
// kinds use four digits.
bool is_port(BreakKind kind) {
    return kind == BreakKind::port_in || kind == BreakKind::port_out || kind == BreakKind::port_io;
}

// Gives an empty text when there is no reason, which refresh_status uses to leave out the
// parentheses. Each listed reason returns from the switch, so the last return is only for a value
// outside the list.
QString stop_reason_text(const Debugger& dbg, const DebugStop& s) {
    switch (s.reason) {
    case StopReason::none:
        return {};
    case StopReason::break_now:
        return tr_text(UiText::debugger_stop_break_now);
    case StopReason::breakpoint:
        return tr_text(UiText::debugger_stop_breakpoint).arg(s.id);
    case StopReason::watchpoint:
        return tr_text(s.write ? UiText::debugger_stop_write : UiText::debugger_stop_read)
            .arg(s.id)
            .arg(hex(s.value, 2), address_text(dbg, s.address));
    case StopReason::step:
        return tr_text(UiText::debugger_stop_step);
    case StopReason::event_irq:
        return tr_text(UiText::debugger_stop_irq);
    case StopReason::event_nmi:
        return tr_text(UiText::debugger_stop_nmi);
    case StopReason::event_halt:
        return tr_text(UiText::debugger_stop_halt);
    case StopReason::event_opcode:
        return tr_text(UiText::debugger_stop_opcode);
    case StopReason::event_trap:
        return tr_text(UiText::debugger_stop_trap).arg(address_text(dbg, s.address));
    }
    return {};
}

} // namespace

// For fields whose fault the user should see: a failure has already been reported when this
// returns false, and callers only have to give up. Code that merely tries a reading calls
// parse_value with a null error instead.
bool DebuggerWindow::read_value(const QString& text, int max_digits, uint32_t& value) {
    QString error;
    if (parse_value(dbg_, text, max_digits, value, &error))
        return true;
    message(error);
    return false;
}

// The text stays in the status line across refreshes until leaving_stop clears it or another
// message replaces it; an empty text clears it too.
void DebuggerWindow::message(const QString& text) {
    message_ = text;
    refresh_status();
}

// ------------------------------------------------------------ run control

void DebuggerWindow::leaving_stop() {
    // Has to run before the command reaches the debugger, because these copies are what the next
    // refresh compares with. If BC is 1234 here and 1235 at the next stop, its field turns red;
    // copied after the step, both would be 1235 and nothing would show.
    before_ = dbg_.regs();
    dbg_.memory_read(0, memory_before_);
    message_.clear();
}

// A command may already have ended when it returns, so the state is asked for rather than assumed.
// If the machine is stopped everything is shown at once; otherwise the timer keeps the registers
// and counters moving until the stop.
void DebuggerWindow::after_run_command() {
    if (dbg_.stopped()) {
        refresh_all();
        return;
    }
    running_timer_->start();
    refresh_status();
}

// The run commands share this shape: snapshot, command, then after_run_command to show the
// outcome. The order matters, as the machine may have moved on once the command is given.
void DebuggerWindow::continue_run() {
    leaving_stop();
    dbg_.resume();
    after_run_command();
}

void DebuggerWindow::step_into() {
    leaving_stop();
    dbg_.step_into();
    after_run_command();
}

void DebuggerWindow::step_over() {
    leaving_stop();
    dbg_.step_over();
    after_run_command();
}

void DebuggerWindow::step_out() {
    leaving_stop();
    dbg_.step_out();
    after_run_command();
}

void DebuggerWindow::run_to_cursor() {
    // The row is checked against listed_, which holds the addresses behind the table's rows; with
    // no current row there is nowhere to run to.
    const int row = disasm_->currentRow();
    if (row < 0 || size_t(row) >= listed_.size())
        return;
    leaving_stop();
    dbg_.run_to(listed_[size_t(row)].address);
    after_run_command();
}

void DebuggerWindow::run_to_breakpoint() {
    // The field must read even when "Disabled" is ticked, since its address is stored in both
    // cases and only the choice between a free run and run_to depends on the box.
    uint32_t address = 0;
    if (!read_value(breakpoint_->text(), 4, address))
        return;
    // The stored values are taken as a set, changed in the breakpoint alone and written back, so
    // the other fields of the set keep what read_persisted returned.
    DebuggerValues p = read_persisted();
    p.breakpoint = uint16_t(address);
    dbg_.persisted_set(p);
    // The field is rewritten as four lower-case digits, so an expression typed there is replaced
    // by the address it gave.
    breakpoint_->setText(hex(address, 4).toLower());
    leaving_stop();
    if (disabled_->isChecked())
        dbg_.resume();
    else
        dbg_.run_to(uint16_t(address));
    after_run_command();
}

void DebuggerWindow::run_count() {
    // A count in decimal, as counts are written; an expression too.
    const ExprValue v = dbg_.eval(run_count_->text().trimmed().toStdString());
    // Zero and negative counts are refused before the casts to uint64_t below, where -1 would
    // become an enormous count. A text that does not evaluate gets the expression error with its
    // column, a bad number its own message.
    if (!v.ok || v.value <= 0) {
        message(v.ok ? tr_text(UiText::debugger_bad_count)
                     : tr_text(UiText::debugger_bad_expression)
                           .arg(v.column)
                           .arg(QString::fromStdString(v.error)));
        return;
    }
    leaving_stop();
    if (run_unit_->currentIndex() == 0)
        dbg_.run_instructions(uint64_t(v.value));
    else
        dbg_.run_cycles(uint64_t(v.value));
    after_run_command();
}

// Takes no snapshot, unlike the run commands: the values saved when the run began stay the
// reference, so what the run changed is still highlighted after the break.
void DebuggerWindow::stop() {
    dbg_.break_now();
    after_run_command();
}

// The argument is not needed, because refresh_status asks the debugger for its last stop. The
// timer is stopped first, as the full refresh replaces its partial ones.
void DebuggerWindow::stopped(const DebugStop&) {
    running_timer_->stop();
    refresh_all();
}

// The new state becomes the reference before anything is drawn, so a reset or restore does not
// light up every register and byte that differs from the previous stop.
void DebuggerWindow::machine_changed() {
    before_ = dbg_.regs();
    dbg_.memory_read(0, memory_before_);
    refresh_all();
}

// Refreshes only the registers, counters and status while the machine runs; the listing, memory,
// stack and lists keep their last contents. If the machine is found stopped, it ends the timer and
// shows everything.
void DebuggerWindow::running_tick() {
    if (dbg_.stopped()) {
        running_timer_->stop();
        refresh_all();
        return;
    }
    refresh_registers();
    refresh_counters();
    refresh_status();
}

// ----------------------------------------------------------------- refresh

void DebuggerWindow::refresh_all() {
    // The order is loose except that refresh_disassembly(true) also brings PC into view. The port
    // list at the end is filled only here, so it does not change between ticks.
    refresh_registers();
    refresh_counters();
    refresh_disassembly(true);
    refresh_memory();
    refresh_breaks();
    refresh_watches();
    refresh_stack();
    refresh_video();
    refresh_status();
    QStringList ports;
    // One line for each group of 16 port latches, with the bytes in hexadecimal followed by the
    // same bytes as characters. Values from 0x20 to 0x7E are shown as themselves and the rest as a
    // dot: 0x41 gives A, 0x0D gives a dot.
    for (int port : {0x80, 0xA0, 0xC0}) {
        QString line = hex(uint32_t(port), 4) + QLatin1Char(' ');
        QString chars;
        for (int i = 0; i < 16; ++i) {
            const uint8_t b = dbg_.port_latch(uint8_t(port + i));
            line += QLatin1Char(' ') + hex(b, 2);
            chars += b >= 0x20 && b < 0x7F ? QChar(b) : QChar('.');
        }
        ports << line + QStringLiteral("  ") + chars;
    }
    ports_->clear();
    ports_->addItems(ports);
}

// Builds one line from the machine's state, the reason for the stop, and at most one suffix. A
// trace ended by its size cap or by an error comes before the window's own message, which is shown
// only when neither applies.
void DebuggerWindow::refresh_status() {
    QString text;
    if (dbg_.stopped()) {
        const DebugStop s = dbg_.last_stop();
        text = tr_text(UiText::debugger_stopped).arg(address_text(dbg_, dbg_.regs().pc));
        const QString why = stop_reason_text(dbg_, s);
        if (!why.isEmpty())
            text += QStringLiteral(" (") + why + QLatin1Char(')');
    } else {
        text = tr_text(UiText::debugger_running);
    }
    const TraceState t = dbg_.trace_state();
    if (t == TraceState::stopped_cap)
        text += QStringLiteral(" - ") + tr_text(UiText::debugger_trace_cap);
    else if (t == TraceState::stopped_error)
        text += QStringLiteral(" - ") + tr_text(UiText::debugger_trace_failed) +
                QStringLiteral(" (") +
                QString::fromStdString(file_reason_text(dbg_.trace_outcome())) + QLatin1Char(')');
    else if (!message_.isEmpty())
        text += QStringLiteral(" - ") + message_;
    status_->setText(text);
    trace_button_->setText(tr_text(t == TraceState::running ? UiText::debugger_trace_stop
                                                            : UiText::debugger_trace_start));
}

// Compares the current registers with before_ and records the result in each field's changed mark
// as well as its colour. It runs on stops, on timer ticks and after edits, so a value set by hand
// is highlighted like one changed by the program.
void DebuggerWindow::refresh_registers() {
    const DebugRegs r = dbg_.regs();
    static const QString changed_style = QStringLiteral("color: #c00000; font-weight: bold;");
    for (RegField& f : regs_) {
        const uint32_t v = reg_value(r, f.name);
        f.changed = v != reg_value(before_, f.name);
        // A value being typed while the machine runs stays until Enter; a
        // stop shows the processor's value, whatever was typed.
        if (dbg_.stopped() || !f.edit->hasFocus() || !f.edit->isModified())
            f.edit->setText(hex(v, f.digits));
        f.edit->setStyleSheet(f.changed ? changed_style : QString());
    }
    // The boxes run from bit 7 down to bit 0 of F, the low byte of AF. With AF at 1241, boxes 1
    // and 7 are ticked (bits 6 and 0); if AF was 1201 before, the XOR leaves 0040 and only box 1
    // is coloured.
    for (int i = 0; i < 8; ++i) {
        const int bit = 7 - i;
        QCheckBox* c = flags_[size_t(i)];
        c->setChecked((r.af >> bit) & 1);
        c->setStyleSheet(((r.af ^ before_.af) >> bit) & 1 ? changed_style : QString());
    }
    iff1_->setChecked(r.iff1);
    iff2_->setChecked(r.iff2);
    halted_->setText(r.halted ? QStringLiteral("HALT") : QString());
}

void DebuggerWindow::refresh_counters() {
    const DebugCounters c = dbg_.counters();
    counters_->setText(tr_text(UiText::debugger_counters)
                           .arg(c.cycles)
                           .arg(c.instructions)
                           .arg(c.frame)
                           .arg(c.line));
    // The clock is in kHz, that is cycles per millisecond, so cycles * 1000 / kHz gives
    // microseconds: 8000 cycles at 4000 kHz show as 2000.0. The lower bound of 1 avoids a division
    // by zero.
    const int32_t khz = std::max(1, main_.emulator().config().clock_khz);
    stopwatch_->setText(tr_text(UiText::debugger_stopwatch)
                            .arg(c.stopwatch)
                            .arg(double(c.stopwatch) * 1000.0 / khz, 0, 'f', 1));
}

// Matches only addresses where a listed instruction starts. An address inside a longer instruction
// gives -1, even though its byte is on screen.
int DebuggerWindow::disassembly_row(uint16_t address) const {
    for (size_t i = 0; i < listed_.size(); ++i)
        if (listed_[i].address == address)
            return int(i);
    return -1;
}

uint16_t DebuggerWindow::listing_start(uint16_t pc) const {
    // A listing from PC shows nothing of what led there, and one from an
    // arbitrary earlier address may cut an instruction. The recent PC
    // history gives instruction starts: the earliest one, a few lines
    // before, whose instructions lead to PC exactly.
    constexpr int BEFORE = 5;
    std::array<uint16_t, 64> history{};
    const size_t n = dbg_.pc_history(history);
    uint16_t best = pc;
    int best_lines = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint16_t from = history[i];
        // The cast makes the distance wrap at 64K, so from FFFE to 0002 counts as 4. Starts after
        // PC come out as large distances and are dropped with those over 20 bytes back, which is
        // five instructions of four bytes.
        const int distance = uint16_t(pc - from);
        if (distance == 0 || distance > BEFORE * 4)
            continue;
        uint16_t a = from;
        int lines = 0;
        // Decodes forward from the candidate until it meets PC, uses up its lines or steps over
        // PC. From 1000 to PC 1003 with lengths 1 and 3, the walk reaches 1004; the difference
        // wraps to FFFF, exceeds the distance of 3 and ends the loop, so the candidate is
        // rejected.
        while (a != pc && lines < BEFORE && uint16_t(pc - a) <= distance) {
            a = uint16_t(a + std::max<int>(1, dbg_.disasm(a).length));
            ++lines;
        }
        // The candidate with the most lines before PC wins, and the first one found keeps a tie.
        // With no usable candidate the listing starts at PC itself.
        if (a == pc && lines > best_lines) {
            best = from;
            best_lines = lines;
        }
    }
    return best;
}

void DebuggerWindow::listing_scroll(int lines) {
    if (listed_.empty())
        return;
    // The cursor is remembered by address, since the refill below gives the same instruction
    // another row.
    const int row = std::max(disasm_->currentRow(), 0);
    const uint16_t current = listed_[size_t(row)].address;
    if (lines > 0) {
        // The listing starts `lines` further; the cursor moves `lines` on.
        const size_t from = std::min(size_t(lines), listed_.size() - 1);
        disasm_first_ = listed_[from].address;
        fill_disassembly();
        const int at = disassembly_row(current);
        disasm_->setCurrentCell(std::min(at + lines, disasm_->rowCount() - 1), 1);
        return;
    }
    // Up: the earliest start within reach whose instructions lead to the
    // listing's first line in at most -lines steps (code read backwards has
    // no one answer: this one keeps the lines already shown).
    const int wanted = -lines;
    uint16_t best = disasm_first_;
    int best_lines = 0;
    // Tries each byte offset up to four bytes for each wanted line, decoding forward from each
    // one. A walk that jumps past the first line without landing on it is discarded.
    for (int distance = 1; distance <= wanted * 4; ++distance) {
        const auto from = uint16_t(disasm_first_ - distance);
        uint16_t a = from;
        int n = 0;
        while (a != disasm_first_ && n < wanted && uint16_t(a - from) < distance) {
            a = uint16_t(a + std::max<int>(1, dbg_.disasm(a).length));
            ++n;
        }
        // Ties go to the later candidate, which is farther back. Scrolling up by one line, a
        // one-byte instruction at distance 1 is replaced by a two-byte one at distance 2 if that
        // also ends on the first line.
        if (a == disasm_first_ && n >= best_lines) {
            best = from;
            best_lines = n;
        }
    }
    // No start led exactly to the first line, so the listing stays where it is rather than showing
    // instructions cut out of step.
    if (best_lines == 0)
        return;
    disasm_first_ = best;
    fill_disassembly();
    const int at = disassembly_row(current);
    disasm_->setCurrentCell(std::max(at - wanted, 0), 1);
}

void DebuggerWindow::disassembly_show(uint16_t address) {
    disasm_first_ = address;
    fill_disassembly();
    // Searched after the refill, because disassembly_row looks in listed_. The cursor goes to PC
    // when it is listed and otherwise to the first line, the address asked for.
    const int pc_row = disassembly_row(dbg_.regs().pc);
    disasm_->setCurrentCell(pc_row >= 0 ? pc_row : 0, 1);
}

void DebuggerWindow::refresh_disassembly(bool follow_pc) {
    const uint16_t pc = dbg_.regs().pc;
    // Looks in the listing as it was before the refill. With 64 lines, PC on rows 0 to 56 leaves
    // the start alone, so stepping moves the highlight and not the code; on rows 57 to 63, or
    // outside, a new start is chosen.
    const int row = disassembly_row(pc);
    // PC stays in the listing while it is there with a few lines after it.
    if (follow_pc && (row < 0 || row > DISASSEMBLY_LINES - 8))
        disasm_first_ = listing_start(pc);
    fill_disassembly();
    if (follow_pc) {
        // Searched again, since the refill may have decoded changed memory differently; if PC is
        // no longer at an instruction start, the first row is used.
        const int r = disassembly_row(pc);
        disasm_->setCurrentCell(std::max(r, 0), 1);
        disasm_->scrollToItem(disasm_->item(std::max(r, 0), 1));
    }
}

// Decodes again from disasm_first_ and redraws each row, so it also serves to update the
// breakpoint marks after a change. Callers that move the listing set disasm_first_ first.
void DebuggerWindow::fill_disassembly() {
    const uint16_t pc = dbg_.regs().pc;
    const std::vector<BreakInfo> breaks = dbg_.breaks();
    // 1: an enabled execution breakpoint covers the address, 0: a disabled
    // one only, -1: none.
    const auto marked = [&breaks](uint16_t a) {
        // Temporary breakpoints are left out, so running to a line leaves no mark. A range marks
        // each instruction starting within it, both ends included, and an enabled breakpoint
        // outweighs a disabled one at the same address.
        int mark = -1;
        for (const BreakInfo& b : breaks)
            if (b.spec.kind == BreakKind::exec && !b.spec.temporary && a >= b.spec.first &&
                a <= b.spec.last)
                mark = std::max(mark, b.spec.enabled ? 1 : 0);
        return mark;
    };
    listed_.clear();
    uint16_t address = disasm_first_;
    for (int n = 0; n < DISASSEMBLY_LINES; ++n) {
        listed_.push_back(dbg_.disasm(address));
        // Moves at least one byte even if the decoder reports a length of 0, so the listing cannot
        // repeat one address for all its rows. The cast wraps from FFFF to 0000.
        address = uint16_t(address + std::max<int>(1, listed_.back().length));
    }
    // The cursor is kept by row number, not by address. Callers that want it to follow an
    // instruction set it again after this returns.
    const int current = disasm_->currentRow();
    disasm_->setUpdatesEnabled(false);
    disasm_->setRowCount(int(listed_.size()));
    const QColor pc_colour(255, 240, 160);
    for (size_t i = 0; i < listed_.size(); ++i) {
        const DisasmLine& d = listed_[i];
        QString bytes;
        for (int b = 0; b < d.length && b < 4; ++b)
            bytes += hex(d.bytes[b], 2);
        QString code = QString::fromStdString(d.text);
        if (!d.label.empty())
            code = QString::fromStdString(d.label) + QStringLiteral(": ") + code;
        const int mark = marked(d.address);
        const QString marker = mark == 1   ? QStringLiteral("\u25CF")
                               : mark == 0 ? QStringLiteral("\u25CB")
                                           : QString();
        const QString cells[] = {marker, hex(d.address, 4), bytes, code};
        for (int c = 0; c < 4; ++c) {
            // Cells are created on the first fill and reused afterwards, so each attribute has to
            // be set both ways: without the empty brush, rows PC has left would stay yellow.
            QTableWidgetItem* item = disasm_->item(int(i), c);
            if (!item) {
                item = new QTableWidgetItem;
                disasm_->setItem(int(i), c, item);
            }
            item->setText(cells[c]);
            item->setBackground(d.address == pc ? QBrush(pc_colour) : QBrush());
            if (c == 0)
                item->setForeground(QBrush(QColor(200, 0, 0)));
        }
    }
    if (current >= 0 && current < disasm_->rowCount())
        disasm_->setCurrentCell(current, 1);
    disasm_->setUpdatesEnabled(true);
}

void DebuggerWindow::memory_show(uint16_t address) {
    // The quotient by the row size is the table's row and the remainder its column, so the cell of
    // the exact byte becomes current.
    const QModelIndex at = memory_model_->index(address / DebugMemoryModel::BYTES_PER_ROW,
                                                address % DebugMemoryModel::BYTES_PER_ROW);
    memory_->setCurrentIndex(at);
    memory_->scrollTo(at, QAbstractItemView::PositionAtTop);
}

void DebuggerWindow::refresh_memory() {
    // Hands the model the memory saved at the last snapshot along with the request to read again.
    // The video memory's model gets an empty one in refresh_video.
    memory_model_->reload(memory_before_);
    // Entry 0 means not following. The text of the other entries is evaluated as an expression, so
    // an entry must be something the evaluator can read.
    if (follow_->currentIndex() > 0)
        memory_show(uint16_t(dbg_.eval(follow_->currentText().toStdString()).value));
}

void DebuggerWindow::refresh_breaks() {
    // Rebuilding the rows makes the table report item changes; the flag lets break_item_changed
    // tell them from the user's edits. break_ids_ is rebuilt alongside, one id for each row, so
    // temporary breakpoints must be skipped in both.
    refreshing_ = true;
    const std::vector<BreakInfo> list = dbg_.breaks();
    break_ids_.clear();
    breaks_->setRowCount(0);
    for (const BreakInfo& b : list) {
        if (b.spec.temporary)
            continue;
        const int row = breaks_->rowCount();
        breaks_->insertRow(row);
        break_ids_.push_back(b.id);
        const int digits = is_port(b.spec.kind) ? 2 : 4;
        // A single address is shown once and a range with a dash, as in 4000-4010; the label
        // belongs to the first address.
        QString range = b.spec.first == b.spec.last ? hex(b.spec.first, digits)
                                                    : hex(b.spec.first, digits) + QLatin1Char('-') +
                                                          hex(b.spec.last, digits);
        if (!is_port(b.spec.kind)) {
            const std::string label = dbg_.symbol_label(b.spec.first);
            if (!label.empty())
                range += QLatin1Char(' ') + QString::fromStdString(label);
        }
        auto* on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        on->setCheckState(b.spec.enabled ? Qt::Checked : Qt::Unchecked);
        breaks_->setItem(row, 0, on);
        const QString cells[] = {QString::number(b.id),
                                 kind_text(b.spec.kind),
                                 range,
                                 QString::number(b.spec.hit_count),
                                 QString::number(b.hits),
                                 QString::fromStdString(b.spec.condition)};
        // Column 0 is the check box, hence the shift by one. break_item_changed relies on the same
        // numbers, 4 for the hit count and 6 for the condition, so moving a column means changing
        // both places.
        for (int c = 1; c <= 6; ++c) {
            auto* item = new QTableWidgetItem(cells[c - 1]);
            Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (c == 4 || c == 6) // hit count and condition are edited in place
                f |= Qt::ItemIsEditable;
            item->setFlags(f);
            breaks_->setItem(row, c, item);
        }
    }
    refreshing_ = false;
}

void DebuggerWindow::refresh_watches() {
    refreshing_ = true;
    for (int row = 0; row < watches_->rowCount(); ++row) {
        QTableWidgetItem* expr = watches_->item(row, 0);
        QTableWidgetItem* value = watches_->item(row, 1);
        if (!expr || !value)
            continue;
        const ExprValue v = dbg_.eval(expr->text().toStdString());
        QString text;
        // Values that fit 16 bits are shown in both bases, 4660 as $1234 and 4660. Negative or
        // larger ones appear in decimal only.
        if (v.ok)
            text =
                (v.value >= 0 && v.value <= 0xFFFF ? QStringLiteral("$") + hex(uint32_t(v.value), 4)
                                                   : QString()) +
                QStringLiteral("  ") + QString::number(v.value);
        else
            text = tr_text(UiText::debugger_bad_expression)
                       .arg(v.column)
                       .arg(QString::fromStdString(v.error));
        // Must come before setText, as it compares the new text with the one still displayed. A
        // new watch has an empty old text and is not coloured, and a second refresh with the same
        // value removes the red.
        value->setForeground(value->text() != text && !value->text().isEmpty()
                                 ? QBrush(QColor(200, 0, 0))
                                 : QBrush());
        value->setText(text);
    }
    refreshing_ = false;
}

void DebuggerWindow::refresh_stack() {
    refreshing_ = true;
    // frames_ is reversed in place before the list is filled, so a row number in the list is also
    // the index of its frame.
    frames_ = dbg_.call_stack();
    std::reverse(frames_.begin(), frames_.end()); // innermost first
    stack_->clear();
    for (const DebugFrame& f : frames_)
        stack_->addItem(QStringLiteral("%1  <- %2  (%3)  SP=%4")
                            .arg(address_text(dbg_, f.target), address_text(dbg_, f.return_to),
                                 hex(f.call_pc, 4), hex(f.sp, 4)));
    refreshing_ = false;
}

void DebuggerWindow::refresh_video() {
    const DebugVideo v = dbg_.video();
    for (int i = 0; i < 8; ++i)
        video_regs_[size_t(i)]->setText(hex(v.r[i], 2));
    // The main pointer's offset in the video memory (R6 row, R7 column).
    int y = v.r[6] & 0x1F;
    if (y <= 7)
        y = v.r[6] & 1;
    const int index = (v.r[7] & 0x3F) + y * 64 + (v.r[7] & 0x80 ? 0x800 : 0) +
                      (v.r[7] & 0x40 ? 0x1000 : 0) + (v.r[6] & 0x20 ? 0x2000 : 0);
    video_state_->setText(
        QStringLiteral("TGS %1  MAT %2  PAT %3  DOR %4  ROR %5  Status %6  Index %7%8")
            .arg(hex(v.tgs, 2), hex(v.mat, 2), hex(v.pat, 2), hex(v.dor, 2), hex(v.ror, 2),
                 hex(v.status, 2), hex(uint32_t(index), 4))
            .arg(v.busy ? QStringLiteral("  busy") : QString()));
    glyphs_->update();
    vram_model_->reload({});
}

// ------------------------------------------------------------------ edits

void DebuggerWindow::register_edited(RegField& field) {
    // A text that does not read is left in the field for correction. Once it reads, the field
    // shows the processor's value again, even if the register refused it.
    uint32_t value = 0;
    if (!read_value(field.edit->text(), field.digits, value))
        return;
    if (!dbg_.reg_set(field.name, value))
        message(tr_text(UiText::debugger_bad_register).arg(QString::fromUtf8(field.name)));
    // Without this, a field that still has the focus while the machine runs would count as being
    // typed in, and refresh_registers would leave the old text there.
    field.edit->setModified(false);
    refresh_registers();
    // Editing PC moves the listing to it. The watches are evaluated again for any register, since
    // their expressions may use it.
    if (std::string_view(field.name) == "PC")
        refresh_disassembly(true);
    refresh_watches();
}

void DebuggerWindow::flag_clicked(int bit, bool on) {
    const DebugRegs r = dbg_.regs();
    // Changes one bit of the low byte and keeps A: bit 6 switched on turns 1200 into 1240. The
    // whole pair is written because the register is set by the name AF.
    const uint16_t af = uint16_t(on ? r.af | (1u << bit) : r.af & ~(1u << bit));
    dbg_.reg_set("AF", af);
    refresh_registers();
    refresh_watches();
}

void DebuggerWindow::video_reg_edited(int index) {
    uint32_t value = 0;
    if (read_value(video_regs_[size_t(index)]->text(), 2, value))
        dbg_.video_reg_set(index, uint8_t(value));
    // Runs after a failed reading too, so the field goes back to the value the chip holds while
    // the message explains the fault.
    refresh_video();
}

void DebuggerWindow::break_toggle(uint16_t address) {
    for (const BreakInfo& b : dbg_.breaks()) {
        // Only a breakpoint on exactly this address is removed, enabled or not. A range that
        // covers the address is left alone and gets a single one beside it, so that toggling one
        // line never drops a whole range.
        if (b.spec.kind == BreakKind::exec && !b.spec.temporary && b.spec.first == address &&
            b.spec.last == address) {
            dbg_.break_remove(b.id);
            refresh_breaks();
            fill_disassembly();
            return;
        }
    }
    BreakSpec spec;
    // Only the range is filled in; the kind, condition and the rest are the defaults of BreakSpec.
    spec.first = spec.last = address;
    dbg_.break_add(spec);
    refresh_breaks();
    fill_disassembly();
}

void DebuggerWindow::toggle_breakpoint_at_cursor() {
    const int row = disasm_->currentRow();
    // Without a usable current row the breakpoint goes to PC.
    break_toggle(row >= 0 && size_t(row) < listed_.size() ? listed_[size_t(row)].address
                                                          : dbg_.regs().pc);
}

void DebuggerWindow::break_add_from_fields() {
    BreakSpec spec;
    // A combo box with nothing selected reports -1, which the clamp turns into the first kind.
    spec.kind = BreakKind(std::clamp(break_kind_->currentIndex(), 0, 6));
    const int digits = is_port(spec.kind) ? 2 : 4;
    const QString range = break_range_->text().trimmed();
    uint32_t first = 0, last = 0;
    // "first..last" as the headless tool writes ranges, or "first-last"
    // when both halves read; else one address (which may be an expression
    // with a minus in it).
    bool read = false;
    // Two dots can only mean a range, so a half that does not read is reported and ends the
    // attempt. The dash below is ambiguous and is therefore tried without messages.
    if (const qsizetype dots = range.indexOf(QStringLiteral("..")); dots > 0) {
        if (!read_value(range.left(dots), digits, first) ||
            !read_value(range.mid(dots + 2), digits, last))
            return;
        read = true;
    }
    // Tries each dash from the left until both halves read, so 4000-4010 gives 4000 and 4010. A
    // dash in first place is not a separator, as nothing precedes it.
    for (qsizetype dash = range.indexOf(QLatin1Char('-')); dash > 0 && !read;
         dash = range.indexOf(QLatin1Char('-'), dash + 1))
        read = parse_value(dbg_, range.left(dash), digits, first, nullptr) &&
               parse_value(dbg_, range.mid(dash + 1), digits, last, nullptr);
    if (!read) {
        if (!read_value(range, digits, first))
            return;
        last = first;
    }
    // The ends may be typed in either order; the breakpoint tests expect first to be the lower
    // one.
    if (last < first)
        std::swap(first, last);
    spec.first = uint16_t(first);
    spec.last = uint16_t(last);
    // An empty or unreadable hit count becomes 0.
    spec.hit_count = break_hits_->text().trimmed().toUInt();
    spec.condition = break_condition_->text().trimmed().toStdString();
    ExprValue error;
    // An id of 0 means the breakpoint was refused. The fields are then kept so the condition can
    // be corrected; they are cleared only after success.
    if (dbg_.break_add(spec, &error) == 0) {
        message(tr_text(UiText::debugger_bad_expression)
                    .arg(error.column)
                    .arg(QString::fromStdString(error.error)));
        return;
    }
    message_.clear();
    break_range_->clear();
    break_condition_->clear();
    break_hits_->clear();
    refresh_breaks();
    fill_disassembly();
    refresh_status();
}

void DebuggerWindow::break_remove_selected() {
    // The ids are collected before anything is removed, because row numbers mean nothing once the
    // list is rebuilt. With no whole row selected, the current row is taken instead.
    std::vector<int32_t> ids;
    for (const QModelIndex& i : breaks_->selectionModel()->selectedRows())
        if (size_t(i.row()) < break_ids_.size())
            ids.push_back(break_ids_[size_t(i.row())]);
    if (ids.empty() && breaks_->currentRow() >= 0 &&
        size_t(breaks_->currentRow()) < break_ids_.size())
        ids.push_back(break_ids_[size_t(breaks_->currentRow())]);
    for (int32_t id : ids)
        dbg_.break_remove(id);
    refresh_breaks();
    fill_disassembly();
}

void DebuggerWindow::events_changed() {
    // One or two opcode bytes in hexadecimal: "76", "ED FE", "edfe".
    const QString digits = opcode_->text().remove(QLatin1Char(' '));
    bool ok = (digits.size() == 2 || digits.size() == 4) && all_hex_digits(digits);
    if (ok) {
        const uint32_t v = digits.toUInt(nullptr, 16);
        // The first byte typed is the first opcode byte: "edfe" reads as EDFE and is passed as ED,
        // FE with a length of 2, while "76" is passed as 76 with a length of 1.
        if (digits.size() == 2)
            dbg_.break_opcode_set(uint8_t(v), 0, 1);
        else
            dbg_.break_opcode_set(uint8_t(v >> 8), uint8_t(v), 2);
    }
    uint32_t mask = 0;
    // Box 3 is the opcode event, which is armed only with readable opcode bytes. With boxes 0 and
    // 3 ticked and a bad field the mask is 1, and box 3 is then unticked to match.
    for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i]->isChecked() && (i != 3 || ok))
            mask |= 1u << i;
    dbg_.event_break_set(mask);
    events_[3]->setChecked(mask & DEBUG_EVENT_OPCODE);
    message(ok ? QString() : tr_text(UiText::debugger_bad_opcode));
}

void DebuggerWindow::break_item_changed(int row, int column) {
    // Changes made by refresh_breaks itself are ignored here, otherwise each rebuild would be
    // taken for an edit and queue another one.
    if (refreshing_ || row < 0 || size_t(row) >= break_ids_.size())
        return;
    const int32_t id = break_ids_[size_t(row)];
    for (const BreakInfo& b : dbg_.breaks()) {
        if (b.id != id)
            continue;
        QTableWidgetItem* item = breaks_->item(row, column);
        if (column == 0) {
            dbg_.break_enable(id, item->checkState() == Qt::Checked);
        } else if (column == 4 || column == 6) {
            // The edit works on a copy of the whole specification, so the kind, range and enabled
            // state go back unchanged with the new value.
            BreakSpec spec = b.spec;
            if (column == 4)
                spec.hit_count = item->text().trimmed().toUInt();
            else
                spec.condition = item->text().trimmed().toStdString();
            ExprValue error;
            if (!dbg_.break_change(id, spec, &error))
                message(tr_text(UiText::debugger_bad_expression)
                            .arg(error.column)
                            .arg(QString::fromStdString(error.error)));
        }
        break;
    }
    // Shown again after the event that changed it has been handled.
    QTimer::singleShot(0, this, [this] {
        // Rebuilding deletes the very item whose change is being reported, hence the delay. The
        // list then shows what the debugger holds, so a refused text does not linger, and the
        // listing's marks follow the check box.
        refresh_breaks();
        fill_disassembly();
    });
}

void DebuggerWindow::watch_add(const QString& expression) {
    const QString text = expression.trimmed();
    if (text.isEmpty())
        return;
    // Keeps the new cells from being taken for edits. The expression is not checked here: one that
    // does not evaluate is still added and shows its error in the value column.
    refreshing_ = true;
    const int row = watches_->rowCount();
    watches_->insertRow(row);
    watches_->setItem(row, 0, new QTableWidgetItem(text));
    auto* value = new QTableWidgetItem;
    value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    watches_->setItem(row, 1, value);
    refreshing_ = false;
    refresh_watches();
}

void DebuggerWindow::watch_item_changed(int, int column) {
    // Only the expression column is the user's; the value column is written by refresh_watches.
    if (!refreshing_ && column == 0)
        QTimer::singleShot(0, this, [this] { refresh_watches(); });
}

} // namespace quibel
