// The debugger window's layout, its keys, its opening and closing.
#include "host/debugger_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "frontend/rom_symbols.h"
#include "host/debugger_panes.h"
#include "host/main_window.h"
#include "host/tool_windows.h"
#include "host/ui_text.h"

namespace quibel {

namespace {

// The returned string is a copy made at the call, so a widget already built keeps the text it was
// given.
QString tr_text(UiText entry) {
    return QString::fromUtf8(ui_text(entry));
}

// One size for all panes. With a fixed-pitch font the code below can work out widths from a run of
// zeros, since each hexadecimal digit is as wide as a zero.
QFont mono_font() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(11);
    return f;
}

// `digits` sets only the width: four digits give room for seven zeros plus 10 pixels. No validator
// or length limit is set, so longer text can be typed and scrolls; checking it is left to whoever
// reads the field.
QLineEdit* hex_edit(QWidget* parent, int digits) {
    auto* e = new QLineEdit(parent);
    e->setFont(mono_font());
    e->setFixedWidth(QFontMetrics(e->font()).horizontalAdvance(QString(digits + 3, '0')) + 10);
    return e;
}

// `action` may be a member function of `owner` or a lambda. In both cases `owner` is the context
// of the connection, so Qt drops the connection when the owner is destroyed.
template <class Owner, class Action>
QPushButton* button(QWidget* parent, const QString& text, Owner* owner, Action action) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, owner, action);
    return b;
}

// The table starts with no rows and one column per header. Whole rows are selected, so that a
// click on one cell marks the full line, and the row height follows the font rather than the
// style.
QTableWidget* make_table(QWidget* parent, const QStringList& headers) {
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setFont(mono_font());
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(QFontMetrics(t->font()).height() + 2);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    return t;
}

// A table of 16 bytes a row and their characters, every column in view.
QTableView* byte_view(QWidget* parent, QAbstractItemModel* model) {
    auto* v = new QTableView(parent);
    // The model has to be set first: a header has no sections without one, and the resizing of the
    // character column below would then do nothing.
    v->setModel(model);
    v->setFont(mono_font());
    const QFontMetrics m(v->font());
    QHeaderView* h = v->horizontalHeader();
    h->setFont(v->font());
    // The style's own minimum section width can be larger than two digits need; lowering it lets
    // the sixteen byte columns stay narrow.
    h->setMinimumSectionSize(m.horizontalAdvance(QStringLiteral("00")) + 8);
    h->setSectionResizeMode(QHeaderView::Fixed);
    h->setDefaultSectionSize(m.horizontalAdvance(QStringLiteral("00")) + 8);
    h->resizeSection(DebugMemoryModel::CHARS_COLUMN,
                     m.horizontalAdvance(QString(DebugMemoryModel::BYTES_PER_ROW, '0')) + 12);
    h->setStretchLastSection(true);
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(m.height() + 2);
    // Adds up the address header, sixteen byte columns, the character column and a margin. With
    // digits 7 pixels wide that is (28 + 16) + 16 x (14 + 8) + (112 + 40) = 548 pixels. The + 8
    // must stay equal to the one in the section size above, or the last columns slide out of view.
    v->setMinimumWidth(m.horizontalAdvance(QStringLiteral("0000")) + 16 +
                       (m.horizontalAdvance(QStringLiteral("00")) + 8) *
                           DebugMemoryModel::BYTES_PER_ROW +
                       m.horizontalAdvance(QString(DebugMemoryModel::BYTES_PER_ROW, '0')) + 40);
    return v;
}

// The register fields: name (as reg_set takes it), digits, grid place.
struct RegPlace {
    // Also the key by which register_edit and register_changed find the field, and the end of its
    // object name.
    const char* name;
    // `column` counts pairs of label and field, not grid columns: HL, at row 3 and column 1, has
    // its label in grid column 2 and its field in grid column 3.
    int digits, row, column;
};
// Rows 0 to 5 are taken here. WZ fills only the first pair of row 5, which leaves the rest of that
// row to the interrupt flip-flops; the flags go in row 6. A register added here must keep clear of
// those places.
constexpr RegPlace REG_PLACES[] = {
    {"PC", 4, 0, 0},  {"SP", 4, 1, 0},  {"IX", 4, 2, 0},  {"IY", 4, 3, 0},
    {"AF", 4, 0, 1},  {"BC", 4, 1, 1},  {"DE", 4, 2, 1},  {"HL", 4, 3, 1},
    {"AF'", 4, 0, 2}, {"BC'", 4, 1, 2}, {"DE'", 4, 2, 2}, {"HL'", 4, 3, 2},
    {"I", 2, 4, 0},   {"R", 2, 4, 1},   {"IM", 1, 4, 2},  {"WZ", 4, 5, 0},
};
// Flag check boxes, bit 7 first.
constexpr const char* FLAG_NAMES[8] = {"S", "Z", "Y", "H", "X", "P/V", "N", "C"};

} // namespace

// The order matters: the widgets are built before values are written into them, and the machine is
// stopped before its registers and memory are copied, so that both copies belong to the same
// instant. The window holds references to the main window and its emulator's debugger, which must
// both outlive it.
DebuggerWindow::DebuggerWindow(MainWindow& main, QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main), dbg_(main.emulator().debugger()) {
    setObjectName(QStringLiteral("debugger_window"));
    // Closing destroys the window, so whatever is to survive has to be saved in closeEvent, and
    // opening again always builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr_text(UiText::debugger_title));
    running_timer_ = new QTimer(this);
    // Five ticks a second once started; the timer is only prepared here.
    running_timer_->setInterval(200);
    connect(running_timer_, &QTimer::timeout, this, &DebuggerWindow::running_tick);
    build_layout();

    // A shortcut made on the window works whichever of its child widgets has the focus, so the
    // stepping keys also answer while a field is being edited.
    const auto key = [this](QKeySequence seq, auto action) {
        auto* s = new QShortcut(seq, this);
        connect(s, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::Key_F5), &DebuggerWindow::continue_run);
    key(QKeySequence(Qt::Key_F10), &DebuggerWindow::step_over);
    key(QKeySequence(Qt::Key_F11), &DebuggerWindow::step_into);
    key(QKeySequence(Qt::SHIFT | Qt::Key_F11), &DebuggerWindow::step_out);
    key(QKeySequence(Qt::Key_F9), &DebuggerWindow::toggle_breakpoint_at_cursor);

    // Opening stops the machine; the pause found is given back at closing,
    // and the pause command is inert meanwhile (the window drives the
    // processor).
    saved_pause_ = main_.paused();
    // Must come after the old state is kept in saved_pause_, which closeEvent passes back to
    // pause_set.
    main_.pause_set(false);
    // When a breakpoint hit is what opens the window, the machine is already stopped; that stop is
    // kept and no second one is asked for.
    if (!dbg_.stopped())
        dbg_.break_now();
    // The ROM's own names (its entry points and system variables).
    rom_symbols_load(main_.emulator(), main_.firmware_folders());
    // The field values that closeEvent of an earlier window stored in the debugger.
    const DebuggerValues p = dbg_.persisted();
    // Four hexadecimal digits padded with zeros: 0x3F is shown as 003f.
    breakpoint_->setText(QStringLiteral("%1").arg(p.breakpoint, 4, 16, QLatin1Char('0')));
    dump_address_->setText(QStringLiteral("%1").arg(p.dump_address, 4, 16, QLatin1Char('0')));
    load_address_->setText(QStringLiteral("%1").arg(p.load_address, 4, 16, QLatin1Char('0')));
    fill_byte_->setText(QStringLiteral("%1").arg(p.fill_byte, 2, 16, QLatin1Char('0')));
    // The registers and the 64 KB as they are now become the reference for marking changes, so
    // nothing counts as changed on opening.
    before_ = dbg_.regs();
    // The vector gets its full size first, because the read below fills the room it is given, one
    // byte for each address from 0000 to FFFF.
    memory_before_.assign(0x10000, 0);
    dbg_.memory_read(0, memory_before_);
    // The value field starts with the byte now at the dump address, so the two fields agree from
    // the start.
    value_->setText(QStringLiteral("%1").arg(dbg_.peek(p.dump_address), 2, 16, QLatin1Char('0')));
    memory_show(p.dump_address);
    for (const std::string& e : main_.debugger_watches)
        watch_add(QString::fromStdString(e));
    // Last, once the fields, the reference copies and the watches it may show are all in place.
    refresh_all();
}

DebuggerWindow::~DebuggerWindow() = default;

// Sets up three panes side by side with a status line and a hint below. The build_ methods create
// their boxes as children of the window; the layout or splitter that takes a box in becomes or
// supplies its new parent, so Qt deletes everything with the window. Most of them also set the
// member pointers that the refresh methods use, so this must run before any refresh.
void DebuggerWindow::build_layout() {
    auto* top = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    top->addWidget(split, 1);

    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(build_registers());
    ll->addWidget(build_execution());
    ll->addWidget(build_counters());
    ll->addStretch(1);
    split->addWidget(left);
    // The code, and the watched expressions below it.
    auto* middle = new QSplitter(Qt::Vertical, split);
    middle->addWidget(build_code());
    middle->addWidget(build_watches());
    // Extra height goes three parts to the code and one to the watches.
    middle->setStretchFactor(0, 3);
    middle->setStretchFactor(1, 1);
    split->addWidget(middle);

    auto* tabs = new QTabWidget(split);
    tabs->setObjectName(QStringLiteral("debugger_tabs"));
    tabs->addTab(build_memory(), tr_text(UiText::debugger_memory));
    tabs->addTab(build_breaks(), tr_text(UiText::debugger_breakpoints));
    tabs->addTab(build_video(), QStringLiteral("EF9345"));
    // Call stack and ports.
    auto* misc = new QWidget(tabs);
    auto* ml = new QVBoxLayout(misc);
    ml->addWidget(new QLabel(tr_text(UiText::debugger_call_stack), misc));
    stack_ = new QListWidget(misc);
    stack_->setFont(mono_font());
    stack_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Selecting a frame shows the code it returns to. List rows match frames_ by index.
    // refreshing_ keeps a refill of the list, which also moves the current row, from shifting the
    // disassembly, and row -1 is what Qt reports when the list becomes empty.
    connect(stack_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!refreshing_ && row >= 0 && size_t(row) < frames_.size())
            disassembly_show(frames_[size_t(row)].return_to);
    });
    ml->addWidget(stack_, 1);
    ml->addWidget(new QLabel(tr_text(UiText::io_ports), misc));
    ports_ = new QListWidget(misc);
    ports_->setFont(mono_font());
    ports_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Room for four lines of text, so the call stack above gets the remaining height.
    ports_->setFixedHeight(QFontMetrics(ports_->font()).height() * 4 + 12);
    ml->addWidget(ports_);
    tabs->addTab(misc, tr_text(UiText::debugger_call_stack));
    split->addWidget(tabs);
    // Pane 0, the registers and buttons, is given no stretch; spare width is shared equally by the
    // code (1) and the tabs (2).
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 1);

    for (QListWidget* l : {stack_, ports_})
        connect(l, &QListWidget::itemDoubleClicked, this, [this, l] { copy_selection(l); });

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("debugger_status"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(status_);
    auto* hint = new QLabel(tr_text(UiText::debugger_copy_hint), this);
    hint->setWordWrap(true);
    top->addWidget(hint);
}

// Lays out the fields from REG_PLACES and fills regs_ in the same order. Each entry starts as
// unchanged. The flags, flip-flops and halt label are kept in members of their own, outside regs_.
QWidget* DebuggerWindow::build_registers() {
    auto* box = new QGroupBox(tr_text(UiText::cpu_registers), this);
    auto* g = new QGridLayout(box);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(2);
    regs_.reserve(std::size(REG_PLACES));
    for (const RegPlace& r : REG_PLACES) {
        g->addWidget(new QLabel(QString::fromUtf8(r.name), box), r.row, r.column * 2,
                     Qt::AlignRight);
        QLineEdit* e = hex_edit(box, r.digits);
        e->setObjectName(QStringLiteral("reg_") + QString::fromUtf8(r.name));
        g->addWidget(e, r.row, r.column * 2 + 1);
        regs_.push_back({r.name, r.digits, e, false});
    }
    // The handlers keep an index and look up regs_ when Enter is pressed, so no reference into the
    // vector is held. Entries must therefore not be reordered or removed once this loop has run.
    for (size_t i = 0; i < regs_.size(); ++i)
        connect(regs_[i].edit, &QLineEdit::returnPressed, this,
                [this, i] { register_edited(regs_[i]); });

    auto* flags = new QHBoxLayout;
    for (int i = 0; i < 8; ++i) {
        auto* c = new QCheckBox(QString::fromUtf8(FLAG_NAMES[i]), box);
        // Box 0 is S, bit 7, and box 7 is C, bit 0.
        const int bit = 7 - i;
        // clicked is sent for the user's clicks but not for setChecked, so a refresh that ticks
        // the boxes does not write the flags back to the processor.
        connect(c, &QCheckBox::clicked, this, [this, bit](bool on) { flag_clicked(bit, on); });
        flags_[size_t(i)] = c;
        flags->addWidget(c);
    }
    g->addLayout(flags, 6, 0, 1, 6);
    auto* state = new QHBoxLayout;
    iff1_ = new QCheckBox(QStringLiteral("IFF1"), box);
    iff2_ = new QCheckBox(QStringLiteral("IFF2"), box);
    // The handler keeps the bare `name` pointer for the life of the window, so only string
    // literals may be passed. After the write the registers are read again, so the boxes show what
    // the processor holds rather than what was clicked.
    const auto flip_flop = [this](QCheckBox* box, const char* name) {
        connect(box, &QCheckBox::clicked, this, [this, name](bool on) {
            dbg_.reg_set(name, on);
            refresh_registers();
        });
    };
    flip_flop(iff1_, "IFF1");
    flip_flop(iff2_, "IFF2");
    halted_ = new QLabel(box);
    state->addWidget(iff1_);
    state->addWidget(iff2_);
    state->addWidget(halted_);
    state->addStretch(1);
    // Grid columns 2 to 5 of row 5, beside WZ.
    g->addLayout(state, 5, 2, 1, 4);
    return box;
}

QWidget* DebuggerWindow::build_execution() {
    auto* box = new QGroupBox(tr_text(UiText::execution), this);
    auto* g = new QGridLayout(box);
    g->addWidget(new QLabel(tr_text(UiText::breakpoint), box), 0, 0);
    breakpoint_ = hex_edit(box, 4);
    // The field looks four digits wide but takes up to 40 characters.
    breakpoint_->setMaxLength(40);
    g->addWidget(breakpoint_, 0, 1);
    disabled_ = new QCheckBox(tr_text(UiText::breakpoint_disabled), box);
    g->addWidget(disabled_, 0, 2);
    auto* run =
        button(box, tr_text(UiText::run_to_breakpoint), this, &DebuggerWindow::run_to_breakpoint);
    run->setDefault(true);
    connect(breakpoint_, &QLineEdit::returnPressed, this, &DebuggerWindow::run_to_breakpoint);
    g->addWidget(run, 1, 0, 1, 2);
    g->addWidget(button(box, tr_text(UiText::stop), this, &DebuggerWindow::stop), 1, 2);
    g->addWidget(button(box, tr_text(UiText::debugger_continue) + QStringLiteral(" (F5)"), this,
                        &DebuggerWindow::continue_run),
                 2, 0, 1, 2);
    g->addWidget(button(box, tr_text(UiText::step) + QStringLiteral(" (F11)"), this,
                        &DebuggerWindow::step_into),
                 2, 2);
    g->addWidget(button(box, tr_text(UiText::step_over) + QStringLiteral(" (F10)"), this,
                        &DebuggerWindow::step_over),
                 3, 0, 1, 2);
    // The text only names the key, with Shift written as on a French keyboard when the interface
    // is not in English. The shortcut itself is bound in the constructor, so a change of key has
    // to be made in both places.
    g->addWidget(
        button(box,
               tr_text(UiText::debugger_step_out) + (ui_text_language() == UI_LANGUAGE_ENGLISH
                                                         ? QStringLiteral(" (Shift+F11)")
                                                         : QStringLiteral(" (Maj+F11)")),
               this, &DebuggerWindow::step_out),
        3, 2);
    // Runs of a given length.
    auto* count_row = new QHBoxLayout;
    run_count_ = new QLineEdit(QStringLiteral("100"), box);
    run_count_->setObjectName(QStringLiteral("run_count"));
    run_count_->setFont(mono_font());
    run_unit_ = new QComboBox(box);
    // Instructions are entry 0 and T-states entry 1; the first entry added to an empty box becomes
    // the current one, so a run counts instructions by default.
    run_unit_->addItem(tr_text(UiText::debugger_instructions));
    run_unit_->addItem(tr_text(UiText::debugger_t_states));
    count_row->addWidget(run_count_, 1);
    count_row->addWidget(run_unit_);
    connect(run_count_, &QLineEdit::returnPressed, this, &DebuggerWindow::run_count);
    g->addLayout(count_row, 4, 0, 1, 2);
    g->addWidget(button(box, tr_text(UiText::debugger_run), this, &DebuggerWindow::run_count), 4,
                 2);
    return box;
}

QWidget* DebuggerWindow::build_counters() {
    auto* box = new QGroupBox(tr_text(UiText::cycles), this);
    auto* g = new QGridLayout(box);
    counters_ = new QLabel(box);
    counters_->setFont(mono_font());
    counters_->setWordWrap(true);
    g->addWidget(counters_, 0, 0, 1, 3);
    stopwatch_ = new QLabel(box);
    stopwatch_->setFont(mono_font());
    g->addWidget(stopwatch_, 1, 0, 1, 2);
    g->addWidget(button(box, tr_text(UiText::debugger_stopwatch_reset), this,
                        &DebuggerWindow::stopwatch_reset),
                 1, 2);
    auto* history = button(box, tr_text(UiText::write_trace), this, &DebuggerWindow::trace);
    history->setObjectName(QStringLiteral("trace"));
    g->addWidget(history, 2, 0);
    trace_button_ =
        button(box, tr_text(UiText::debugger_trace_start), this, &DebuggerWindow::trace_toggle);
    trace_button_->setObjectName(QStringLiteral("trace_toggle"));
    g->addWidget(trace_button_, 2, 1);
    g->addWidget(
        button(box, tr_text(UiText::debugger_symbols_load), this, &DebuggerWindow::symbols_load), 2,
        2);
    g->addWidget(new QLabel(tr_text(UiText::debugger_trace_limit), box), 3, 0, 1, 2,
                 Qt::AlignRight);
    trace_limit_ = new QSpinBox(box);
    trace_limit_->setObjectName(QStringLiteral("trace_limit"));
    // The range has to be set before the value: a spin box starts with 0 to 99 and would cut a
    // larger default down to 99.
    trace_limit_->setRange(1, 4096);
    // The limit is shown in units of 1,048,576 bytes: a default of 67,108,864 bytes would appear
    // as 64.
    trace_limit_->setValue(int(TraceOptions{}.max_bytes >> 20));
    g->addWidget(trace_limit_, 3, 2);
    return box;
}

// Builds the listing and its ways of moving about. Row r of the table stands for listed_[r], and
// every handler here checks r against the size of listed_ before using it, since the table may
// have no current row or be clicked below its last line.
QWidget* DebuggerWindow::build_code() {
    auto* box = new QGroupBox(tr_text(UiText::disassembly_at_pc), this);
    auto* l = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr_text(UiText::debugger_go_to), box));
    disasm_goto_ = new QLineEdit(box);
    disasm_goto_->setFont(mono_font());
    // Text that read_value rejects leaves the listing where it is; an accepted value is cut to 16
    // bits.
    connect(disasm_goto_, &QLineEdit::returnPressed, this, [this] {
        uint32_t a = 0;
        if (read_value(disasm_goto_->text(), 4, a))
            disassembly_show(uint16_t(a));
    });
    row->addWidget(disasm_goto_, 1);
    // The program counter is read at each click, not when the button is made.
    row->addWidget(
        button(box, QStringLiteral("PC"), this, [this] { disassembly_show(dbg_.regs().pc); }));
    l->addLayout(row);
    // Column 0 is the breakpoint margin; the click and double-click handlers below depend on that
    // number.
    disasm_ = make_table(
        box, {QString(), tr_text(UiText::address), QString(), tr_text(UiText::debugger_code)});
    disasm_->setObjectName(QStringLiteral("disassembly"));
    disasm_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    disasm_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    disasm_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Takes the margin out of the rule set for all columns just above, so the order of the two
    // calls matters: sized to its contents, an empty margin would not keep a steady width to click
    // on.
    disasm_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    disasm_->horizontalHeader()->resizeSection(0, QFontMetrics(disasm_->font()).height() + 6);
    disasm_->horizontalHeader()->setStretchLastSection(true);
    disasm_->setMinimumWidth(QFontMetrics(disasm_->font()).horizontalAdvance(QString(48, '0')));
    // Sends the table's key presses through eventFilter first, which moves the listing when the
    // cursor is at an edge.
    disasm_->installEventFilter(this);
    // A click in the first column sets or clears a breakpoint there.
    connect(disasm_, &QTableWidget::cellClicked, this, [this](int r, int column) {
        if (column == 0 && r >= 0 && size_t(r) < listed_.size())
            break_toggle(listed_[size_t(r)].address);
    });
    disasm_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(disasm_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int r = disasm_->rowAt(at.y());
        // rowAt gives -1 below the last row, and then no menu is shown.
        if (r < 0 || size_t(r) >= listed_.size())
            return;
        // run_to_cursor is given no address, so the line under the mouse is made the current one
        // before the menu opens.
        disasm_->setCurrentCell(r, 1);
        // A copy, not a reference: events go on being handled while the menu is open, and listed_
        // may be replaced before an action uses the line.
        const DisasmLine line = listed_[size_t(r)];
        QMenu menu(this);
        // The part after the tab is shown as the key in the menu but binds nothing; F9 is bound in
        // the constructor.
        menu.addAction(tr_text(UiText::debugger_toggle_breakpoint) + QStringLiteral("\tF9"), this,
                       [this, line] { break_toggle(line.address); });
        menu.addAction(tr_text(UiText::debugger_run_to_cursor), this,
                       &DebuggerWindow::run_to_cursor);
        QAction* follow = menu.addAction(tr_text(UiText::debugger_follow_jump), this,
                                         [this, line] { disassembly_show(uint16_t(line.target)); });
        // A negative target means the instruction has no address to follow. The cast to 16 bits
        // above would turn -1 into FFFF, so the entry must stay disabled then.
        follow->setEnabled(line.target >= 0);
        menu.addAction(tr_text(UiText::debugger_memory), this,
                       [this, line] { memory_show(line.address); });
        menu.exec(disasm_->viewport()->mapToGlobal(at));
    });
    // A double-click copies the selected lines, as in every list; Enter
    // follows a jump, call or relative target.
    connect(disasm_, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        // A click in the margin already toggles a breakpoint, so a double-click there copies
        // nothing.
        if (column != 0)
            copy_selection(disasm_);
    });
    auto* follow = new QShortcut(QKeySequence(Qt::Key_Return), disasm_);
    // Limits the key to when the table itself has the focus; with the default window-wide context
    // it would compete with the fields that act on Enter.
    follow->setContext(Qt::WidgetShortcut);
    connect(follow, &QShortcut::activated, this, [this] {
        const int r = disasm_->currentRow();
        if (r >= 0 && size_t(r) < listed_.size() && listed_[size_t(r)].target >= 0)
            disassembly_show(uint16_t(listed_[size_t(r)].target));
    });
    l->addWidget(disasm_, 1);
    return box;
}

// Puts the CPU memory table between a row for choosing the address and the tools that dump, patch
// and load.
QWidget* DebuggerWindow::build_memory() {
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr_text(UiText::debugger_go_to), page));
    memory_goto_ = new QLineEdit(page);
    memory_goto_->setFont(mono_font());
    connect(memory_goto_, &QLineEdit::returnPressed, this, [this] {
        uint32_t a = 0;
        if (read_value(memory_goto_->text(), 4, a))
            memory_show(uint16_t(a));
    });
    row->addWidget(memory_goto_, 1);
    row->addWidget(new QLabel(tr_text(UiText::debugger_follow), page));
    follow_ = new QComboBox(page);
    // Entry 0 follows nothing and is the choice at the start; the entries after it are register
    // names.
    follow_->addItem(tr_text(UiText::debugger_follow_none));
    for (const char* r : {"PC", "SP", "HL", "DE", "BC", "IX", "IY"})
        follow_->addItem(QString::fromUtf8(r));
    // Connected only after the entries are in. Adding the first one changes the current index, and
    // refresh_memory would then run before the model and the view below are made.
    connect(follow_, &QComboBox::currentIndexChanged, this, [this] { refresh_memory(); });
    row->addWidget(follow_);
    l->addLayout(row);

    memory_model_ = new DebugMemoryModel(dbg_, DebugMemoryModel::Space::cpu, this);
    memory_ = byte_view(page, memory_model_);
    memory_->setObjectName(QStringLiteral("memory"));
    // Typing on a selected cell starts editing at once, so bytes can be entered without a
    // double-click.
    memory_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    l->addWidget(memory_, 1);

    // The dump, patch and load tools.
    auto* tools = new QGroupBox(tr_text(UiText::disassembly_dump_patch), page);
    auto* g = new QGridLayout(tools);
    // Places a label, a field and its button in three neighbouring grid columns and returns the
    // field. Starting at column 0 or 3 puts two tools on a row: columns 0 to 2 and 3 to 5.
    const auto tool = [&](int r, int c, UiText label, int digits, UiText text, auto action) {
        g->addWidget(new QLabel(tr_text(label), tools), r, c, Qt::AlignRight);
        QLineEdit* e = hex_edit(tools, digits);
        g->addWidget(e, r, c + 1);
        g->addWidget(button(tools, tr_text(text), this, action), r, c + 2);
        return e;
    };
    dump_address_ = tool(0, 0, UiText::address, 4, UiText::refresh, &DebuggerWindow::refresh);
    value_ = tool(1, 0, UiText::value, 2, UiText::modify, &DebuggerWindow::modify);
    load_address_ =
        tool(0, 3, UiText::address, 4, UiText::load_binary_file, &DebuggerWindow::load_binary);
    fill_byte_ = tool(1, 3, UiText::byte, 2, UiText::load_4_kb, &DebuggerWindow::load_4k);
    // Enter acts as the button for these two fields only. The load address and the fill byte have
    // no such connection, so a load takes a click on its button.
    connect(dump_address_, &QLineEdit::returnPressed, this, &DebuggerWindow::refresh);
    connect(value_, &QLineEdit::returnPressed, this, &DebuggerWindow::modify);
    l->addWidget(tools);
    return page;
}

// Builds the breakpoint table, the fields for adding an entry and the event boxes. Row r of the
// table belongs to the breakpoint whose identifier is break_ids_[r].
QWidget* DebuggerWindow::build_breaks() {
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    breaks_ = make_table(
        page, {tr_text(UiText::debugger_column_on), QStringLiteral("#"),
               tr_text(UiText::debugger_column_kind), tr_text(UiText::debugger_column_addresses),
               tr_text(UiText::debugger_column_hit_count), tr_text(UiText::debugger_column_hits),
               tr_text(UiText::debugger_column_condition)});
    breaks_->setObjectName(QStringLiteral("breakpoints"));
    breaks_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    breaks_->horizontalHeader()->setStretchLastSection(true);
    breaks_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Qt sends cellChanged for items set by code as well as for edits by hand, so filling the
    // table also reaches this handler unless signals are held back or the handler is told to
    // ignore it.
    connect(breaks_, &QTableWidget::cellChanged, this, &DebuggerWindow::break_item_changed);
    // A double-click on the addresses shows the code there. The row is turned into an identifier
    // and looked up in the current list, so a breakpoint that has gone simply matches nothing.
    // Only execution breakpoints have code to show, and a range such as 4800-48FF goes to its
    // first address, 4800.
    connect(breaks_, &QTableWidget::cellDoubleClicked, this, [this](int r, int column) {
        if (column == 3 && r >= 0 && size_t(r) < break_ids_.size())
            for (const BreakInfo& b : dbg_.breaks())
                if (b.id == break_ids_[size_t(r)] && b.spec.kind == BreakKind::exec)
                    disassembly_show(b.spec.first);
    });
    l->addWidget(breaks_, 1);

    auto* g = new QGridLayout;
    break_kind_ = new QComboBox(page);
    // The order fixes the index of each kind in the box: exec 0, read 1, write 2, read or write 3,
    // in 4, out 5, in or out 6.
    for (UiText k : {UiText::debugger_kind_exec, UiText::debugger_kind_read,
                     UiText::debugger_kind_write, UiText::debugger_kind_rw,
                     UiText::debugger_kind_in, UiText::debugger_kind_out, UiText::debugger_kind_io})
        break_kind_->addItem(tr_text(k));
    g->addWidget(new QLabel(tr_text(UiText::debugger_column_kind), page), 0, 0);
    g->addWidget(break_kind_, 0, 1);
    g->addWidget(new QLabel(tr_text(UiText::debugger_column_addresses), page), 0, 2);
    break_range_ = new QLineEdit(page);
    break_range_->setFont(mono_font());
    break_range_->setPlaceholderText(QStringLiteral("4800  4800-48FF  main"));
    g->addWidget(break_range_, 0, 3);
    g->addWidget(new QLabel(tr_text(UiText::debugger_column_hit_count), page), 0, 4);
    break_hits_ = hex_edit(page, 4);
    g->addWidget(break_hits_, 0, 5);
    g->addWidget(new QLabel(tr_text(UiText::debugger_column_condition), page), 1, 0);
    break_condition_ = new QLineEdit(page);
    break_condition_->setFont(mono_font());
    break_condition_->setPlaceholderText(QStringLiteral("VALUE > 10 && A == $20"));
    g->addWidget(break_condition_, 1, 1, 1, 5);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        button(page, tr_text(UiText::debugger_add), this, &DebuggerWindow::break_add_from_fields));
    buttons->addWidget(button(page, tr_text(UiText::debugger_remove), this,
                              &DebuggerWindow::break_remove_selected));
    buttons->addStretch(1);
    g->addLayout(buttons, 2, 0, 1, 6);
    // Enter in any of the three fields adds the breakpoint, using all the fields as the button
    // does.
    for (QLineEdit* e : {break_range_, break_condition_, break_hits_})
        connect(e, &QLineEdit::returnPressed, this, &DebuggerWindow::break_add_from_fields);
    l->addLayout(g);

    // Breaks on events.
    auto* events = new QHBoxLayout;
    events->addWidget(new QLabel(tr_text(UiText::debugger_events), page));
    // The position of a name is its bit in the event mask, so the order may not change on its own,
    // and events_ may not hold more boxes than there are names.
    const QString names[] = {tr_text(UiText::debugger_event_irq), QStringLiteral("NMI"),
                             QStringLiteral("HALT"), tr_text(UiText::debugger_event_opcode),
                             tr_text(UiText::debugger_event_trap)};
    // Read from the debugger, because events set in an earlier window may still be active when a
    // new one opens.
    const uint32_t mask = dbg_.event_break();
    for (size_t i = 0; i < events_.size(); ++i) {
        events_[i] = new QCheckBox(names[i], page);
        // Bit i belongs to box i: a mask of 5 ticks the first box (bit 0) and HALT (bit 2).
        events_[i]->setChecked(mask & (1u << i));
        connect(events_[i], &QCheckBox::clicked, this, &DebuggerWindow::events_changed);
        events->addWidget(events_[i]);
    }
    events_[0]->setObjectName(QStringLiteral("event_irq"));
    events_[2]->setObjectName(QStringLiteral("event_halt"));
    events_[3]->setObjectName(QStringLiteral("event_opcode"));
    events_[4]->setObjectName(QStringLiteral("event_trap"));
    opcode_ = new QLineEdit(QStringLiteral("ED FE"), page);
    opcode_->setObjectName(QStringLiteral("opcode"));
    opcode_->setFont(mono_font());
    opcode_->setFixedWidth(QFontMetrics(opcode_->font()).horizontalAdvance(QString(8, '0')));
    // Enter goes through the same handler as the boxes, so a new opcode can be applied without
    // clicking one off and on.
    connect(opcode_, &QLineEdit::returnPressed, this, &DebuggerWindow::events_changed);
    events->addWidget(opcode_);
    events->addStretch(1);
    l->addLayout(events);
    return page;
}

// The expressions live in the table itself: the constructor fills it from the main window's list
// and closeEvent writes column 0 back there.
QWidget* DebuggerWindow::build_watches() {
    auto* box = new QGroupBox(tr_text(UiText::debugger_watch), this);
    auto* l = new QVBoxLayout(box);
    watches_ = make_table(box, {tr_text(UiText::debugger_expression), tr_text(UiText::value)});
    watches_->setObjectName(QStringLiteral("watches"));
    watches_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // As with the breakpoints, this is also sent when code sets an item, not just after an edit.
    connect(watches_, &QTableWidget::cellChanged, this, &DebuggerWindow::watch_item_changed);
    l->addWidget(watches_, 1);
    auto* row = new QHBoxLayout;
    watch_edit_ = new QLineEdit(box);
    watch_edit_->setFont(mono_font());
    watch_edit_->setPlaceholderText(QStringLiteral("w[HL]  [IX+2]  BC*2"));
    // Shared by Enter and the Add button; the field is emptied afterwards, ready for the next
    // expression.
    const auto add = [this] {
        watch_add(watch_edit_->text());
        watch_edit_->clear();
    };
    connect(watch_edit_, &QLineEdit::returnPressed, this, add);
    row->addWidget(watch_edit_, 1);
    row->addWidget(button(box, tr_text(UiText::debugger_add), this, add));
    row->addWidget(button(box, tr_text(UiText::debugger_remove), this, [this] {
        const int r = watches_->currentRow();
        // The current row is -1 when none is selected, and nothing is removed then.
        if (r >= 0)
            watches_->removeRow(r);
    }));
    l->addLayout(row);
    return box;
}

// Shows the video registers, the character view and the raw video memory. The block chosen in the
// box moves only the character view; the byte table below covers the whole memory.
QWidget* DebuggerWindow::build_video() {
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    auto* regs = new QGridLayout;
    // Four registers a row: R5 has its label in row 1, column 2 and its field in column 3.
    for (int i = 0; i < 8; ++i) {
        regs->addWidget(new QLabel(QStringLiteral("R%1").arg(i), page), i / 4, (i % 4) * 2,
                        Qt::AlignRight);
        QLineEdit* e = hex_edit(page, 2);
        e->setObjectName(QStringLiteral("video_R%1").arg(i));
        connect(e, &QLineEdit::returnPressed, this, [this, i] { video_reg_edited(i); });
        video_regs_[size_t(i)] = e;
        regs->addWidget(e, i / 4, (i % 4) * 2 + 1);
    }
    l->addLayout(regs);
    video_state_ = new QLabel(page);
    video_state_->setFont(mono_font());
    video_state_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(video_state_);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr_text(UiText::debugger_video_block), page));
    auto* block = new QComboBox(page);
    block->setObjectName(QStringLiteral("video_block"));
    // Eight blocks of 2 KB, 0000, 0800 and so on to 3800, which together cover the 16 KB.
    for (int b = 0; b < 8; ++b)
        block->addItem(QStringLiteral("%1").arg(b * 0x800, 4, 16, QLatin1Char('0')).toUpper());
    row->addWidget(block);
    row->addStretch(1);
    l->addLayout(row);
    glyphs_ = new DebugGlyphView(dbg_, page);
    // Connected before the starting block is selected below, so that the selection reaches the
    // view. If that block is 0 the index does not change and no signal comes, which fits the
    // view's own starting base of 0.
    connect(block, &QComboBox::currentIndexChanged, this,
            [this](int b) { glyphs_->base_set(uint16_t(b * 0x800)); });
    // The block the display reads first (ROR bits 5 and 6).
    const uint8_t ror = dbg_.video().ror;
    // Bit 5 adds 4 blocks and bit 6 adds 2: 0x20 gives block 4, at 2000; 0x40 gives block 2, at
    // 1000; both give block 6, at 3000. This is done once, when the window is built; later changes
    // of the register do not move the box.
    block->setCurrentIndex(((ror & 0x20) ? 4 : 0) + ((ror & 0x40) ? 2 : 0));
    l->addWidget(glyphs_);

    l->addWidget(new QLabel(tr_text(UiText::debugger_video_memory), page));
    vram_model_ = new DebugMemoryModel(dbg_, DebugMemoryModel::Space::video, this);
    vram_view_ = byte_view(page, vram_model_);
    vram_view_->setObjectName(QStringLiteral("video_memory"));
    l->addWidget(vram_view_, 1);
    return page;
}

// Compares the text of the names, not their pointers, and needs an exact match, so AF and AF' are
// distinct. An unknown name gives a null pointer, which the caller has to check.
QLineEdit* DebuggerWindow::register_edit(const char* name) const {
    for (const RegField& r : regs_)
        if (std::string_view(r.name) == name)
            return r.edit;
    return nullptr;
}

// An unknown name gives false, the same answer as a register that has not changed.
bool DebuggerWindow::register_changed(const char* name) const {
    for (const RegField& r : regs_)
        if (std::string_view(r.name) == name)
            return r.changed;
    return false;
}

// Returning true ends the key press here, so the table does not also move its cursor. Keys pressed
// away from the edges go on to the table as usual. Modifiers are not looked at, so Shift+Down on
// the last line scrolls too.
bool DebuggerWindow::eventFilter(QObject* watched, QEvent* event) {
    // The arrows and page keys go on past the listing's first and last lines.
    if (watched == disasm_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With an empty listing both are -1, so Down counts as being on the last line and still
        // asks for a scroll.
        const int row = disasm_->currentRow(), last = disasm_->rowCount() - 1;
        // Counted in listing lines, whatever number of rows the window has room for.
        const int page = 16;
        if (key == Qt::Key_Down && row == last) {
            listing_scroll(1);
            return true;
        }
        // A page down that would reach or pass the end moves the listing instead. With 40 lines,
        // last is 39, so this holds from row 23 on; from row 22 the table moves by itself.
        if (key == Qt::Key_PageDown && row >= last - page) {
            listing_scroll(page);
            return true;
        }
        if (key == Qt::Key_Up && row == 0) {
            listing_scroll(-1);
            return true;
        }
        // The same at the top: rows 0 to 16 move the listing, and so does having no current row
        // (-1).
        if (key == Qt::Key_PageUp && row <= page) {
            listing_scroll(-page);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DebuggerWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes, as in a dialog, once no cell editor has taken it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Runs closeEvent before it returns; the window object is deleted later, from the event
        // loop.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Saves the fields and watches while the widgets still exist, then hands the machine back. The
// close is always accepted.
void DebuggerWindow::closeEvent(QCloseEvent* event) {
    // Stopped first, so no tick can refresh the window while the machine is handed back.
    running_timer_->stop();
    // The next window's constructor reads these values again through persisted().
    dbg_.persisted_set(read_persisted());
    // The list is rebuilt from the table; without clearing it, the watches would double each time
    // the window is opened and closed.
    main_.debugger_watches.clear();
    for (int row = 0; row < watches_->rowCount(); ++row)
        if (const QTableWidgetItem* e = watches_->item(row, 0))
            main_.debugger_watches.push_back(e->text().toStdString());
    // The machine goes on as before the window opened: running, or paused.
    if (dbg_.stopped())
        dbg_.resume();
    // The object lives on until its delayed deletion, so the pointer is cleared by hand: a stop
    // reported in between then opens a new window instead of going to this one.
    main_.debugger_window.clear();
    // After the resume above, so a machine that was paused before the window opened ends up paused
    // again and one that was running goes on.
    main_.pause_set(saved_pause_);
    event->accept();
}

// Keeps to one window at a time: a second call brings the open one to the front.
void debugger_window_show(MainWindow& main) {
    if (main.debugger_window) {
        main.debugger_window->raise();
        main.debugger_window->activateWindow();
        return;
    }
    // The main window is the parent, so an open debugger window is destroyed with it at the
    // latest.
    auto* w = new DebuggerWindow(main, &main);
    main.debugger_window = w;
    w->show();
}

// Does nothing when no window is open, as qobject_cast of a null pointer gives null.
void debugger_window_machine_changed(MainWindow& main) {
    if (auto* w = qobject_cast<DebuggerWindow*>(main.debugger_window.data()))
        w->machine_changed();
}

// Called with the reason for a stop. If a window has to be opened first, its constructor finds the
// machine already stopped and leaves it so, and the reason is then passed on just as to a window
// that was open.
void debugger_window_stopped(MainWindow& main, const DebugStop& stop) {
    // A breakpoint left set when the window closed opens it again.
    if (!main.debugger_window)
        debugger_window_show(main);
    // The pointer is read again here because debugger_window_show may just have set it.
    if (auto* w = qobject_cast<DebuggerWindow*>(main.debugger_window.data())) {
        w->stopped(stop);
        w->raise();
    }
}

} // namespace quibel
