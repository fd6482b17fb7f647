#include "host/debugger_window.h"

#include "debugger/debugger.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "host/file_reason.h"
#include "host/main_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"
#include "machine/system.h"

namespace quibel {

namespace {

QString tr_text(UiText entry) {
    return QString::fromUtf8(ui_text(entry));
}

QString hex(uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
}

// Expands the tabs of a listing line to the list's tab stops (in characters).
QString expand_tabs(const std::string& line, int tab_width) {
    QString out;
    out.reserve(int(line.size()) + 16);
    for (char c : line) {
        if (c == '\t') {
            do
                out += QLatin1Char(' ');
            while (out.size() % tab_width != 0);
        } else {
            out += c == 0x7F ? QLatin1Char('.') : QLatin1Char(c); // DEL has no glyph
        }
    }
    return out;
}

QFont list_font() {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(11);
    return f;
}

QListWidget* make_list(QWidget* parent, int lines_shown, int chars_wide) {
    auto* l = new QListWidget(parent);
    l->setFont(list_font());
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setUniformItemSizes(true);
    QFontMetrics m(l->font());
    l->setMinimumWidth(m.horizontalAdvance(QLatin1Char('0')) * chars_wide + 28);
    l->setMinimumHeight(m.height() * lines_shown + 8);
    return l;
}

} // namespace

DebuggerWindow::DebuggerWindow(MainWindow& main, QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main), st_(std::make_unique<DebuggerState>()) {
    setObjectName(QStringLiteral("quibeldebug"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr_text(UiText::debugger_title));
    timer_ = new QTimer(this);
    timer_->setInterval(DEBUG_TICK_MS);
    connect(timer_, &QTimer::timeout, this, &DebuggerWindow::timer_tick);
    // Dialog keys: Escape closes, Enter is "Run to the breakpoint".
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    for (auto key : {Qt::Key_Return, Qt::Key_Enter})
        new QShortcut(QKeySequence(key), this, this, &DebuggerWindow::run_to_breakpoint);

    // Left: processor, counters, execution, ports, code at PC. Right: the
    // memory dump and patch, then the video processor.
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* middle = new QVBoxLayout;
    auto* right = middle;
    top->addLayout(left);
    top->addLayout(middle, 1);

    // Z80 registers.
    auto* regs = new QGroupBox(tr_text(UiText::cpu_registers), this);
    auto* rg = new QGridLayout(regs);
    rg->setHorizontalSpacing(4);
    rg->setVerticalSpacing(2);
    struct Reg {
        QLineEdit* RegisterFields::*field;
        const char* label;
        int row, column;
    };
    using F = RegisterFields;
    const Reg reg_fields[] = {
        {&F::pc, "PC", 0, 0},       {&F::sp, "SP", 1, 0},       {&F::iy, "IY", 2, 0},
        {&F::ix, "IX", 3, 0},       {&F::iff, "IFF", 4, 0},     {&F::af, "AF", 0, 1},
        {&F::bc, "BC", 1, 1},       {&F::de, "DE", 2, 1},       {&F::hl, "HL", 3, 1},
        {&F::i, " I", 4, 1},        {&F::af_alt, "A'F'", 0, 2}, {&F::bc_alt, "B'C'", 1, 2},
        {&F::de_alt, "D'E'", 2, 2}, {&F::hl_alt, "H'L'", 3, 2}, {&F::r, " R", 4, 2},
    };
    for (const Reg& r : reg_fields) {
        rg->addWidget(new QLabel(QString::fromLatin1(r.label), regs), r.row, r.column * 2,
                      Qt::AlignRight);
        fields_.*r.field = add_field();
        rg->addWidget(fields_.*r.field, r.row, r.column * 2 + 1);
    }
    left->addWidget(regs);

    // Scheduler counters and the trace button.
    auto* cycles = new QGroupBox(tr_text(UiText::cycles), this);
    auto* cg = new QGridLayout(cycles);
    cg->setVerticalSpacing(2);
    const std::pair<QLineEdit * RegisterFields::*, UiText> counters[] = {
        {&F::irq_cycle, UiText::irq_cycle},
        {&F::line_cycle, UiText::line_cycle},
        {&F::line_number, UiText::line_number}};
    int row = 0;
    for (auto [field, label] : counters) {
        cg->addWidget(new QLabel(tr_text(label), cycles), row, 0);
        fields_.*field = add_field();
        cg->addWidget(fields_.*field, row, 1);
        ++row;
    }
    auto* trace_button = new QPushButton(tr_text(UiText::write_trace), cycles);
    trace_button->setObjectName(QStringLiteral("trace"));
    trace_button->setAutoDefault(false);
    connect(trace_button, &QPushButton::clicked, this, &DebuggerWindow::trace);
    cg->addWidget(trace_button, 0, 2, 3, 1);
    left->addWidget(cycles);

    auto* ports_group = new QGroupBox(tr_text(UiText::io_ports), this);
    auto* pl = new QVBoxLayout(ports_group);
    ports_ = make_list(ports_group, 3, 70);
    ports_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ports_->setFixedHeight(ports_->minimumHeight() + 6);
    pl->addWidget(ports_);
    left->addWidget(ports_group);

    auto* pc_group = new QGroupBox(tr_text(UiText::disassembly_at_pc), this);
    auto* pcl = new QVBoxLayout(pc_group);
    pc_list_ = make_list(pc_group, 20, 34);
    pcl->addWidget(pc_list_);
    left->addWidget(pc_group, 1);

    // Execution.
    auto* exec = new QGroupBox(tr_text(UiText::execution), this);
    auto* eg = new QGridLayout(exec);
    eg->addWidget(new QLabel(tr_text(UiText::breakpoint), exec), 0, 0);
    breakpoint_ = new QLineEdit(exec);
    breakpoint_->setMaxLength(4);
    breakpoint_->setFont(list_font());
    breakpoint_->setFixedWidth(
        QFontMetrics(breakpoint_->font()).horizontalAdvance(QStringLiteral("00000")) + 12);
    eg->addWidget(breakpoint_, 0, 1);
    disabled_ = new QCheckBox(tr_text(UiText::breakpoint_disabled), exec);
    eg->addWidget(disabled_, 0, 2);
    auto* run_button = new QPushButton(tr_text(UiText::run_to_breakpoint), exec);
    run_button->setDefault(true);
    auto* step_button = new QPushButton(tr_text(UiText::step), exec);
    auto* over_button = new QPushButton(tr_text(UiText::step_over), exec);
    auto* stop_button = new QPushButton(tr_text(UiText::stop), exec);
    for (QPushButton* b : {step_button, over_button, stop_button})
        b->setAutoDefault(false);
    eg->addWidget(run_button, 1, 0, 1, 2);
    eg->addWidget(step_button, 1, 2);
    eg->addWidget(over_button, 2, 0, 1, 2);
    eg->addWidget(stop_button, 2, 2);
    connect(run_button, &QPushButton::clicked, this, &DebuggerWindow::run_to_breakpoint);
    connect(step_button, &QPushButton::clicked, this, &DebuggerWindow::next_step);
    connect(over_button, &QPushButton::clicked, this, &DebuggerWindow::subroutine_jump);
    connect(stop_button, &QPushButton::clicked, this, &DebuggerWindow::stop);
    left->insertWidget(2, exec);

    // Disassembly, dump and patch.
    auto* dump = new QGroupBox(tr_text(UiText::disassembly_dump_patch), this);
    auto* dg = new QGridLayout(dump);
    dump_disasm_ = make_list(dump, 14, 34);
    dump_hex_ = make_list(dump, 14, 70);
    dg->addWidget(dump_disasm_, 0, 0, 1, 3);
    dg->addWidget(dump_hex_, 0, 3, 1, 3);
    dg->setRowStretch(0, 1);
    auto edit_row = [&](int r, int c, UiText label_text, int digits, const QString& button_text,
                        auto action) {
        dg->addWidget(new QLabel(tr_text(label_text), dump), r, c, Qt::AlignRight);
        auto* e = new QLineEdit(dump);
        e->setMaxLength(digits);
        e->setFont(list_font());
        e->setFixedWidth(QFontMetrics(e->font()).horizontalAdvance(QStringLiteral("00000")) + 12);
        dg->addWidget(e, r, c + 1);
        auto* b = new QPushButton(button_text, dump);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        dg->addWidget(b, r, c + 2);
        return e;
    };
    dump_address_ =
        edit_row(1, 0, UiText::address, 4, tr_text(UiText::refresh), &DebuggerWindow::refresh);
    value_ = edit_row(2, 0, UiText::value, 2, tr_text(UiText::modify), &DebuggerWindow::modify);
    load_address_ = edit_row(1, 3, UiText::address, 4, tr_text(UiText::load_binary_file),
                             &DebuggerWindow::load_binary);
    fill_byte_ =
        edit_row(2, 3, UiText::byte, 2, tr_text(UiText::load_4_kb), &DebuggerWindow::load_4k);
    middle->addWidget(dump, 1);

    // EF9345: registers beside the video memory dump.
    auto* ef = new QGroupBox(QStringLiteral("EF9345"), this);
    auto* fg = new QGridLayout(ef);
    fg->setVerticalSpacing(2);
    QLineEdit** const ef_fields[] = {
        &fields_.ef_r[0], &fields_.ef_r[1], &fields_.ef_r[2], &fields_.ef_r[3], &fields_.ef_r[4],
        &fields_.ef_r[5], &fields_.ef_r[6], &fields_.ef_r[7], &fields_.tgs,     &fields_.mat,
        &fields_.pat,     &fields_.dor,     &fields_.ror,     &fields_.status,  &fields_.index};
    static constexpr const char* ef_labels[] = {"R0",  "R1",  "R2",  "R3",     "R4",
                                                "R5",  "R6",  "R7",  "TGS",    "MAT",
                                                "PAT", "DOR", "ROR", "Status", "Index"};
    int n = 0;
    for (QLineEdit** field : ef_fields) {
        const int r = n % 8, c = (n / 8) * 2;
        fg->addWidget(new QLabel(QString::fromLatin1(ef_labels[n]), ef), r, c, Qt::AlignRight);
        *field = add_field();
        fg->addWidget(*field, r, c + 1);
        ++n;
    }
    vram_ = make_list(ef, 10, 70);
    fg->addWidget(vram_, 0, 4, 9, 1);
    fg->setColumnStretch(4, 1);
    right->addWidget(ef, 1);
    auto* hint = new QLabel(tr_text(UiText::debugger_copy_hint), this);
    hint->setWordWrap(true);
    right->addWidget(hint);

    for (QListWidget* l : {ports_, pc_list_, dump_disasm_, dump_hex_, vram_})
        connect(l, &QListWidget::itemDoubleClicked, this, [this, l] { copy_selection(l); });

    // Opening: the processor stops while the window exists.
    st_->saved_pause = main_.paused();
    main_.pause_set(true);
    const DebuggerSettings& d = main_.system().settings.debugger;
    st_->run_target = uint16_t(d.breakpoint);
    refresh_registers();
    refresh_disassembly();
    breakpoint_->setText(hex(uint32_t(d.breakpoint) & 0xFFFF, 4));
    refresh_dump();
}

DebuggerWindow::~DebuggerWindow() = default;

QLineEdit* DebuggerWindow::add_field() {
    auto* e = new QLineEdit(this);
    e->setFont(list_font());
    e->setFixedWidth(QFontMetrics(e->font()).horizontalAdvance(QStringLiteral("000000")) + 10);
    return e;
}

bool DebuggerWindow::timer_active() const {
    return timer_->isActive();
}

void DebuggerWindow::fill_list(QListWidget* list, const std::vector<std::string>& lines,
                               int tab_width) {
    list->setUpdatesEnabled(false);
    list->clear();
    for (const std::string& line : lines) {
        auto* item = new QListWidgetItem(expand_tabs(line, tab_width));
        item->setData(Qt::UserRole, QByteArray::fromStdString(line));
        list->addItem(item);
    }
    if (list->count() > 0)
        list->setCurrentRow(0);
    list->setUpdatesEnabled(true);
}

void DebuggerWindow::refresh_registers() {
    System& sys = main_.system();
    const CpuRegs& c = sys.cpu;
    auto set = [](QLineEdit* field, uint32_t value, int digits) {
        field->setText(hex(value, digits));
    };
    const RegisterFields& f = fields_;
    set(f.pc, c.pc, 4);
    set(f.sp, c.sp, 4);
    set(f.iy, c.iy, 4);
    set(f.ix, c.ix, 4);
    set(f.iff, c.state, 2);
    set(f.af, c.af(), 4);
    set(f.bc, c.bc(), 4);
    set(f.de, c.de(), 4);
    set(f.hl, c.hl(), 4);
    set(f.i, c.i, 2);
    set(f.af_alt, c.af_alt, 4);
    set(f.bc_alt, c.bc_alt, 4);
    set(f.de_alt, c.de_alt, 4);
    set(f.hl_alt, c.hl_alt, 4);
    set(f.r, c.r, 2);
    f.irq_cycle->setText(QString::number(sys.sched.irq_cycles));
    f.line_cycle->setText(QString::number(sys.sched.line_cycles));
    f.line_number->setText(QString::number(sys.sched.line_number));
    const Ef9345& v = sys.video;
    for (size_t i = 0; i < 8; ++i)
        set(f.ef_r[i], v.r[i], 2);
    set(f.tgs, v.tgs, 2);
    set(f.mat, v.mat, 2);
    set(f.pat, v.pat, 2);
    set(f.dor, v.dor, 2);
    set(f.ror, v.ror, 2);
    set(f.status, v.status, 2);
    set(f.index, uint32_t(pointer_address(v.r[6], v.r[7])), 4);
    fill_list(ports_, debugger_port_lines(sys), 3);
}

void DebuggerWindow::refresh_disassembly() {
    System& sys = main_.system();
    debugger_compute_step_over(sys, *st_);
    fill_list(pc_list_, debugger_pc_lines(sys), 4);
}

void DebuggerWindow::refresh_dump() {
    System& sys = main_.system();
    const DebuggerSettings& d = sys.settings.debugger;
    const auto address = uint16_t(d.dump_address);
    dump_address_->setText(hex(address, 4));
    value_->setText(hex(bus_read(sys, address), 2));
    load_address_->setText(hex(uint32_t(d.load_address) & 0xFFFF, 4));
    fill_byte_->setText(hex(uint32_t(d.fill_byte) & 0xFF, 2));
    fill_list(dump_disasm_, debugger_dump_disassembly(sys, address), 4);
    fill_list(dump_hex_, debugger_dump_hex(sys, address), 3);
    fill_list(vram_, debugger_vram_lines(sys), 3);
}

void DebuggerWindow::read_breakpoint() {
    System& sys = main_.system();
    debugger_set_breakpoint(sys, *st_, uint16_t(parse_hex(breakpoint_->text().toStdString(), 4)));
    breakpoint_->setText(hex(uint32_t(sys.settings.debugger.breakpoint), 4));
    refresh_disassembly();
}

void DebuggerWindow::read_dump_address() {
    main_.system().settings.debugger.dump_address =
        int32_t(parse_hex(dump_address_->text().toStdString(), 4));
}

void DebuggerWindow::start_timer() {
    if (st_->running)
        timer_->start();
}

void DebuggerWindow::run_to_breakpoint() {
    read_breakpoint();
    debugger_run_to_breakpoint(*st_, disabled_->isChecked());
    start_timer();
}

void DebuggerWindow::next_step() {
    timer_->stop();
    read_breakpoint();
    debugger_next_step(main_.system(), *st_);
    refresh_registers();
    refresh_disassembly();
}

void DebuggerWindow::subroutine_jump() {
    timer_->stop();
    read_breakpoint();
    debugger_subroutine_jump(main_.system(), *st_);
    if (st_->running) {
        start_timer();
    } else {
        refresh_registers();
        refresh_disassembly();
    }
}

void DebuggerWindow::stop() {
    timer_->stop();
    debugger_stop(main_.system(), *st_);
    refresh_disassembly();
}

void DebuggerWindow::timer_tick() {
    if (debugger_run_tick(main_.system(), *st_)) {
        timer_->stop();
        refresh_disassembly();
    }
    refresh_registers();
}

void DebuggerWindow::refresh() {
    read_dump_address();
    refresh_dump();
}

void DebuggerWindow::modify() {
    System& sys = main_.system();
    read_dump_address();
    const auto value = uint8_t(parse_hex(value_->text().toStdString(), 2));
    auto& d = sys.settings.debugger;
    debugger_modify(sys, uint16_t(d.dump_address), value);
    d.dump_address = (d.dump_address + 1) & 0xFFFF;
    refresh_dump();
}

void DebuggerWindow::load_binary() {
    System& sys = main_.system();
    auto& d = sys.settings.debugger;
    d.load_address = int32_t(parse_hex(load_address_->text().toStdString(), 4));
    const auto path = main_.choose_file(FileKind::bin, {});
    if (!path)
        return;
    if (FileOutcome r = debugger_load_binary(sys, uint16_t(d.load_address), path->c_str()); !r)
        main_.warning_box(UiText::file_cannot_be_read, *path, r);
}

void DebuggerWindow::load_4k() {
    System& sys = main_.system();
    auto& d = sys.settings.debugger;
    d.load_address = int32_t(parse_hex(load_address_->text().toStdString(), 4));
    d.fill_byte = int32_t(parse_hex(fill_byte_->text().toStdString(), 2));
    debugger_fill_4k(sys, uint16_t(d.load_address), uint8_t(d.fill_byte));
}

void DebuggerWindow::trace() {
    // Beside the quick snapshots: the data folder, or the start-up folder
    // in portable mode.
    const std::string path = (main_.emulator().startup_folder() / TRACE_FILE_NAME).string();
    const FileOutcome written = debugger_write_trace(main_.system(), path.c_str());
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
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void DebuggerWindow::copy_selection(QListWidget* list) {
    QMessageBox ask(QMessageBox::Warning, tr_text(UiText::confirmation_caption),
                    tr_text(UiText::copy_selection_question), QMessageBox::Ok | QMessageBox::Cancel,
                    this);
    ask.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (ask.exec() != QMessageBox::Ok)
        return;
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (item->isSelected())
            lines.push_back(item->data(Qt::UserRole).toByteArray().toStdString());
    }
    QApplication::clipboard()->setText(QString::fromLatin1(debugger_clipboard_text(lines)));
}

void DebuggerWindow::closeEvent(QCloseEvent* event) {
    timer_->stop();
    auto& d = main_.system().settings.debugger;
    d.dump_address = int32_t(parse_hex(dump_address_->text().toStdString(), 4));
    d.load_address = int32_t(parse_hex(load_address_->text().toStdString(), 4));
    d.fill_byte = int32_t(parse_hex(fill_byte_->text().toStdString(), 2));
    main_.debugger_window.clear();
    main_.pause_set(st_->saved_pause);
    event->accept();
}

void debugger_window_show(MainWindow& main) {
    if (main.debugger_window) {
        main.debugger_window->raise();
        main.debugger_window->activateWindow();
        return;
    }
    auto* w = new DebuggerWindow(main, &main);
    main.debugger_window = w;
    w->show();
}

bool debugger_window_open(const MainWindow& main) {
    return !main.debugger_window.isNull();
}

} // namespace quibel
