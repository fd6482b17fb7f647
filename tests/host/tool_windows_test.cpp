// The tool windows driven through their buttons and key caps: options,
// tape unit, key map, graphic keyboard and debugger.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <array>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "core/pc_keys.h"
#include "debugger/debugger.h"
#include "desktop_system.h"
#include "frontend/tape_file.h"
#include "host/about_dialog.h"
#include "host/debugger_window.h"
#include "host/graphic_keyboard.h"
#include "host/help_window.h"
#include "host/host_commands.h"
#include "host/keymap_window.h"
#include "host/keysim_window.h"
#include "host/main_window.h"
#include "host/options_dialog.h"
#include "host/tape_window.h"
#include "host/tool_windows.h"
#include "input/keysim.h"
#include "machine/system.h"
#include "qt_test_env.h"
#include "support/keyboard_scan.h"

using namespace quibel;

namespace {

// Presses `button` in every message box that shows up, keeping their texts
// and captions.
class BoxAnswer {
  public:
    // Must exist before the click that raises a box, since a modal box blocks that click until it
    // is answered. The members texts and captions are declared ahead of watcher_, so they are
    // ready before it can report a dialog and are destroyed after it.
    explicit BoxAnswer(QMessageBox::StandardButton button)
        : watcher_([this](QWidget* w) {
              if (auto* box = qobject_cast<QMessageBox*>(w)) {
                  // Both are recorded before the button is looked for, so a box without that
                  // button is still logged, although nothing answers it.
                  texts.push_back(box->text());
                  captions.push_back(box->windowTitle());
                  // The click is queued, not made here, because the box is still being shown; it
                  // arrives once the box's own event loop runs. button_ is read at this moment, so
                  // a later set() applies to the next box.
                  if (QAbstractButton* b = box->button(button_))
                      QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
              }
          }),
          button_(button) {}
    int seen() const { return watcher_.seen(); }
    // Changes the answer for boxes still to come, so one object can refuse a question and then
    // accept the same one.
    void set(QMessageBox::StandardButton button) { button_ = button; }
    QStringList texts;
    QStringList captions;

  private:
    qt_test::DialogWatcher watcher_;
    QMessageBox::StandardButton button_;
};

// As the machine sees it once it has read every key change.
bool key_held(System& sys, int index) {
    // The latch changes only as the machine scans its keyboard, so it has to scan before the latch
    // is read.
    test::keyboard_scan(sys, 4);
    const uint8_t code = vg_key_table[std::size_t(index)].code;
    // The code picks a port by code / 16 and a bit by code % 8, and a clear bit means pressed.
    // With code 0x23, the port is 0x80 + 2 = 0x82 and the mask is 1 << 3 = 0x08. Bit 3 of the code
    // plays no part.
    return (sys.machine.port_latch[0x80 + code / 16] & (1 << (code % 8))) == 0;
}

// Opens a window through its menu entry point; the handle says which.
template <class W>
W* open(MainWindow& main, void (*show)(MainWindow&), QPointer<QWidget> MainWindow::*handle) {
    // Goes through the same function as the menu, so the window is created and registered in the
    // main window's handle as in real use. The cast gives null if the handle is empty or holds
    // another class, which callers can test.
    show(main);
    return qobject_cast<W*>((main.*handle).data());
}

} // namespace

// Each slot gets a main window and a folder of its own from init. A slot with a twin ending in
// _data runs once for each row, with init and cleanup around each run.
class ToolWindowsTest : public QObject {
    Q_OBJECT

  private:
    // Outlives the window: declared first here, and released second in cleanup.
    std::unique_ptr<qt_test::WorkFolder> folder_;
    std::unique_ptr<MainWindow> main_;
    FrontendSystem& sys() { return desktop_system(*main_); }

  private slots:
    void init() {
        folder_ = std::make_unique<qt_test::WorkFolder>();
        main_ = std::make_unique<MainWindow>();
        sys().settings.language = Language::english;
        main_->apply_language();
        // Starts with no key down, so that what key_held reports comes from the test's own
        // presses.
        keys_release_all(sys().core);
    }
    void cleanup() {
        main_.reset();
        folder_.reset();
    }

    // ------------------------------------------------------------ options
    void options_clock_buttons_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("button"); // "<<", "<", "100%", ">", ">>"
        // One expected text for each successive click on the same button, so a row also tests the
        // step that follows a limit.
        QTest::addColumn<QStringList>("results");
        // Each click doubles the value: 4000, 8000, 16000, 32000. The next would be 64000 and is
        // held at the upper limit of 40000.
        QTest::newRow(">> from 4000")
            << "4000" << 4 << QStringList{"8000", "16000", "32000", "40000"};
        // 800 is halved to 400, which is the lower limit, so the second click leaves it there.
        QTest::newRow("<< from 800") << "800" << 0 << QStringList{"400", "400"};
        QTest::newRow("< from 401") << "401" << 1 << QStringList{"400", "400"};
        QTest::newRow("> from 39999") << "39999" << 3 << QStringList{"40000", "40000"};
        // An empty field still gives a result: "100%" writes 4000 whatever was there, and in the
        // next row "<<" ends at the lower limit.
        QTest::newRow("100% from empty") << "" << 2 << QStringList{"4000"};
        QTest::newRow("<< from empty") << "" << 0 << QStringList{"400"};
    }
    void options_clock_buttons() {
        QFETCH(QString, start);
        QFETCH(int, button);
        QFETCH(QStringList, results);
        OptionsDialog d(*main_, main_.get());
        d.clock_edit()->setText(start);
        // The dialog is kept between clicks, so each one starts from the text left by the one
        // before.
        for (const QString& expected : results) {
            QTest::mouseClick(d.clock_step_button(button), Qt::LeftButton);
            QCOMPARE(d.clock_edit()->text(), expected);
        }
    }

    void options_volume_reaches_nine_and_apply_stores_it() {
        sys().settings.sound_volume = 8;
        OptionsDialog d(*main_, main_.get());
        // The bar has eight strokes for each step of volume: 8 gives 64, and 9 gives 72.
        QCOMPARE(d.volume_field()->text(), QString(64, QLatin1Char('|')));
        QTest::mouseClick(d.volume_button(1), Qt::LeftButton);
        QCOMPARE(d.volume_field()->text(), QString(72, QLatin1Char('|')));
        // The volume is already 9 here, so this click must change nothing.
        QTest::mouseClick(d.volume_button(1), Qt::LeftButton);
        // The dialog works on a copy; the settings take the value when Apply is pressed, as the
        // check after the click shows.
        QCOMPARE(d.working_volume(), 9);
        QTest::mouseClick(d.apply_button(), Qt::LeftButton);
        QCOMPARE(sys().settings.sound_volume, 9);
        // Twelve clicks from 9 go three past the bottom, which shows that the volume stops at 0
        // and does not wrap or go negative.
        for (int i = 0; i < 12; ++i)
            QTest::mouseClick(d.volume_button(0), Qt::LeftButton);
        QCOMPARE(d.working_volume(), 0);
        QCOMPARE(d.volume_field()->text(), QString());
    }

    void options_clock_typed_out_of_range_is_clamped_on_apply() {
        OptionsDialog d(*main_, main_.get());
        d.clock_edit()->setText("50000");
        QTest::mouseClick(d.apply_button(), Qt::LeftButton);
        QCOMPARE(sys().core.options.clock_khz, 40000);
        // The scheduler's period shows that the limited clock reached the running machine and not
        // just the stored option: 40000 * 20 / 31 is 25806 after integer division.
        QCOMPARE(sys().core.sched.line_period, 40000 * 20 / 31);
        // A second dialog reads the stored value, so it must show 40000 and not the 50000 typed in
        // the first.
        OptionsDialog again(*main_, main_.get());
        QCOMPARE(again.clock_edit()->text(), QString("40000"));
    }

    void options_restore_then_cancel_changes_nothing() {
        Settings& s = sys().settings;
        MachineOptions& o = sys().core.options;
        s.language = Language::english;
        o.ram_expansion = RamExpansion::plus_16k;
        o.basic_rom = BasicRom::basic_10;
        o.clock_khz = 8000;
        s.sound_volume = 7;
        o.vy5040_enabled = 1;
        sys().core.tape.write_protected = false;
        OptionsDialog d(*main_, main_.get());
        // These are copies, while s and o are references to the live values; comparing the
        // references with themselves would prove nothing.
        const Settings before = s;
        const MachineOptions options_before = o;
        QTest::mouseClick(d.restore_button(), Qt::LeftButton);
        // Restore shows the defaults in the dialog: clock 4000, volume 4 (4 * 8 = 32 strokes) and
        // the first language. They differ from the clock, volume and language set above, so a leak
        // into the live settings would be noticed.
        QCOMPARE(d.clock_edit()->text(), QString("4000"));
        QCOMPARE(d.volume_field()->text(), QString(32, QLatin1Char('|')));
        QVERIFY(d.language_button(0)->isChecked());
        QTest::mouseClick(d.cancel_button(), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(s.language, before.language);
        QCOMPARE(o.ram_expansion, options_before.ram_expansion);
        QCOMPARE(o.basic_rom, options_before.basic_rom);
        QCOMPARE(o.clock_khz, options_before.clock_khz);
        QCOMPARE(s.sound_volume, before.sound_volume);
        QCOMPARE(o.vy5040_enabled, options_before.vy5040_enabled);
        QCOMPARE(s.zoom_width_pct, before.zoom_width_pct);
        // The tape's write protection is not one of the copies, so it is checked by itself against
        // the value set at the start.
        QVERIFY(!sys().core.tape.write_protected);
    }

    void options_rom_change_cancelled_keeps_rom_but_applies_clock() {
        sys().core.options.basic_rom = BasicRom::basic_11;
        OptionsDialog d(*main_, main_.get());
        d.rom_button(0)->setChecked(true);
        // Two changes in one Apply: the ROM needs a question because it resets the machine, the
        // clock does not. Cancelling the question drops the first and keeps the second.
        d.clock_edit()->setText("8000");
        BoxAnswer cancel(QMessageBox::Cancel);
        QTest::mouseClick(d.apply_button(), Qt::LeftButton);
        QCOMPARE(cancel.seen(), 1);
        QCOMPARE(sys().core.options.basic_rom, BasicRom::basic_11);
        QCOMPARE(sys().core.options.clock_khz, 8000);
        // The radio button must go back to the ROM still in use, or the dialog would show a choice
        // that was not made.
        QVERIFY(d.rom_button(1)->isChecked());
        // The machine must not be left paused once the question has been answered.
        QVERIFY(!main_->paused());
    }

    void options_ram_change_confirmed_resets_with_the_new_ram() {
        OptionsDialog d(*main_, main_.get());
        d.ram_button(2)->setChecked(true);
        BoxAnswer ok(QMessageBox::Ok);
        QTest::mouseClick(d.ok_button(), Qt::LeftButton);
        QCOMPARE(ok.seen(), 1);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(sys().core.options.ram_expansion, RamExpansion::plus_32k);
        // The top of memory shows that the reset really rebuilt the machine with the new RAM,
        // beyond the option being stored.
        QCOMPARE(sys().core.machine.ram_top, 0xFFFF);
    }

    void options_language_alone_relabels_without_question() {
        sys().settings.language = Language::french;
        main_->apply_language();
        OptionsDialog d(*main_, main_.get());
        QCOMPARE(d.windowTitle(), QString::fromUtf8(" QUIBEL - Paramètres"));
        d.language_button(1)->setChecked(true);
        // Here just to count boxes. Should one appear, it gets cancelled, so the test fails on the
        // count instead of hanging on a modal box.
        BoxAnswer any(QMessageBox::Cancel);
        QTest::mouseClick(d.apply_button(), Qt::LeftButton);
        QCOMPARE(any.seen(), 0);
        QCOMPARE(sys().settings.language, Language::english);
        // The dialog that is still open has to relabel itself, since it was built with the French
        // texts.
        QCOMPARE(d.windowTitle(), QString(" QUIBEL - Settings"));
        QCOMPARE(d.apply_button()->text(), QString("Apply"));
    }

    // ---------------------------------------------------------- tape unit
    void tape_window_buttons_move_the_counter() {
        // 2000 bytes with one recording header at offset 1000.
        std::vector<uint8_t> image(2000, 0x55);
        // The header is laid out by hand: ten bytes 0xD3 at 1000 to 1009, the type at 1010, the
        // name from 1011, a zero at 1017 and two bytes 0xD6 further on.
        for (int i = 0; i < 10; ++i)
            image[1000 + std::size_t(i)] = 0xD3;
        image[1010] = 0x20;
        const char name[] = "HELLO";
        // Six bytes are copied for five letters, so the string's terminating zero goes in as well.
        for (int i = 0; i < 6; ++i)
            image[1011 + std::size_t(i)] = uint8_t(name[i]);
        image[1017] = 0;
        image[1032] = image[1041] = 0xD6;
        const QString path = folder_->file("game.k7");
        {
            // The braces close the stream, and so write out the file, before the tape is mounted
            // from it.
            std::ofstream out(path.toStdString(), std::ios::binary);
            out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        }
        QVERIFY(tape_mount(sys(), path.toStdString()));

        auto* w = open<TapeWindow>(*main_, tape_window_show, &MainWindow::tape_window);
        QVERIFY(w);
        // Showing a window that is already open must reuse it: the handle still points at the
        // first one.
        tape_window_show(*main_);
        QCOMPARE(main_->tape_window.data(), static_cast<QWidget*>(w));
        QCOMPARE(w->file_name()->text(), QString("game.k7"));
        QCOMPARE(w->recordings()->count(), 1);
        // The list gives the header's place as 0002 for offset 1000, though 1000 / 512 is 1.95.
        // The counter below drops the fraction instead: position 976 shows 0001.
        QCOMPARE(w->recordings()->item(0)->text(), QString("0002 : HELLO  20"));
        QCOMPARE(w->counter()->text(), QString("0000"));

        // The steps build on each other. Forward and back move by 512 bytes and the counter is the
        // position divided by 512, fraction dropped: 2000 gives 3, and 2000 - 512 = 1488 gives 2.
        // The third and last steps press against the end and the start of the tape, where the
        // position must not move.
        struct Step {
            QPushButton* key;
            int position;
            const char* counter;
        } steps[] = {{w->forward_button(), 512, "0001"},  {w->wind_button(), 2000, "0003"},
                     {w->forward_button(), 2000, "0003"}, {w->back_button(), 1488, "0002"},
                     {w->back_button(), 976, "0001"},     {w->rewind_button(), 0, "0000"},
                     {w->back_button(), 0, "0000"}};
        for (const Step& s : steps) {
            QTest::mouseClick(s.key, Qt::LeftButton);
            QCOMPARE(sys().core.tape.position, s.position);
            QCOMPARE(w->counter()->text(), QString(s.counter));
        }

        // A newly mounted tape is protected, so writing has to be enabled by hand.
        QVERIFY(sys().core.tape.write_protected);
        w->write_enabled()->click();
        QVERIFY(!sys().core.tape.write_protected);
        w->actual_speed()->click();
        QVERIFY(sys().core.tape.actual_speed);
        QVERIFY(main_->status_part(1)->text().contains("(W)"));

        // Unloading also clears both check boxes, so neither choice carries over to the next tape.
        QTest::mouseClick(w->unload_button(), Qt::LeftButton);
        QVERIFY(!sys().core.tape.loaded);
        QCOMPARE(w->file_name()->text(), QString("Tape unit is empty"));
        QCOMPARE(w->recordings()->count(), 0);
        QVERIFY(!w->write_enabled()->isChecked());
        QVERIFY(!w->actual_speed()->isChecked());

        w->close();
        // The handle is a QPointer and turns null when the window is destroyed, which happens some
        // time after close; the macro runs the event loop until then.
        QTRY_VERIFY(main_->tape_window.isNull());
    }

    // ------------------------------------------------------------ key map
    void keymap_assigning_the_key_of_a_to_q_asks_about_a() {
        auto* w = open<KeymapWindow>(*main_, keymap_window_show, &MainWindow::keymap_window);
        QVERIFY(w);
        // While the key map is open its own entry and the settings are disabled; both checks
        // matter because closing has to bring them back.
        QVERIFY(!main_->actions().settings->isEnabled());
        QVERIFY(!main_->actions().keymap->isEnabled());

        const int a = vg_key_find("A"), q = vg_key_find("Q");
        const PcKey a_key = sys().core.keymap.code[std::size_t(a)];
        // Turns the emulator's key code into the native code a real key press carries: first to an
        // evdev code, then shifted by X11's offset.
        const auto native = quint32(pc_key_to_evdev(a_key) + X11_KEYCODE_OFFSET);
        QTest::mouseClick(w->key_button(q), Qt::LeftButton);
        QCOMPARE(KeymapWindow::selected_key(), q);
        QVERIFY(w->key_button(q)->held());

        // The message shows the machine's code as two hexadecimal digits followed by h, padded
        // with a zero if need be: 0x0A would read 0ah.
        const QString code =
            QStringLiteral("%1h").arg(vg_key_table[std::size_t(a)].code, 2, 16, QLatin1Char('0'));
        BoxAnswer answer(QMessageBox::Cancel);
        // The event claims to be Qt's Q but carries the native code of the key that A uses. The
        // question names A, so the assignment goes by the native code and not by the character.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, native, 0, 0);
        QApplication::sendEvent(w, &press);
        QCOMPARE(answer.seen(), 1);
        QCOMPARE(answer.captions[0], QString(" QUIBEL - Warning"));
        QVERIFY2(answer.texts[0].contains("scancode " + code + " (A)"),
                 qPrintable(answer.texts[0]));
        QCOMPARE(sys().core.keymap.code[std::size_t(a)], a_key); // Cancel changes nothing
        QCOMPARE(sys().core.keymap.code[std::size_t(q)], default_key_map[std::size_t(q)]);

        // The same event is sent again, so only the answer differs from the refused attempt.
        answer.set(QMessageBox::Ok);
        QApplication::sendEvent(w, &press);
        QCOMPARE(answer.seen(), 2);
        // A PC key serves one machine key at a time: giving it to Q leaves A with none.
        QCOMPARE(sys().core.keymap.code[std::size_t(a)], PC_KEY_NONE);
        QCOMPARE(sys().core.keymap.code[std::size_t(q)], a_key);
        QCOMPARE(w->info_value()->text(), QStringLiteral("%1").arg(a_key, 3, 16, QLatin1Char('0')));
        QCOMPARE(w->info_name()->text(), QString::fromUtf8(pc_key_name(a_key).data()));

        // Selecting A must let go of Q's cap, and A, having lost its PC key, now has no name to
        // show.
        QTest::mouseClick(w->key_button(a), Qt::LeftButton);
        QVERIFY(!w->key_button(q)->held());
        QCOMPARE(w->info_name()->text(), QString("not emulated"));
        QCOMPARE(w->info_code()->text(), QStringLiteral("%1").arg(vg_key_table[std::size_t(a)].code,
                                                                  2, 16, QLatin1Char('0')));

        QTest::mouseClick(w->ok_button(), Qt::LeftButton);
        QTRY_VERIFY(main_->keymap_window.isNull());
        QVERIFY(QFile::exists(folder_->file("quibel.key")));
        // The file has a fixed size of 300 bytes, whatever was assigned.
        QCOMPARE(QFile(folder_->file("quibel.key")).size(), qint64(300));
        QVERIFY(main_->actions().settings->isEnabled());
    }

    void keymap_own_key_asks_about_itself_and_keeps_it() {
        auto* w = open<KeymapWindow>(*main_, keymap_window_show, &MainWindow::keymap_window);
        const int ret = vg_key_find("RET");
        // The key about to be pressed is the one RET already has, so the key that loses it and the
        // key that receives it are the same.
        w->select_key(ret);
        BoxAnswer answer(QMessageBox::Ok);
        const PcKey own = sys().core.keymap.code[std::size_t(ret)];
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                        quint32(pc_key_to_evdev(own) + X11_KEYCODE_OFFSET), 0, 0);
        QApplication::sendEvent(w, &press);
        QCOMPARE(answer.seen(), 1);
        QVERIFY(answer.texts[0].contains("(RET)"));
        // Confirming clears the former holder and sets the new one. With both the same, a clear
        // done last would leave RET without a key, which is what this catches.
        QCOMPARE(sys().core.keymap.code[std::size_t(ret)], own);
    }

    void keymap_cancel_keeps_the_change_in_memory_only() {
        auto* w = open<KeymapWindow>(*main_, keymap_window_show, &MainWindow::keymap_window);
        const int ret = vg_key_find("RET");
        w->select_key(ret);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier,
                        quint32(pc_key_to_evdev(0x03F) + X11_KEYCODE_OFFSET), 0, 0);
        QApplication::sendEvent(w, &press);
        QCOMPARE(sys().core.keymap.code[std::size_t(ret)], PcKey(0x03F));
        // Tab reaches the window as a key (it is the default RUN key).
        const int run = vg_key_find("RUN");
        // Cleared first, so that an assignment can be told from the default and no question about
        // the old holder is raised.
        sys().core.keymap.code[std::size_t(run)] = PC_KEY_NONE;
        w->select_key(run);
        QTest::keyClick(w, Qt::Key_Tab); // no native code on this platform: nothing assigned
        QCOMPARE(sys().core.keymap.code[std::size_t(run)], PC_KEY_NONE);
        // Same key as before, but now with a native code. Qt normally uses Tab to move the focus,
        // so the window has to take it before that happens.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier,
                      quint32(pc_key_to_evdev(0x00F) + X11_KEYCODE_OFFSET), 0, 0);
        QApplication::sendEvent(w, &tab);
        QCOMPARE(sys().core.keymap.code[std::size_t(run)], PcKey(0x00F));
        QTest::mouseClick(w->cancel_button(), Qt::LeftButton);
        QTRY_VERIFY(main_->keymap_window.isNull());
        // Cancel means that the map is not written to disk; the change made above stays in force
        // for the session, as the last check shows.
        QVERIFY(!QFile::exists(folder_->file("quibel.key")));
        QCOMPARE(sys().core.keymap.code[std::size_t(ret)], PcKey(0x03F));
    }

    // --------------------------------------------------- graphic keyboard
    // No text cut in either language, with the usual font and with one twice
    // as large (as a 200 % scale gives against sizes in pixels): the tape
    // window's buttons, the graphic keyboard's instructions (under the keys,
    // not in the title bar).
    void tape_and_keyboard_texts_fit_in_both_languages_and_sizes() {
        // The font belongs to the whole application, so it is kept here and put back at the end;
        // the tests that follow would otherwise run with the doubled one.
        const QFont normal = QApplication::font();
        for (double font_scale : {1.0, 2.0}) {
            QFont f = normal;
            // Scaled from the original size in each pass, so the factors do not multiply with one
            // another.
            f.setPointSizeF(normal.pointSizeF() * font_scale);
            QApplication::setFont(f);
            for (int language : {0, 1}) {
                sys().settings.language = Language(language);
                main_->apply_language();
                const QString where =
                    QStringLiteral(" (language %1, font x%2)").arg(language).arg(font_scale);
                auto* tape = open<TapeWindow>(*main_, tape_window_show, &MainWindow::tape_window);
                // The layout is computed as events are handled, so sizes read before this would
                // not be final.
                QApplication::processEvents();
                for (QPushButton* b : {tape->load_button(), tape->unload_button(),
                                       tape->import_wav_button(), tape->export_wav_button()}) {
                    // The button must be wider than its text by at least 8 pixels, which leaves
                    // some room for the frame, and at least one line of text high.
                    QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 8 &&
                                 b->height() >= b->fontMetrics().height(),
                             qPrintable(b->text() + where));
                }
                tape->close();
                // Closing merely schedules the deletion. Delivering it now empties the handle, so
                // the next pass builds a new window in its own language and font instead of
                // finding the old one.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

                auto* kb = open<GraphicKeyboard>(*main_, graphic_keyboard_show,
                                                 &MainWindow::graphic_keyboard);
                kb->show();
                QApplication::processEvents();
                QVERIFY2(!kb->windowTitle().contains(kb->hint()->text()), qPrintable(where));
                QVERIFY(kb->hint()->isVisible());
                // The instructions wrap, so the height they need depends on the width they were
                // given; less height than that means a line is cut.
                QVERIFY2(kb->hint()->height() >= kb->hint()->heightForWidth(kb->hint()->width()),
                         qPrintable(where));
                // Also inside the window: a label of the right height could still reach below its
                // lower edge.
                QVERIFY(kb->hint()->geometry().bottom() < kb->height());
                kb->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        QApplication::setFont(normal);
    }

    void about_box_shows_its_whole_terms() {
        const QFont normal = QApplication::font();
        for (double font_scale : {1.0, 2.0}) {
            QFont f = normal;
            f.setPointSizeF(normal.pointSizeF() * font_scale);
            QApplication::setFont(f);
            for (int language : {0, 1}) {
                sys().settings.language = Language(language);
                main_->apply_language();
                // Built afresh in each pass and destroyed at its end, so it takes up the language
                // and the font just set.
                AboutDialog box(*main_, main_.get());
                box.show();
                QApplication::processEvents();
                // A label that does not wrap has no height that depends on its width, so it passes
                // without being measured.
                for (QLabel* l : box.findChildren<QLabel*>())
                    QVERIFY2(!l->wordWrap() || l->height() >= l->heightForWidth(l->width()),
                             qPrintable(QStringLiteral("%1 px for %2 at font x%3")
                                            .arg(l->height())
                                            .arg(l->heightForWidth(l->width()))
                                            .arg(font_scale)));
            }
        }
        QApplication::setFont(normal);
    }

    void graphic_keyboard_drag_off_keeps_ctrl_held() {
        auto* w =
            open<GraphicKeyboard>(*main_, graphic_keyboard_show, &MainWindow::graphic_keyboard);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const int ctrl = vg_key_find("CTRL"), c = vg_key_find("C");
        KeyCapButton* ctrl_cap = w->key_button(ctrl);

        QTest::mousePress(ctrl_cap, Qt::LeftButton);
        QVERIFY(key_held(sys().core, ctrl));
        // Released outside the cap, the key stays down: this is how a mouse, which can press one
        // cap at a time, holds Ctrl while another key is clicked.
        QTest::mouseRelease(ctrl_cap, Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(key_held(sys().core, ctrl));
        QVERIFY(w->key_down(ctrl));
        QVERIFY(ctrl_cap->held());

        // Both keys must be down together for the machine to see Ctrl+C.
        QTest::mousePress(w->key_button(c), Qt::LeftButton);
        QVERIFY(key_held(sys().core, c));
        QVERIFY(key_held(sys().core, ctrl));
        // Released on the cap itself, C goes up as usual, and Ctrl is not affected.
        QTest::mouseRelease(w->key_button(c), Qt::LeftButton);
        QVERIFY(!key_held(sys().core, c));
        QVERIFY(key_held(sys().core, ctrl));

        // A plain click on a cap that is held lets it go.
        QTest::mouseClick(ctrl_cap, Qt::LeftButton);
        QVERIFY(!key_held(sys().core, ctrl));
        QVERIFY(!ctrl_cap->held());
    }

    void graphic_keyboard_shift_keys_share_their_bit() {
        auto* w =
            open<GraphicKeyboard>(*main_, graphic_keyboard_show, &MainWindow::graphic_keyboard);
        // The left shift key is held by dragging off it. The right one is then pressed and
        // released on the same bit of the matrix.
        QTest::mousePress(w->key_button(KEY_MAJ_GAUCHE), Qt::LeftButton);
        QTest::mouseRelease(w->key_button(KEY_MAJ_GAUCHE), Qt::LeftButton, {}, QPoint(-20, -20));
        QTest::mouseClick(w->key_button(KEY_MAJ_DROITE), Qt::LeftButton);
        // Releasing the right key must not clear the shared bit while the left one is still held;
        // clearing by bit alone would lose the shift.
        QVERIFY(key_held(sys().core, KEY_MAJ_GAUCHE));
        QTest::mouseClick(w->key_button(KEY_MAJ_GAUCHE), Qt::LeftButton);
        QVERIFY(!key_held(sys().core, KEY_MAJ_GAUCHE));
    }

    void graphic_keyboard_closed_with_ctrl_held_leaves_it_pressed() {
        auto* w =
            open<GraphicKeyboard>(*main_, graphic_keyboard_show, &MainWindow::graphic_keyboard);
        const int ctrl = vg_key_find("CTRL");
        QTest::mousePress(w->key_button(ctrl), Qt::LeftButton);
        QTest::mouseRelease(w->key_button(ctrl), Qt::LeftButton, {}, QPoint(-20, -20));
        // The window goes without releasing its keys, so the machine still sees Ctrl down
        // afterwards.
        w->close();
        QTRY_VERIFY(main_->graphic_keyboard.isNull());
        QVERIFY(key_held(sys().core, ctrl));
        graphic_keyboard_show(*main_);
        // The new window starts with its own record empty, so it says the key is up although the
        // machine still has it pressed.
        QVERIFY(!qobject_cast<GraphicKeyboard*>(main_->graphic_keyboard.data())->key_down(ctrl));
    }

    // ----------------------------------------------------------- debugger
    Debugger& dbg() { return main_->emulator().debugger(); }
    // These helpers stand among the private slots, yet QtTest does not run them as tests: it takes
    // slots that have no parameters and return nothing, and each helper fails one of the two.
    DebuggerWindow* debugger_open() {
        auto* w = open<DebuggerWindow>(*main_, debugger_window_show, &MainWindow::debugger_window);
        if (w) {
            // Key presses reach shortcuts through the active window. The wait's result is dropped,
            // so a platform that does not activate windows fails no test at this point.
            w->activateWindow();
            (void)QTest::qWaitForWindowActive(w); // for its keys
        }
        return w;
    }
    // Runs the machine as the main window's tick does, its events handled,
    // until the debugger stops it (at most about a second of machine time).
    bool run_until_stopped() {
        std::array<uint8_t, 512> pcm{};
        for (int n = 0; n < 50; ++n) {
            // Events are handled before the stop is looked at, so that when this returns true the
            // window has had its chance to show the stop and tests can read its fields at once.
            main_->events_process();
            if (dbg().stopped())
                return true;
            main_->emulator().run(int(pcm.size()), pcm.data());
        }
        // The last run of the loop may have caused the stop, so events are handled and the state
        // looked at once more.
        main_->events_process();
        return dbg().stopped();
    }
    // Code in RAM, PC at its start, with a stack.
    void code_at(uint16_t address, std::initializer_list<uint8_t> bytes) {
        uint16_t a = address;
        for (uint8_t b : bytes)
            dbg().poke(a++, b);
        // Set after the bytes, and by the debugger, so the machine continues from this code at the
        // next step or run. The stack at 7000h lies well clear of the code at 4000h used by the
        // tests.
        dbg().reg_set("PC", address);
        dbg().reg_set("SP", 0x7000);
    }

    void debugger_stops_the_machine_and_gives_the_pause_back() {
        // The window takes over the pause while it is open, so both earlier states are tried:
        // closing must bring back the one that was there.
        for (bool paused_before : {false, true}) {
            main_->pause_set(paused_before);
            DebuggerWindow* w = debugger_open();
            QVERIFY(w);
            // Opening asks for a stop, which comes about as the machine runs; until then the
            // registers are not at rest.
            QVERIFY(run_until_stopped());
            QCOMPARE(dbg().last_stop().reason, StopReason::break_now);
            QVERIFY(w->status_label()->text().startsWith("Stopped at "));
            main_->pause_set(true); // inert while the window is open
            QVERIFY(!main_->paused());
            w->close();
            QTRY_VERIFY(main_->debugger_window.isNull());
            QCOMPARE(main_->paused(), paused_before);
            // Closing also releases the machine, or it would stay stopped with no window to
            // continue it from.
            QVERIFY(!dbg().stopped());
        }
    }

    void debugger_speaks_both_languages_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("French") << 0 << " QUIBEL - Mise au point"
                                << QStringList{"Jusqu'au point d'arrêt", "Pas à pas (F11)",
                                               "Modifier", "Charger 4 Ko", "Écrire la trace"};
        QTest::newRow("English") << 1 << " QUIBEL - Debugger"
                                 << QStringList{"Run to the breakpoint", "Next step (F11)",
                                                "Modify", "Load 4 KB", "Write trace"};
    }
    void debugger_speaks_both_languages() {
        QFETCH(int, language);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        sys().settings.language = Language(language);
        // Applied before the window is opened, so this tests the texts it is built with and not a
        // later relabelling.
        main_->apply_language();
        DebuggerWindow* w = debugger_open();
        QCOMPARE(w->windowTitle(), title);
        QStringList shown;
        // Collects the text of each button and then looks for the expected ones, so buttons that
        // are not listed do not make the test fail.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            shown << b->text();
        for (const QString& b : buttons)
            QVERIFY2(shown.contains(b), qPrintable(b));
    }

    void debugger_f11_steps_and_marks_what_changed() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        code_at(0x4000, {0x00, 0x3E, 0x05, 0x01, 0x34, 0x12}); // NOP; LD A,5; LD BC,1234h
        // The code and registers were changed behind the window's back, so it is told to read them
        // again; changes are then marked against these values.
        w->refresh();
        w->register_edit("BC")->setText("ffff"); // typed, not entered: a step shows the value
        QTest::keyClick(w, Qt::Key_F11);
        QVERIFY(run_until_stopped());
        QCOMPARE(dbg().regs().pc, uint16_t(0x4001));
        QCOMPARE(w->register_edit("PC")->text(), QString("4001"));
        // The NOP moves PC from 4000 to 4001 and touches nothing else, so SP must not be marked.
        QVERIFY(w->register_changed("PC"));
        QVERIFY(!w->register_changed("SP"));
        // Text that was typed but not entered must not survive the step, or it would pass for the
        // register's value.
        QVERIFY(w->register_edit("BC")->text() != "FFFF");
        QTest::keyClick(w, Qt::Key_F11);
        QVERIFY(run_until_stopped());
        QTest::keyClick(w, Qt::Key_F11);
        QVERIFY(run_until_stopped());
        // The three instructions take 1, 2 and 3 bytes: 4000h + 6 = 4006h.
        QCOMPARE(dbg().regs().pc, uint16_t(0x4006));
        QCOMPARE(w->register_edit("BC")->text(), QString("1234"));
        QVERIFY(w->register_changed("BC"));
        // Marks compare with the previous stop alone, not with the start of the session.
        QVERIFY(!w->register_changed("AF")); // changed by the step before, not this one
        QCOMPARE(dbg().regs().af >> 8, 5);
        // The disassembly follows PC.
        const int row = w->disassembly_row(0x4006);
        QVERIFY(row >= 0);
        QCOMPARE(w->disassembly()->currentRow(), row);
    }

    void debugger_f9_sets_a_breakpoint_that_the_run_then_hits() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        // The jump's offset FBh is -5, counted from the byte after it: 4005h - 5 = 4000h, so the
        // code loops for ever unless something stops it.
        code_at(0x4000, {0x00, 0x00, 0x00, 0x18, 0xFB}); // NOP x3; JR 4000h
        w->disassembly_show(0x4000);
        const int row = w->disassembly_row(0x4002);
        QVERIFY(row >= 0);
        w->disassembly()->setCurrentCell(row, 1);
        QTest::keyClick(w, Qt::Key_F9);
        QCOMPARE(w->break_list()->rowCount(), 1);
        // The first column carries the mark: a filled circle for an enabled breakpoint.
        QCOMPARE(w->disassembly()->item(row, 0)->text(), QString("\u25CF"));
        w->disassembly_show(0x6000); // elsewhere: the stop brings PC back into view
        QTest::keyClick(w, Qt::Key_F5);
        QVERIFY(run_until_stopped());
        // With the instruction that led there above it.
        QVERIFY(w->disassembly_row(0x4001) >= 0);
        // The line above PC has to be the true previous instruction, not a guess that starts in
        // the middle of one.
        QCOMPARE(w->disassembly_row(0x4001) + 1, w->disassembly_row(0x4002));
        QCOMPARE(w->disassembly()->currentRow(), w->disassembly_row(0x4002));
        QCOMPARE(dbg().last_stop().reason, StopReason::breakpoint);
        QCOMPARE(dbg().regs().pc, uint16_t(0x4002));
        QCOMPARE(w->register_edit("PC")->text(), QString("4002"));
        QVERIFY(w->status_label()->text().contains("breakpoint"));
        QCOMPARE(w->break_list()->item(0, 5)->text(), QString("1")); // one hit
        // Disabled from the list, it shows hollow.
        w->break_list()->item(0, 0)->setCheckState(Qt::Unchecked);
        // The row is looked up again because the listing has moved since the breakpoint was set.
        // The mark is repainted a little later, hence the repeated try.
        QTRY_COMPARE(w->disassembly()->item(w->disassembly_row(0x4002), 0)->text(),
                     QString("\u25CB"));
        // F9 again clears it: the run goes on.
        QTest::keyClick(w, Qt::Key_F9);
        QCOMPARE(w->break_list()->rowCount(), 0);
        QTest::keyClick(w, Qt::Key_F5);
        // With the breakpoint gone the loop has no end, so the helper gives up after its rounds;
        // the explicit stop below shows that the machine can still be halted.
        QVERIFY(!run_until_stopped());
        w->stop();
        QVERIFY(run_until_stopped());
    }

    void debugger_listing_goes_on_past_its_first_and_last_lines() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        // Instructions vary in length, so a listing that goes backwards has to find where each one
        // begins. With the same two-byte instruction throughout, the expected addresses are known
        // exactly.
        for (uint16_t a = 0x4000; a < 0x4100; a += 2) { // LD A,n all along
            dbg().poke(a, 0x3E);
            dbg().poke(uint16_t(a + 1), 0x00);
        }
        w->disassembly_show(0x4040);
        QTableWidget* d = w->disassembly();
        d->setFocus();
        d->setCurrentCell(d->rowCount() - 1, 1);
        const QString last = d->item(d->rowCount() - 1, 1)->text();
        // Pressed on the last row, Down scrolls by one instruction: the old last line moves up by
        // one row and the first goes from 4040 to 4042.
        QTest::keyClick(d, Qt::Key_Down);
        QCOMPARE(d->item(d->currentRow() - 1, 1)->text(), last);
        QCOMPARE(d->item(0, 1)->text(), QString("4042"));
        d->setCurrentCell(0, 1);
        QTest::keyClick(d, Qt::Key_Up);
        QCOMPARE(d->item(0, 1)->text(), QString("4040"));
        QCOMPARE(d->currentRow(), 0);
        // A page back is 20h bytes, or sixteen of these two-byte instructions: 4040h - 20h =
        // 4020h. The cursor goes with it to the top row.
        QTest::keyClick(d, Qt::Key_PageUp);
        QCOMPARE(d->item(0, 1)->text(), QString("4020"));
        QCOMPARE(d->item(d->currentRow(), 1)->text(), QString("4020"));
    }

    void debugger_column_click_and_fields_add_breakpoints_and_watchpoints() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        // LD A,20; LD (4800h),A; INC A; JR back to the store
        code_at(0x4000, {0x3E, 0x14, 0x32, 0x00, 0x48, 0x3C, 0x18, 0xFA});
        w->disassembly_show(0x4000);
        // A click in the mark column sets a breakpoint on that row. Row 1 is the store at 4002, as
        // the load before it takes two bytes.
        QTest::mouseClick(w->disassembly()->viewport(), Qt::LeftButton, {},
                          w->disassembly()->visualItemRect(w->disassembly()->item(1, 0)).center());
        QCOMPARE(dbg().breaks().size(), size_t(1));
        QCOMPARE(dbg().breaks()[0].spec.first, uint16_t(0x4002));
        w->break_list()->selectRow(0);
        w->break_remove_selected();
        QVERIFY(dbg().breaks().empty());

        // A bad condition is refused with its column.
        w->break_kind()->setCurrentIndex(2); // memory write
        w->break_range()->setText("4800");
        // The comparison lacks its right side. It must be refused as a whole: no watchpoint may be
        // added without its condition.
        w->break_condition()->setText("VALUE >");
        w->break_add_from_fields();
        QVERIFY(dbg().breaks().empty());
        QVERIFY(w->status_label()->text().contains("column"));
        w->break_condition()->setText("VALUE > $16");
        w->break_add_from_fields();
        QCOMPARE(dbg().breaks().size(), size_t(1));
        QCOMPARE(dbg().breaks()[0].spec.kind, BreakKind::mem_write);
        // A is stored as 14h, 15h, 16h and 17h in turn. The condition asks for more than 16h, so
        // the first three stores pass and the fourth one stops.
        w->continue_run();
        QVERIFY(run_until_stopped());
        const DebugStop s = dbg().last_stop();
        QCOMPARE(s.reason, StopReason::watchpoint);
        QCOMPARE(s.address, uint16_t(0x4800));
        QCOMPARE(s.value, uint8_t(0x17));
        QVERIFY(w->status_label()->text().contains("watchpoint"));
        // A range, as first-last.
        w->break_kind()->setCurrentIndex(0);
        // Digits without a prefix are read as hexadecimal, and the last address belongs to the
        // range.
        w->break_range()->setText("4100-41ff");
        w->break_add_from_fields();
        QCOMPARE(dbg().breaks().size(), size_t(2));
        QCOMPARE(dbg().breaks()[1].spec.last, uint16_t(0x41FF));
        // Or first..last, here ports.
        w->break_kind()->setCurrentIndex(5); // port out
        w->break_range()->setText("$8F..$CF");
        w->break_add_from_fields();
        QCOMPARE(dbg().breaks().size(), size_t(3));
        QCOMPARE(dbg().breaks()[2].spec.kind, BreakKind::port_out);
        QCOMPARE(dbg().breaks()[2].spec.first, uint16_t(0x8F));
        QCOMPARE(dbg().breaks()[2].spec.last, uint16_t(0xCF));
        // Ports are listed with two digits, where addresses have four.
        QCOMPARE(w->break_list()->item(2, 3)->text(), QString("8F-CF"));
        // Disabled from the list's check box, its condition edited in place.
        w->break_list()->item(0, 0)->setCheckState(Qt::Unchecked);
        QVERIFY(!dbg().breaks()[0].spec.enabled);
        // Editing the cell changes the breakpoint in the debugger itself; the list is not a copy
        // that needs applying.
        w->break_list()->item(0, 6)->setText("VALUE == 1");
        QCOMPARE(dbg().breaks()[0].spec.condition, std::string("VALUE == 1"));
    }

    void debugger_register_and_flag_edits_take_effect() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        QLineEdit* hl = w->register_edit("HL");
        hl->setText("1234");
        QTest::keyClick(hl, Qt::Key_Return);
        // The field takes effect on Return, and its digits are hexadecimal.
        QCOMPARE(dbg().regs().hl, uint16_t(0x1234));
        QLineEdit* bc = w->register_edit("BC");
        // Worked out with the live registers: HL is 1234h from the edit above, so BC becomes 1234h
        // + 10h = 1244h.
        bc->setText("HL+$10"); // an expression
        QTest::keyClick(bc, Qt::Key_Return);
        QCOMPARE(dbg().regs().bc, uint16_t(0x1244));
        // An expression that ends too soon must leave the register as it was and say where reading
        // failed.
        bc->setText("HL+");
        QTest::keyClick(bc, Qt::Key_Return);
        QCOMPARE(dbg().regs().bc, uint16_t(0x1244));
        QVERIFY(w->status_label()->text().contains("column"));
        // Starts with the first check box, or null if there is none, and the loop then settles on
        // the one labelled C, the carry flag.
        auto* carry = w->findChildren<QCheckBox*>().value(0);
        for (QCheckBox* c : w->findChildren<QCheckBox*>())
            if (c->text() == "C")
                carry = c;
        const bool was = dbg().regs().af & 1;
        carry->click();
        // Carry is bit 0 of F, the low half of AF.
        QCOMPARE(bool(dbg().regs().af & 1), !was);
        // The watch list follows, and is there again at the next opening.
        w->watch_add("HL*2");
        // Twice 1234h is 2468h, which is 9320 in decimal; the list shows both forms.
        QCOMPARE(w->watch_list()->item(0, 1)->text(), QString("$2468  9320"));
        w->close();
        QTRY_VERIFY(main_->debugger_window.isNull());
        // The old window has been destroyed, so the list must have been kept outside it, and its
        // value worked out again.
        w = debugger_open();
        QCOMPARE(w->watch_list()->rowCount(), 1);
        QCOMPARE(w->watch_list()->item(0, 0)->text(), QString("HL*2"));
        QCOMPARE(w->watch_list()->item(0, 1)->text(), QString("$2468  9320"));
    }

    void debugger_memory_view_edits_and_follows_a_register() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        QAbstractItemModel* m = w->memory_view()->model();
        // Each row shows sixteen bytes: the row is the address / 16, the column the remainder, and
        // column 16 holds them as text. 5Ah is the letter Z there.
        QVERIFY(m->setData(m->index(0x4800 / 16, 0), "5a"));
        QCOMPARE(dbg().peek(0x4800), uint8_t(0x5A));
        QCOMPARE(m->data(m->index(0x4800 / 16, 0)).toString(), QString("5A"));
        QCOMPARE(m->data(m->index(0x4800 / 16, 16)).toString().left(1), QString("Z"));
        // The ROM stays as it is from the view (Modify patches it).
        const uint8_t rom = dbg().peek(0x0010);
        // The edit is accepted as valid hexadecimal, hence true, yet the byte at 0010h keeps its
        // value. Inverting the byte guarantees that a write would be seen.
        QVERIFY(m->setData(m->index(1, 0), QString::number(rom ^ 0xFF, 16)));
        QCOMPARE(dbg().peek(0x0010), rom);
        // Text that is not hexadecimal is refused outright, unlike the write to ROM above.
        QVERIFY(!m->setData(m->index(0x4800 / 16, 0), "zz"));
        dbg().reg_set("HL", 0x5123);
        w->memory_follow()->setCurrentText("HL");
        // 5123h falls on row 512h, column 3.
        QCOMPARE(w->memory_view()->currentIndex().row(), 0x5123 / 16);
        QCOMPARE(w->memory_view()->currentIndex().column(), 3);
        // Escape in a cell being edited leaves the edit, not the window.
        w->memory_view()->edit(m->index(0x4800 / 16, 1));
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != w->memory_view());
        // The first Escape goes to the cell's editor and must end there. The second goes to the
        // table itself, with no edit open, and closes the window.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!main_->debugger_window.isNull());
        QTest::keyClick(w->memory_view(), Qt::Key_Escape);
        QTRY_VERIFY(main_->debugger_window.isNull());
    }

    void debugger_step_over_a_conditional_call_stops_after_it() {
        // 4000: CALL NZ,4010h ; 4003: NOP ; 4010: RET
        for (bool zero : {false, true}) {
            DebuggerWindow* w = debugger_open();
            QVERIFY(run_until_stopped());
            code_at(0x4000, {0xC4, 0x10, 0x40, 0x00});
            dbg().poke(0x4010, 0xC9);
            // With Z clear the call is taken and comes back; with Z set it is passed by. Stepping
            // over has to end at 4003 in both cases, so it cannot rely on a return taking place.
            dbg().reg_set("Z", zero);
            w->refresh();
            QTest::keyClick(w, Qt::Key_F10);
            QVERIFY(run_until_stopped());
            QCOMPARE(dbg().regs().pc, uint16_t(0x4003));
            QCOMPARE(w->register_edit("PC")->text(), QString("4003"));
            // SP is back at its starting value, so the stop came after the return address had been
            // taken off the stack.
            QCOMPARE(w->register_edit("SP")->text(), QString("7000"));
            w->close();
            QTRY_VERIFY(main_->debugger_window.isNull());
        }
    }

    void debugger_step_out_returns_to_the_caller() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        // 4000: CALL 4010h ; 4003: NOP ; 4010: NOP ; NOP ; RET
        code_at(0x4000, {0xCD, 0x10, 0x40, 0x00});
        dbg().poke(0x4010, 0x00);
        dbg().poke(0x4011, 0x00);
        dbg().poke(0x4012, 0xC9);
        // Stepping into the call lands on its first instruction, and the call list gains one
        // entry.
        w->step_into();
        QVERIFY(run_until_stopped());
        QCOMPARE(dbg().regs().pc, uint16_t(0x4010));
        QCOMPARE(w->call_stack()->count(), 1);
        // Stepping out runs the two NOPs and the RET, and stops at the instruction after the call;
        // the entry then leaves the list.
        QTest::keyClick(w, Qt::Key_F11, Qt::ShiftModifier);
        QVERIFY(run_until_stopped());
        QCOMPARE(dbg().regs().pc, uint16_t(0x4003));
        QCOMPARE(w->call_stack()->count(), 0);
    }

    void debugger_runs_a_count_of_instructions_or_t_states() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        code_at(0x4000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}); // NOPs
        auto* count = w->findChild<QLineEdit*>("run_count");
        // In its initial unit the field counts instructions, so 3 goes through three one-byte
        // NOPs, from 4000h to 4003h.
        count->setText("3");
        QTest::keyClick(count, Qt::Key_Return);
        QVERIFY(run_until_stopped());
        QCOMPARE(dbg().regs().pc, uint16_t(0x4003));
        QCOMPARE(dbg().last_stop().reason, StopReason::step);
        // Zero is refused with a message and the machine does not move, as the unchanged PC shows.
        count->setText("0");
        w->run_count();
        QVERIFY(w->status_label()->text().contains("above zero"));
        QCOMPARE(dbg().regs().pc, uint16_t(0x4003));
    }

    void debugger_disabled_breakpoint_runs_until_stop() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        code_at(0x4000, {0x00, 0x18, 0xFD}); // NOP; JR -03h
        w->breakpoint_edit()->setText("4001");
        // The address stays filled in but the box turns it off, so the run goes through 4001 again
        // and again without stopping.
        w->disabled_box()->setChecked(true);
        w->run_to_breakpoint();
        QVERIFY(!run_until_stopped());
        w->stop();
        QVERIFY(run_until_stopped());
        w->disabled_box()->setChecked(false);
        w->run_to_breakpoint();
        QVERIFY(run_until_stopped());
        QCOMPARE(dbg().regs().pc, uint16_t(0x4001));
        // The address is kept for the next session, although the run that used it added nothing to
        // the breakpoint list.
        QCOMPARE(dbg().persisted().breakpoint, uint16_t(0x4001));
        // Run to the breakpoint leaves no breakpoint behind.
        QCOMPARE(w->break_list()->rowCount(), 0);
    }

    void debugger_modify_patches_rom_and_fill_does_not() {
        DebuggerWindow* w = debugger_open();
        const uint8_t before = dbg().peek(0);
        w->dump_address_edit()->setText("0000");
        // The inverted byte is sure to differ from the one there, whichever ROM is loaded.
        w->value_edit()->setText(QString::number(uint8_t(before ^ 0xFF), 16));
        w->modify();
        QCOMPARE(dbg().peek(0), uint8_t(before ^ 0xFF));
        // Modify moves on to the next address, so that bytes can be entered one after another.
        QCOMPARE(w->dump_address_edit()->text(), QString("0001"));
        // An ordinary write to ROM is refused again once Modify is done; had the protection stayed
        // off, the old byte would be back.
        dbg().poke(0x0000, before); // the write floor is back
        QCOMPARE(dbg().peek(0), uint8_t(before ^ 0xFF));

        w->load_address_edit()->setText("0000");
        w->fill_byte_edit()->setText("55");
        // The same fill is tried on ROM, where it changes nothing, and then on RAM. The fill byte
        // is remembered in both cases.
        w->load_4k();
        QCOMPARE(dbg().peek(0), uint8_t(before ^ 0xFF));
        QCOMPARE(dbg().persisted().fill_byte, uint8_t(0x55));
        w->load_address_edit()->setText("4000");
        w->load_4k();
        QCOMPARE(dbg().peek(0x4000), uint8_t(0x55));
        // The last byte filled: 4000h + 4096 - 1 = 4FFFh.
        QCOMPARE(dbg().peek(0x4FFF), uint8_t(0x55));
        w->close();
        // Closing stores the addresses as the fields show them, with the dump address already
        // moved on by Modify.
        QCOMPARE(dbg().persisted().load_address, uint16_t(0x4000));
        QCOMPARE(dbg().persisted().dump_address, uint16_t(0x0001));
    }

    void debugger_loads_a_binary_file_and_says_why_one_cannot_be_read() {
        DebuggerWindow* w = debugger_open();
        const QString bin = folder_->file("code.bin");
        {
            std::ofstream f(bin.toStdString(), std::ios::binary);
            f << "\x3E\x2A\xC9";
        }
        // Stands in for the file dialog. The path is captured by value because the function is
        // kept in the main window and may be called after this local is gone.
        main_->file_chooser = [bin](FileKind, const std::string&) {
            return std::optional<std::string>(bin.toStdString());
        };
        w->load_address_edit()->setText("0000"); // the ROM too
        w->load_binary();
        QCOMPARE(dbg().peek(0x0000), uint8_t(0x3E));
        QCOMPARE(dbg().peek(0x0002), uint8_t(0xC9));
        main_->file_chooser = [this](FileKind, const std::string&) {
            // A path that exists but cannot be read as a file, so the failure comes from the
            // reading and not from a missing name.
            return std::optional<std::string>(folder_->path().toStdString()); // a folder
        };
        w->load_binary();
        QTRY_VERIFY(main_->warning_showing());
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible())
                box->close();
    }

    void debugger_trace_writes_ten_thousand_lines() {
        DebuggerWindow* w = debugger_open();
        w->trace();
        QFile f(folder_->file("quibel_trace.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file has its full number of lines even though the machine has hardly run here.
        QCOMPARE(f.readAll().count('\n'), qsizetype(10000));
        auto* box = w->findChild<QMessageBox*>("trace_box");
        QVERIFY(box);
        // The whole path: the folder depends on the portable mode.
        QCOMPARE(box->text(), QString("Trace of the last 10000 addresses executed written to:\n") +
                                  QFileInfo(f).absoluteFilePath());
        box->close();
    }

    void debugger_trace_starts_into_the_chosen_file_and_stops() {
        DebuggerWindow* w = debugger_open();
        const QString path = folder_->file("instructions.txt");
        {
            std::ofstream f(path.toStdString(), std::ios::binary);
            // Old content, so that the size of 0 checked after the start proves the file was
            // emptied and not added to.
            f << "an older trace";
        }
        main_->file_chooser = [path](FileKind, const std::string&) {
            return std::optional<std::string>(path.toStdString());
        };
        auto* button = w->findChild<QPushButton*>("trace_toggle");
        QCOMPARE(button->text(), QString("Start trace..."));
        w->trace_toggle();
        QCOMPARE(dbg().trace_state(), TraceState::running);
        QCOMPARE(button->text(), QString("Stop trace"));
        QCOMPARE(QFileInfo(path).size(), 0); // started afresh
        QVERIFY(run_until_stopped());
        // The jump's offset FCh is -4 from 4004h, which is 4000h again. Four steps therefore trace
        // 4000, 4001, 4002 and 4000, one line each, beginning with the address.
        code_at(0x4000, {0x00, 0x00, 0x18, 0xFC}); // NOP; NOP; JR 4000h
        for (int i = 0; i < 4; ++i) {
            w->step_into();
            QVERIFY(run_until_stopped());
        }
        w->trace_toggle();
        QCOMPARE(dbg().trace_state(), TraceState::off);
        QCOMPARE(button->text(), QString("Start trace..."));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = f.readAll().split('\n');
        // The last line ends with a newline, so the split leaves an empty piece after it, which is
        // not a trace line.
        lines.removeAll(QByteArray());
        QStringList pcs;
        for (const QByteArray& line : lines)
            pcs << QString::fromLatin1(line.left(4));
        QCOMPARE(pcs, QStringList({"4000", "4001", "4002", "4000"}));
        // At its size limit the trace stops, and says so.
        w->findChild<QSpinBox*>("trace_limit")->setValue(1);
        // The limit of 1 stands for 1 MB: the file may not grow past 1 << 20 = 1048576 bytes.
        w->trace_toggle();
        w->continue_run();
        std::array<uint8_t, 512> pcm{};
        // The machine is run directly for as long as the trace is on. The bound of 200 rounds
        // keeps the test from hanging if the limit does not take effect.
        for (int n = 0; n < 200 && dbg().trace_state() == TraceState::running; ++n)
            main_->emulator().run(int(pcm.size()), pcm.data());
        QCOMPARE(dbg().trace_state(), TraceState::stopped_cap);
        QVERIFY(QFileInfo(path).size() <= (1 << 20));
        w->stop();
        QVERIFY(w->status_label()->text().contains("size limit"));
        // A file that cannot be made is said, and no trace runs.
        main_->file_chooser = [this](FileKind, const std::string&) {
            return std::optional<std::string>(folder_->file("no/such/folder/t.txt").toStdString());
        };
        w->trace_toggle();
        // What matters is that no trace runs; the exact state after a failed start is left open,
        // since the earlier one ended at its limit.
        QVERIFY(dbg().trace_state() != TraceState::running);
        QTRY_VERIFY(main_->warning_showing());
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible())
                box->close();
    }

    void debugger_double_click_copies_the_selected_lines_when_confirmed() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        code_at(0x4000, {0x00, 0x00, 0x00});
        w->disassembly_show(0x4000);
        QTableWidget* list = w->disassembly();
        list->clearSelection();
        // Rows 0 and 2 are chosen with a gap between them, so a copy that took the whole span
        // would show up by its extra line.
        for (int row : {0, 2})
            list->selectionModel()->select(list->model()->index(row, 1),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QApplication::clipboard()->setText("before");
        {
            // The braces end this answer before the next one is made; otherwise both would react
            // to the second box, one with Cancel and one with Ok.
            BoxAnswer cancel(QMessageBox::Cancel);
            w->copy_selection(list);
            QCOMPARE(cancel.seen(), 1);
        }
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));
        BoxAnswer ok(QMessageBox::Ok);
        w->copy_selection(list);
        QCOMPARE(ok.captions.value(0), QString(" QUIBEL - Confirmation"));
        // Each line ends in CR LF, the last one included, and the row between the two is absent.
        QCOMPARE(QApplication::clipboard()->text(), QString("4000 00 NOP\r\n4002 00 NOP\r\n"));
    }

    void debugger_symbols_name_the_code_and_serve_as_addresses() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        // 4000: CALL 4010h ; 4003: JR 4000h ; 4010: RET
        code_at(0x4000, {0xCD, 0x10, 0x40, 0x18, 0xFB});
        dbg().poke(0x4010, 0xC9);
        const QString path = folder_->file("prog.sym");
        {
            std::ofstream f(path.toStdString(), std::ios::binary);
            // Two ways of writing a symbol and one line that is neither. The bad line is reported
            // by its number and does not prevent the others from being loaded.
            f << "main: EQU 0x4000\nsub = $4010\nthis line is wrong\n";
        }
        main_->file_chooser = [path](FileKind kind, const std::string&) {
            // Answers for symbol files alone, so a request for any other kind of file counts as
            // cancelled.
            return kind == FileKind::sym ? std::optional<std::string>(path.toStdString())
                                         : std::nullopt;
        };
        w->symbols_load();
        QVERIFY(w->status_label()->text().contains("2 symbols loaded"));
        QVERIFY(w->status_label()->text().contains("line 3"));
        w->disassembly_show(0x4000);
        // The name of the line's own address is put in front, and the call's target is shown by
        // name instead of by number.
        QCOMPARE(w->disassembly()->item(0, 3)->text(), QString("main: CALL sub"));
        // Enter follows the call.
        w->disassembly()->setFocus();
        w->disassembly()->setCurrentCell(0, 1);
        QTest::keyClick(w->disassembly(), Qt::Key_Return);
        QCOMPARE(w->disassembly()->item(0, 1)->text(), QString("4010"));
        // A breakpoint by name, hit by a run to the cursor's line first.
        w->break_range()->setText("sub");
        w->break_add_from_fields();
        QCOMPARE(dbg().breaks().size(), size_t(1));
        QCOMPARE(dbg().breaks()[0].spec.first, uint16_t(0x4010));
        QVERIFY(w->break_list()->item(0, 3)->text().contains("sub"));
        w->disassembly_show(0x4000);
        w->disassembly()->setCurrentCell(w->disassembly_row(0x4003), 1);
        // The run to 4003 first has to go through the call, and the breakpoint at its target stops
        // it there, so the reason is the breakpoint and the cursor's line is not reached.
        w->run_to_cursor();
        QVERIFY(run_until_stopped());
        QCOMPARE(dbg().last_stop().reason, StopReason::breakpoint);
        QCOMPARE(dbg().regs().pc, uint16_t(0x4010));
        QVERIFY(w->status_label()->text().startsWith("Stopped at 4010 sub"));
        QCOMPARE(w->call_stack()->count(), 1);
        // The list shows where the code is and, after the arrow, the address it will return to:
        // the call at 4000 is three bytes long.
        QVERIFY(w->call_stack()->item(0)->text().startsWith("4010 sub  <- 4003"));
        // The memory view goes to a name too; a bad name is said.
        w->dump_address_edit()->setText("main+1");
        w->refresh();
        // main+1 is 4001h: row 400h, column 1. The byte there is the low half of the call's
        // target, hence the 10 below.
        QCOMPARE(w->memory_view()->currentIndex().row(), 0x400);
        QCOMPARE(w->memory_view()->currentIndex().column(), 1);
        QCOMPARE(w->value_edit()->text(), QString("10"));
        w->dump_address_edit()->setText("nosuch");
        w->refresh();
        QVERIFY(w->status_label()->text().contains("Bad expression"));
    }

    void debugger_names_the_basic_rom_it_runs() {
        QString firmware;
        QUIBEL_QT_REQUIRE_DIR("QUIBEL_FIRMWARE_DIR", firmware);
        // A window started as the program starts, on BASIC 1.1.
        main_ = std::make_unique<MainWindow>();
        StartupOptions options;
        options.firmware_folders = {firmware.toStdString()};
        // Without joysticks and without the timer, the machine does not run by itself while the
        // test is looking at it.
        options.joysticks = false;
        options.timer = false;
        main_->startup(options);
        DebuggerWindow* w = debugger_open();
        uint16_t irq = 0;
        QVERIFY(dbg().symbol_address("irq_handler", irq));
        // 0038h is where the Z80 goes on an interrupt in mode 1, so this address holds for the
        // ROM's handler.
        QCOMPARE(irq, uint16_t(0x0038));
        w->disassembly_show(0x0038);
        QVERIFY(w->disassembly()->item(0, 3)->text().startsWith("irq_handler: "));
    }

    void debugger_video_registers_and_memory_are_edited_in_place() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        auto* r1 = w->findChild<QLineEdit*>("video_R1");
        r1->setText("5a");
        QTest::keyClick(r1, Qt::Key_Return);
        QCOMPARE(dbg().video().r[1], uint8_t(0x5A));
        QAbstractItemModel* m = w->findChild<QTableView*>("video_memory")->model();
        // Video memory is 4000h bytes, which makes 1024 rows of sixteen.
        QCOMPARE(m->rowCount(), 0x4000 / 16);
        // Row 3FFh, column 15 is the last byte, 3FFFh, so this also tests the end of the table.
        QVERIFY(m->setData(m->index(0x3FF0 / 16, 15), "a5"));
        QCOMPARE(dbg().vram_peek(0x3FFF), uint8_t(0xA5));
    }

    void debugger_event_breaks_stop_on_halt_and_on_an_opcode() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        code_at(0x4000, {0x00, 0xED, 0xFF, 0x00, 0x76}); // NOP; ED FF; NOP; HALT
        w->findChild<QCheckBox*>("event_halt")->click();
        // Each box switches one bit of a shared mask, so the second must add its bit without
        // clearing the first.
        QCOMPARE(dbg().event_break(), uint32_t(DEBUG_EVENT_HALT));
        auto* opcode = w->findChild<QLineEdit*>("opcode");
        opcode->setText("ed ff");
        w->findChild<QCheckBox*>("event_opcode")->click();
        QCOMPARE(dbg().event_break(), uint32_t(DEBUG_EVENT_HALT | DEBUG_EVENT_OPCODE));
        w->continue_run();
        QVERIFY(run_until_stopped());
        QCOMPARE(dbg().last_stop().reason, StopReason::event_opcode);
        // PC still points at the opcode's first byte, and the next continue has to get past it
        // instead of stopping there again.
        QCOMPARE(dbg().regs().pc, uint16_t(0x4001));
        QVERIFY(w->status_label()->text().contains("watched opcode"));
        w->continue_run();
        QVERIFY(run_until_stopped());
        QCOMPARE(dbg().last_stop().reason, StopReason::event_halt);
        QVERIFY(w->status_label()->text().contains("HALT executed"));
        // An opcode that does not read leaves its break off, and says so.
        opcode->setText("EDX");
        // The text is read again on Return. As it is not whole bytes, the opcode bit is taken out
        // of the mask and its box unticked, while the break on HALT stays.
        QTest::keyClick(opcode, Qt::Key_Return);
        QCOMPARE(dbg().event_break(), uint32_t(DEBUG_EVENT_HALT));
        QVERIFY(!w->findChild<QCheckBox*>("event_opcode")->isChecked());
        QVERIFY(w->status_label()->text().contains("Opcode:"));
        dbg().event_break_set(DEBUG_EVENT_NONE);
    }

    void debugger_event_break_on_a_rom_trap() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        w->findChild<QCheckBox*>("event_trap")->click();
        QCOMPARE(dbg().event_break(), uint32_t(DEBUG_EVENT_TRAP));
        // The tape's leader search, which the ROM's patch makes fall into a
        // trap (the ROM of this machine is not BASIC's: put the patch in).
        int32_t& leader = sys().core.machine.trap_find_leader;
        // Stores the new trap address and hands back the old one, which the last line of the test
        // puts back.
        const int32_t saved = std::exchange(leader, 0x3AF3);
        // This address is in ROM, where an ordinary poke would be refused, so the bytes are
        // written past that protection.
        dbg().poke_raw(0x3AF3, 0xED);
        dbg().poke_raw(0x3AF4, 0xFE);
        dbg().reg_set("PC", 0x3AF3);
        w->refresh();
        w->continue_run();
        QVERIFY(run_until_stopped());
        QCOMPARE(dbg().last_stop().reason, StopReason::event_trap);
        QCOMPARE(dbg().last_stop().address, uint16_t(0x3AF3));
        QVERIFY(w->status_label()->text().contains("ROM trap at"));
        // A second click on the same box takes its bit out again, which leaves the mask empty.
        w->findChild<QCheckBox*>("event_trap")->click();
        QCOMPARE(dbg().event_break(), uint32_t(DEBUG_EVENT_NONE));
        leader = saved;
    }

    void debugger_a_hard_reset_is_shown_at_once() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        dbg().reg_set("PC", 0x4000);
        w->refresh();
        w->step_into();
        QCOMPARE(w->register_edit("PC")->text(), QString("4001"));
        main_->emulator().hard_reset();
        // Events alone are handled here, with no further run, so the window must learn of the
        // reset by itself.
        main_->events_process();
        QCOMPARE(w->register_edit("PC")->text(), QString("0000"));
        // A reset is a new start and not a step, so its values are not marked as changes.
        QVERIFY(!w->register_changed("PC"));
    }

    void debugger_a_stop_after_closing_opens_the_window_again() {
        DebuggerWindow* w = debugger_open();
        QVERIFY(run_until_stopped());
        code_at(0x4000, {0x00, 0x00, 0x18, 0xFC});
        w->disassembly_show(0x4000);
        // Row 1 is the second NOP, at 4001, which the loop reaches on each turn.
        w->disassembly()->setCurrentCell(1, 1);
        w->toggle_breakpoint_at_cursor();
        // The breakpoint belongs to the debugger and not to the window, so it still acts once the
        // window is closed.
        w->close();
        QTRY_VERIFY(main_->debugger_window.isNull());
        QVERIFY(run_until_stopped());
        QVERIFY(!main_->debugger_window.isNull());
        // The earlier pointer is dead by now; the window that the stop opened is a new object and
        // has to be fetched from the handle.
        auto* again = qobject_cast<DebuggerWindow*>(main_->debugger_window.data());
        QCOMPARE(again->register_edit("PC")->text(), QString("4001"));
        QVERIFY(again->status_label()->text().contains("breakpoint"));
    }

    // --------------------------------------------------------------- help
    // ------------------------------------------------------------ keyboard simulation
    void keysim_types_the_file_it_names_and_tells_why_one_cannot_be_read() {
        auto* w = open<KeysimWindow>(*main_, &keysim_window_show, &MainWindow::keysim_window);
        QVERIFY(w != nullptr);
        // The simulation starts out a line at a time; ticking the box changes the live setting at
        // once, with nothing to confirm.
        QCOMPARE(sys().core.keysim.chars_per_tick, SIM_CHARS_PER_LINE);
        w->per_key()->setChecked(true);
        QCOMPARE(sys().core.keysim.chars_per_tick, SIM_CHARS_PER_KEYSTROKE);

        const QString listing = folder_->file("typed.txt");
        {
            std::ofstream f(listing.toStdString(), std::ios::binary);
            f << "PRINT 1\r";
        }
        w->path_edit()->setText(listing);
        w->simulate_file();
        QCOMPARE(sys().core.keysim.sim_state, SIM_TYPING);
        QCOMPARE(sys().core.keysim.text.size(), std::size_t(9)); // the text and its end
        QCOMPARE(main_->emulator().type_file(), listing.toStdString());
        QVERIFY(!main_->warning_showing());

        // A path too long for the settings is taken, and said.
        const std::string deep = "/" + std::string(300, 'x') + ".txt";
        main_->file_chooser = [deep](FileKind, const std::string&) {
            return std::optional<std::string>(deep);
        };
        w->browse();
        QCOMPARE(w->path_edit()->text(), QString::fromStdString(deep));
        QCOMPARE(main_->emulator().type_file(), deep);
        QTRY_VERIFY(main_->warning_showing());
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible())
                box->close();
        // Waits for the box to be gone, so that the warning checked at the end can only come from
        // the missing file.
        QTRY_VERIFY(!main_->warning_showing());

        // A file that is not there types nothing and says why.
        w->path_edit()->setText(folder_->file("missing.txt"));
        w->simulate_file();
        // The text of the earlier file is dropped as well, so a failed read cannot go on typing
        // the old listing.
        QVERIFY(sys().core.keysim.text.empty());
        QVERIFY(main_->warning_showing());

        // Closing the window also ends the typing.
        w->close();
        QCOMPARE(sys().core.keysim.sim_state, SIM_IDLE);
    }

    void help_window_lists_the_manual_and_opens_once() {
        help_window_show(*main_);
        QWidget* first = main_->help_window;
        QVERIFY(first);
        // A second request must bring up the window that is there, so the handle keeps the same
        // address.
        help_window_show(*main_);
        QCOMPARE(main_->help_window.data(), first);
        auto* list = qobject_cast<HelpWindow*>(first)->list();
        QVERIFY(list->count() > 100);
        // The manual opens with an empty line, which must be listed as well, or the lines after it
        // would be one off.
        QCOMPARE(list->item(0)->text(), QString());
        QCOMPARE(list->item(1)->text(), QString("  Warning"));
        QCOMPARE(list->item(2)->text(), "  " + QString(120, QLatin1Char('-')) + "  ");
        first->close();
        QTRY_VERIFY(main_->help_window.isNull());
    }

    void help_missing_file_gives_a_line_naming_it() {
        QString error;
        // Language 1 looks for the English file and 0 for the French one. Here no file has been
        // written yet, so the list is empty and the error names both the file and the folder
        // searched.
        QVERIFY(help_load(1, QStringList{folder_->path()}, &error).isEmpty());
        QVERIFY(error.contains("help_en.txt"));
        QVERIFY(error.contains(folder_->path()));
        QFile f(folder_->file("help_fr.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\r\n  Avertissement\r\n");
        f.close();
        // The CR LF ends are removed, while the leading spaces and the empty first line are kept.
        QCOMPARE(help_load(0, QStringList{folder_->path()}, &error),
                 (QStringList{"", "  Avertissement"}));
    }

    void help_split_keeps_only_ended_lines() {
        // The length of 10 is given because the data holds a zero byte. Reading ends there: the
        // "c" after it is ended by a newline and is still left out.
        QCOMPARE(help_split(QByteArray("\r\na\r\nb\n\0c\n", 10)), (QStringList{"", "a", "b"}));
        // The "y" has no newline after it, so it does not count as a line.
        QCOMPARE(help_split("x\ny"), QStringList{"x"});
    }
};

// Supplies main and the QApplication that widgets, clipboard and fonts need, then runs the slots
// in the order they are declared.
QTEST_MAIN(ToolWindowsTest)
#include "tool_windows_test.moc"
