// The debugger window's tools: the dump, patch and load fields, the PC
// history file, the instruction trace, symbol files, the stopwatch and the
// clipboard.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableView>

#include "frontend/debug_files.h"
#include "host/debugger_window.h"
#include "host/debugger_window_util.h"
#include "host/file_reason.h"
#include "host/main_window.h"

namespace quibel {

using namespace debugger_ui;

namespace {

// Turns the debugger window's fields and buttons into work on the machine. The field commands
// parse their text first, change memory or load a file through dbg_, and then redraw the views
// that depend on it. refresh, load_binary and load_4k also merge the fields into the debugger's
// persisted values through read_persisted, so the entries outlast the command. Commands that need
// a file ask main_ for it, and a cancelled chooser ends the command before anything is loaded or
// started.
constexpr const char* HISTORY_FILE_NAME = "quibel_trace.txt";
constexpr int FILL_SIZE = 4096;
// Counted in QString characters, line endings included, not in bytes.
constexpr size_t CLIPBOARD_LIMIT = 64996;

} // namespace

// ------------------------------------------------------------------ tools

DebuggerValues DebuggerWindow::read_persisted() {
    // Starting from the stored values means a field that does not parse keeps its last good value,
    // and the null error pointers keep that silent. An empty field does parse, as 0, and so
    // replaces the stored value.
    DebuggerValues p = dbg_.persisted();
    uint32_t v = 0;
    if (parse_value(dbg_, breakpoint_->text(), 4, v, nullptr))
        p.breakpoint = uint16_t(v);
    if (parse_value(dbg_, dump_address_->text(), 4, v, nullptr))
        p.dump_address = uint16_t(v);
    if (parse_value(dbg_, load_address_->text(), 4, v, nullptr))
        p.load_address = uint16_t(v);
    // Two digits at most: plain digits keep the first two, so 1FF stores 1F, while an expression
    // worth 0x1FF is masked to its low byte and stores FF.
    if (parse_value(dbg_, fill_byte_->text(), 2, v, nullptr))
        p.fill_byte = uint8_t(v);
    return p;
}

void DebuggerWindow::refresh() {
    uint32_t address = 0;
    if (!read_value(dump_address_->text(), 4, address))
        return;
    DebuggerValues p = read_persisted();
    p.dump_address = uint16_t(address);
    dbg_.persisted_set(p);
    // The field is rewritten with the evaluated number, so an expression gives way to its result
    // and a short entry is padded: 1a becomes 001a.
    dump_address_->setText(hex(address, 4).toLower());
    value_->setText(hex(dbg_.peek(uint16_t(address)), 2).toLower());
    refresh_memory();
    memory_show(uint16_t(address));
    fill_disassembly();
}

void DebuggerWindow::modify() {
    uint32_t address = 0, value = 0;
    // Both fields must parse before the write, so a bad value leaves memory and the address field
    // untouched.
    if (!read_value(dump_address_->text(), 4, address) || !read_value(value_->text(), 2, value))
        return;
    // The ROM too: the write floor is lowered for this one byte.
    dbg_.poke_raw(uint16_t(address), uint8_t(value));
    // Stepping the address lets repeated calls patch consecutive bytes; after FFFF it wraps to
    // 0000. refresh reads the address back from this field, so it must be set first, and then
    // loads value_ with the byte found there.
    dump_address_->setText(hex((address + 1) & 0xFFFF, 4).toLower());
    refresh();
}

void DebuggerWindow::load_binary() {
    uint32_t address = 0;
    if (!read_value(load_address_->text(), 4, address))
        return;
    DebuggerValues p = read_persisted();
    p.load_address = uint16_t(address);
    // Stored before the chooser opens, so the address is remembered even if no file is chosen.
    dbg_.persisted_set(p);
    const auto path = main_.choose_file(FileKind::bin, {});
    if (!path)
        return;
    if (FileOutcome r = debugger_load_binary(dbg_, *path, uint16_t(address)); !r) {
        main_.warning_box(UiText::file_cannot_be_read, *path, r);
        return;
    }
    refresh_all();
}

void DebuggerWindow::load_4k() {
    uint32_t address = 0, value = 0;
    if (!read_value(load_address_->text(), 4, address) || !read_value(fill_byte_->text(), 2, value))
        return;
    DebuggerValues p = read_persisted();
    p.load_address = uint16_t(address);
    p.fill_byte = uint8_t(value);
    dbg_.persisted_set(p);
    // Through the memory map: the ROM stays as it is.
    dbg_.fill(uint16_t(address), uint8_t(value), FILL_SIZE);
    refresh_memory();
    fill_disassembly();
}

void DebuggerWindow::trace() {
    // Beside the quick snapshots: the data folder, or the start-up folder
    // in portable mode.
    const std::string path = (main_.emulator().startup_folder() / HISTORY_FILE_NAME).string();
    const FileOutcome written = main_.emulator().debugger_history_write(path);
    const bool ok = written.ok();
    // The whole path: the folder depends on the portable mode.
    QString text = tr_text(ok ? UiText::trace_written : UiText::file_cannot_be_written) + '\n' +
                   QString::fromStdString(path);
    if (!ok)
        text += "\n\n" + QString::fromStdString(file_reason_text(written));
    auto* box = new QMessageBox(ok ? QMessageBox::Information : QMessageBox::Warning,
                                tr_text(ok ? UiText::information_caption : UiText::warning_caption),
                                text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("trace_box"));
    // show returns at once, so the box cannot live on the stack: it frees itself when closed, or
    // goes with this window, its parent, if that is destroyed first.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void DebuggerWindow::trace_toggle() {
    // One command serves both ways: a running trace is stopped without asking for a file, and in
    // any other state a new one is set up.
    if (dbg_.trace_state() == TraceState::running) {
        dbg_.trace_stop();
        refresh_status();
        return;
    }
    const std::string proposed =
        (main_.emulator().startup_folder() / "quibel_instructions.txt").string();
    const auto path = main_.choose_file(FileKind::txt, proposed, FileAction::save);
    if (!path)
        return;
    TraceOptions options;
    // The limit is entered in units of 1048576 bytes. It is widened before the shift because 4096
    // << 20 is 4294967296, which does not fit in 32 bits.
    options.max_bytes = uint64_t(trace_limit_->value()) << 20;
    if (FileOutcome r = main_.emulator().debugger_trace_start(*path, options); !r) {
        main_.warning_box(UiText::file_cannot_be_written, *path, r);
        return;
    }
    message(tr_text(UiText::debugger_trace_running) + QLatin1Char(' ') +
            QString::fromStdString(*path));
}

void DebuggerWindow::symbols_load() {
    const auto path = main_.choose_file(FileKind::sym, {});
    if (!path)
        return;
    SymbolLoadReport report;
    if (FileOutcome r = debugger_symbols_load_file(dbg_, *path, &report); !r) {
        main_.warning_box(UiText::file_cannot_be_read, *path, r);
        return;
    }
    QString text = tr_text(UiText::debugger_symbols_loaded)
                       .arg(report.loaded)
                       .arg(QString::fromStdString(*path));
    // At most three problems are quoted, to keep the message short when many lines of the file are
    // bad.
    for (size_t i = 0; i < report.problems.size() && i < 3; ++i)
        text += QStringLiteral("; ") + tr_text(UiText::debugger_symbols_problem)
                                           .arg(report.problems[i].line)
                                           .arg(QString::fromStdString(report.problems[i].text));
    message(text);
    refresh_all();
}

void DebuggerWindow::stopwatch_reset() {
    dbg_.stopwatch_reset();
    refresh_counters();
}

void DebuggerWindow::copy_selection(QAbstractItemView* view) {
    QMessageBox ask(QMessageBox::Warning, tr_text(UiText::confirmation_caption),
                    tr_text(UiText::copy_selection_question), QMessageBox::Ok | QMessageBox::Cancel,
                    this);
    ask.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Closing the box counts as a refusal too, and the clipboard keeps its content.
    if (ask.exec() != QMessageBox::Ok)
        return;
    // The selected lines in list order, their cells joined by spaces, each
    // ending in CR LF, up to the clipboard's limit.
    QAbstractItemModel* model = view->model();
    QItemSelectionModel* selection = view->selectionModel();
    QString text;
    // Walking the model's rows, not the selection's own list, gives list order whatever order the
    // lines were selected in.
    for (int row = 0; row < model->rowCount(); ++row) {
        QString line;
        bool selected = false;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex i = model->index(row, c);
            // One selected cell is enough to take the whole row. The text of every column is
            // gathered, and empty cells add no extra space: "C000", "" and "NOP" give "C000 NOP".
            selected = selected || selection->isSelected(i);
            const QString cell = model->data(i).toString();
            if (!cell.isEmpty())
                line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + cell;
        }
        if (!selected)
            continue;
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        // A line that would pass the limit ends the copy there, so no line is cut in the middle
        // and no later, shorter one slips in after a gap.
        if (size_t(text.size() + line.size()) > CLIPBOARD_LIMIT)
            break;
        text += line + QStringLiteral("\r\n");
    }
    QApplication::clipboard()->setText(text);
}

} // namespace quibel
