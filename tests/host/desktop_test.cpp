// The desktop program as a new user meets it, on Qt's offscreen platform:
// Qt's own texts in the interface's language, the key cap legends against
// what BASIC types.
#include "host/firmware_window.h"
#include "host/graphic_keyboard.h"
#include "host/help_window.h"
#include "host/main_window.h"
#include "host/qt_translations.h"
#include "host/tool_windows.h"
#include "input/natural_keys.h"
#include "machine/system.h"
#include "qt_test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace quibel;
using quibel::qt_test::DialogWatcher;
using quibel::qt_test::WorkFolder;

namespace {

// Skips (or fails under QUIBEL_STRICT_DATA=1) without the firmware folder.
#define REQUIRE_FIRMWARE(var)                                                                      \
    QString var;                                                                                   \
    QUIBEL_QT_REQUIRE_DIR("QUIBEL_FIRMWARE_DIR", var)

// The texts of every button of a dialog.
QStringList button_texts(QWidget* dialog) {
    QStringList texts;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (!b->text().isEmpty())
            texts << b->text().remove('&');
    return texts;
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WorkFolder> folder_;

  private slots:
    void init() { folder_ = std::make_unique<WorkFolder>(); }
    void cleanup() { folder_.reset(); }

    void qtDialogsSpeakTheInterfaceLanguage() {
        MainWindow w;
        System& sys = w.system();
        struct Case {
            int language;
            QString open, cancel, yes;
        } cases[] = {{0, "Ouvrir", "Annuler", "Oui"},
                     {1, "Open", "Cancel", "Yes"},
                     {0, "Ouvrir", "Annuler", "Oui"}};
        for (const Case& c : cases) {
            sys.settings.language = c.language;
            w.apply_language();
            QStringList file_buttons, box_buttons;
            DialogWatcher watcher([&](QWidget* dialog) {
                QTimer::singleShot(50, dialog, [&, dialog] {
                    if (qobject_cast<QFileDialog*>(dialog) != nullptr)
                        file_buttons = button_texts(dialog);
                    else
                        box_buttons = button_texts(dialog);
                    static_cast<QDialog*>(dialog)->reject();
                });
            });
            QVERIFY(!w.choose_file(FileKind::k7, {}));
            QMessageBox::question(nullptr, "?", "?");
            QVERIFY2(file_buttons.contains(c.open), qPrintable(file_buttons.join('|')));
            QVERIFY2(file_buttons.contains(c.cancel), qPrintable(file_buttons.join('|')));
            QVERIFY2(box_buttons.contains(c.yes), qPrintable(box_buttons.join('|')));
        }
    }

    void aNarrowHelpWindowWrapsItsLines() {
        MainWindow w;
        w.system().settings.language = 1;
        w.apply_language();
        show_help_window(w);
        auto* help = qobject_cast<HelpWindow*>(w.help_window.data());
        QVERIFY(help != nullptr);
        help->resize(300, 400);
        QApplication::processEvents();
        QListWidget* list = help->list();
        QListWidgetItem* longest = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().simplified().count(' ') > 8 &&
                (longest == nullptr || list->item(i)->text().size() > longest->text().size()))
                longest = list->item(i);
        QVERIFY(longest != nullptr && longest->text().size() > 80);
        const QRect r = list->visualItemRect(longest);
        QVERIFY2(r.height() >= 2 * list->fontMetrics().height(), qPrintable(longest->text()));
        QVERIFY(r.width() <= list->viewport()->width());
        QCOMPARE(list->horizontalScrollBar()->isVisible(), false);
        help->close();
    }

    void firmwareWindowListsEveryImageAndAddsDroppedOnes() {
        REQUIRE_FIRMWARE(firmware);
        Settings settings;
        settings.language = 1;
        const std::filesystem::path roms = (folder_->path() + "/roms").toStdString();
        FirmwareWindow window(nullptr, settings, {roms}, roms);
        int added_calls = 0;
        window.on_added([&] { ++added_calls; });
        QTableWidget* table = window.table();
        QCOMPARE(table->rowCount(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(table->item(row, 2)->text(), QString("missing"));
        QCOMPARE(table->item(1, 1)->text(), QString("yes"));
        QCOMPARE(table->item(0, 1)->text(), QString("no"));

        QFile junk(folder_->file("junk.bin"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(100, 'x'));
        junk.close();
        QCOMPARE(window.add_files({firmware + "/basic11.rom", firmware + "/ef9345-charset.rom",
                                   folder_->file("junk.bin")}),
                 2);
        QCOMPARE(added_calls, 1);
        QCOMPARE(table->item(1, 2)->text(), QString("found"));
        QVERIFY(table->item(1, 4)->text().startsWith("58eccce33cc21fc17bc83921018f531b8001eda3"));
        QCOMPARE(table->item(2, 2)->text(), QString("found"));
        QVERIFY(QFile::exists(folder_->file("roms/basic11.rom")));
        QVERIFY(QFile::exists(folder_->file("roms/ef9345-charset.rom")));
        QVERIFY2(window.result_label()->text().contains("junk.bin: refused"),
                 qPrintable(window.result_label()->text()));
    }

    void digitLegendsAreWhatBasicTypesWithShift() {
        REQUIRE_FIRMWARE(firmware);
        const std::filesystem::path dir = firmware.toStdString();
        for (int key = 1; key <= 10; ++key) {
            auto sys = std::make_unique<System>();
            firmware_load(*sys, std::span<const std::filesystem::path>(&dir, 1));
            machine_set_ram_bounds(*sys);
            hard_reset(*sys);
            for (int i = 0; i < 3 * 20000; ++i)
                scheduler_run(*sys, 200);
            key_event(*sys, KEY_MAJ_GAUCHE, false);
            key_event(*sys, key, false);
            int code = -1;
            for (int i = 0; i < 1000000 && code < 0; ++i) {
                if (sys->cpu.pc == ROM_KEY_RETURN && sys->cpu.a != 0)
                    code = sys->cpu.a;
                scheduler_run(*sys, 1);
            }
            const QString typed =
                code == VG_CODE_POUND ? QString::fromUtf8("£") : QString(QChar(code));
            QCOMPARE(key_cap_legend(key).shifted, typed);
        }
        QCOMPARE(key_cap_legend(1).shifted, QString("#"));
        QCOMPARE(key_cap_legend(4).shifted, QString::fromUtf8("£"));
    }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
