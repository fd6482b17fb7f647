#include "host/debugger_window.h"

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

#include "host/main_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"
#include "machine/system.h"

namespace quibel {

namespace {

QString tr_text(int index) {
    return QString::fromUtf8(ui_text(index));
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
    : QWidget(parent, Qt::Window), main_(main) {
    setObjectName(QStringLiteral("quibeldebug"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr_text(90));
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
    auto* regs = new QGroupBox(tr_text(91), this);
    auto* rg = new QGridLayout(regs);
    rg->setHorizontalSpacing(4);
    rg->setVerticalSpacing(2);
    struct Reg {
        int control;
        const char* label;
        int row, column;
    };
    static constexpr Reg reg_fields[] = {
        {911, "PC", 0, 0},   {912, "SP", 1, 0},   {913, "IY", 2, 0},   {914, "IX", 3, 0},
        {925, "IFF", 4, 0},  {917, "AF", 0, 1},   {918, "BC", 1, 1},   {919, "DE", 2, 1},
        {920, "HL", 3, 1},   {915, " I", 4, 1},   {921, "A'F'", 0, 2}, {922, "B'C'", 1, 2},
        {923, "D'E'", 2, 2}, {924, "H'L'", 3, 2}, {916, " R", 4, 2},
    };
    for (const Reg& r : reg_fields) {
        rg->addWidget(new QLabel(QString::fromLatin1(r.label), regs), r.row, r.column * 2,
                      Qt::AlignRight);
        rg->addWidget(add_field(r.control), r.row, r.column * 2 + 1);
    }
    left->addWidget(regs);

    // Scheduler counters and the trace button.
    auto* cycles = new QGroupBox(QStringLiteral("Cycles"), this);
    auto* cg = new QGridLayout(cycles);
    cg->setVerticalSpacing(2);
    static constexpr std::pair<int, const char*> counters[] = {
        {991, "IRQ cycle"}, {992, "Line cycle"}, {993, "Line number"}};
    int row = 0;
    for (auto [control, label] : counters) {
        cg->addWidget(new QLabel(QString::fromLatin1(label), cycles), row, 0);
        cg->addWidget(add_field(control), row, 1);
        ++row;
    }
    auto* trace_button = new QPushButton(QStringLiteral("TRACE"), cycles);
    trace_button->setAutoDefault(false);
    connect(trace_button, &QPushButton::clicked, this, &DebuggerWindow::trace);
    cg->addWidget(trace_button, 0, 2, 3, 1);
    left->addWidget(cycles);

    auto* ports_group = new QGroupBox(tr_text(94), this);
    auto* pl = new QVBoxLayout(ports_group);
    ports_ = make_list(ports_group, 3, 70);
    ports_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ports_->setFixedHeight(ports_->minimumHeight() + 6);
    pl->addWidget(ports_);
    left->addWidget(ports_group);

    auto* pc_group = new QGroupBox(tr_text(95), this);
    auto* pcl = new QVBoxLayout(pc_group);
    pc_list_ = make_list(pc_group, 20, 34);
    pcl->addWidget(pc_list_);
    left->addWidget(pc_group, 1);

    // Execution.
    auto* exec = new QGroupBox(tr_text(96), this);
    auto* eg = new QGridLayout(exec);
    eg->addWidget(new QLabel(tr_text(97), exec), 0, 0);
    breakpoint_ = new QLineEdit(exec);
    breakpoint_->setMaxLength(4);
    breakpoint_->setFont(list_font());
    breakpoint_->setFixedWidth(
        QFontMetrics(breakpoint_->font()).horizontalAdvance(QStringLiteral("00000")) + 12);
    eg->addWidget(breakpoint_, 0, 1);
    disabled_ = new QCheckBox(tr_text(100), exec);
    eg->addWidget(disabled_, 0, 2);
    auto* run_button = new QPushButton(tr_text(101), exec);
    run_button->setDefault(true);
    auto* step_button = new QPushButton(tr_text(102), exec);
    auto* over_button = new QPushButton(tr_text(103), exec);
    auto* stop_button = new QPushButton(tr_text(99), exec);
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
    auto* dump = new QGroupBox(tr_text(104), this);
    auto* dg = new QGridLayout(dump);
    dump_disasm_ = make_list(dump, 14, 34);
    dump_hex_ = make_list(dump, 14, 70);
    dg->addWidget(dump_disasm_, 0, 0, 1, 3);
    dg->addWidget(dump_hex_, 0, 3, 1, 3);
    dg->setRowStretch(0, 1);
    auto edit_row = [&](int r, int c, int label_text, int digits, const QString& button_text,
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
    dump_address_ = edit_row(1, 0, 105, 4, tr_text(107), &DebuggerWindow::refresh);
    value_ = edit_row(2, 0, 106, 2, tr_text(108), &DebuggerWindow::modify);
    load_address_ = edit_row(1, 3, 105, 4, tr_text(109), &DebuggerWindow::load_binary);
    fill_byte_ = edit_row(2, 3, 110, 2, tr_text(111), &DebuggerWindow::load_4k);
    middle->addWidget(dump, 1);

    // EF9345: registers beside the video memory dump.
    auto* ef = new QGroupBox(QStringLiteral("EF9345"), this);
    auto* fg = new QGridLayout(ef);
    fg->setVerticalSpacing(2);
    static constexpr std::pair<int, const char*> ef_fields[] = {
        {980, "R0"},  {981, "R1"},  {982, "R2"},  {983, "R3"},     {984, "R4"},
        {985, "R5"},  {986, "R6"},  {987, "R7"},  {900, "TGS"},    {901, "MAT"},
        {902, "PAT"}, {903, "DOR"}, {904, "ROR"}, {905, "Status"}, {906, "Index"}};
    int n = 0;
    for (auto [control, label] : ef_fields) {
        const int r = n % 8, c = (n / 8) * 2;
        fg->addWidget(new QLabel(QString::fromLatin1(label), ef), r, c, Qt::AlignRight);
        fg->addWidget(add_field(control), r, c + 1);
        ++n;
    }
    vram_ = make_list(ef, 10, 70);
    fg->addWidget(vram_, 0, 4, 9, 1);
    fg->setColumnStretch(4, 1);
    right->addWidget(ef, 1);
    auto* hint = new QLabel(tr_text(112), this);
    hint->setWordWrap(true);
    right->addWidget(hint);

    for (QListWidget* l : {ports_, pc_list_, dump_disasm_, dump_hex_, vram_})
        connect(l, &QListWidget::itemDoubleClicked, this, [this, l] { copy_selection(l); });

    // Opening: the processor stops while the window exists.
    st_.saved_pause = main_.paused();
    main_.pause_set(true);
    const DebuggerSettings& d = main_.system().settings.debugger;
    st_.run_target = uint16_t(d.breakpoint);
    refresh_registers();
    refresh_disassembly();
    breakpoint_->setText(hex(uint32_t(d.breakpoint) & 0xFFFF, 4));
    refresh_dump();
}

DebuggerWindow::~DebuggerWindow() = default;

QLineEdit* DebuggerWindow::add_field(int control) {
    auto* e = new QLineEdit(this);
    e->setFont(list_font());
    e->setFixedWidth(QFontMetrics(e->font()).horizontalAdvance(QStringLiteral("000000")) + 10);
    fields_.at(std::size_t(control - 900)) = e;
    return e;
}

QLineEdit* DebuggerWindow::register_field(int control) const {
    if (control < 900 || control >= 900 + int(fields_.size()))
        return nullptr;
    return fields_[std::size_t(control - 900)];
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
    auto set = [this](int control, uint32_t value, int digits) {
        fields_[std::size_t(control - 900)]->setText(hex(value, digits));
    };
    set(911, c.pc, 4);
    set(912, c.sp, 4);
    set(913, c.iy, 4);
    set(914, c.ix, 4);
    set(925, c.state, 2);
    set(917, c.af(), 4);
    set(918, c.bc(), 4);
    set(919, c.de(), 4);
    set(920, c.hl(), 4);
    set(915, c.i, 2);
    set(921, c.af_alt, 4);
    set(922, c.bc_alt, 4);
    set(923, c.de_alt, 4);
    set(924, c.hl_alt, 4);
    set(916, c.r, 2);
    fields_[91]->setText(QString::number(sys.sched.irq_cycles));
    fields_[92]->setText(QString::number(sys.sched.line_cycles));
    fields_[93]->setText(QString::number(sys.sched.line_number));
    const Ef9345& v = sys.video;
    for (int i = 0; i < 8; ++i)
        set(980 + i, v.r[std::size_t(i)], 2);
    set(900, v.tgs, 2);
    set(901, v.mat, 2);
    set(902, v.pat, 2);
    set(903, v.dor, 2);
    set(904, v.ror, 2);
    set(905, v.status, 2);
    set(906, uint32_t(pointer_address(v.r[6], v.r[7])), 4);
    fill_list(ports_, debugger_port_lines(sys), 3);
}

void DebuggerWindow::refresh_disassembly() {
    System& sys = main_.system();
    debugger_compute_step_over(sys, st_);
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
    debugger_set_breakpoint(sys, st_, uint16_t(parse_hex(breakpoint_->text().toStdString(), 4)));
    breakpoint_->setText(hex(uint32_t(sys.settings.debugger.breakpoint), 4));
    refresh_disassembly();
}

void DebuggerWindow::read_dump_address() {
    main_.system().settings.debugger.dump_address =
        int32_t(parse_hex(dump_address_->text().toStdString(), 4));
}

void DebuggerWindow::start_timer() {
    if (st_.running)
        timer_->start();
}

void DebuggerWindow::run_to_breakpoint() {
    read_breakpoint();
    debugger_run_to_breakpoint(st_, disabled_->isChecked());
    start_timer();
}

void DebuggerWindow::next_step() {
    timer_->stop();
    read_breakpoint();
    debugger_next_step(main_.system(), st_);
    refresh_registers();
    refresh_disassembly();
}

void DebuggerWindow::subroutine_jump() {
    timer_->stop();
    read_breakpoint();
    debugger_subroutine_jump(main_.system(), st_);
    if (st_.running) {
        start_timer();
    } else {
        refresh_registers();
        refresh_disassembly();
    }
}

void DebuggerWindow::stop() {
    timer_->stop();
    debugger_stop(main_.system(), st_);
    refresh_disassembly();
}

void DebuggerWindow::timer_tick() {
    if (debugger_run_tick(main_.system(), st_)) {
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
    debugger_load_binary(sys, uint16_t(d.load_address), path->c_str());
}

void DebuggerWindow::load_4k() {
    System& sys = main_.system();
    auto& d = sys.settings.debugger;
    d.load_address = int32_t(parse_hex(load_address_->text().toStdString(), 4));
    d.fill_byte = int32_t(parse_hex(fill_byte_->text().toStdString(), 2));
    debugger_fill_4k(sys, uint16_t(d.load_address), uint8_t(d.fill_byte));
}

void DebuggerWindow::trace() {
    const bool ok = debugger_write_trace(main_.system(), TRACE_FILE_NAME);
    auto* box = new QMessageBox(
        ok ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("QUIBEL - Info"),
        (ok ? QStringLiteral("TRACE: ") : QStringLiteral("TRACE: cannot write ")) +
            QString::fromLatin1(TRACE_FILE_NAME),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("trace_box"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void DebuggerWindow::copy_selection(QListWidget* list) {
    QMessageBox ask(QMessageBox::Warning, tr_text(12), tr_text(25),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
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
    main_.pause_set(st_.saved_pause);
    event->accept();
}

void show_debugger_window(MainWindow& main) {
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
