// The desktop program as a new user meets it, on Qt's offscreen platform:
// Qt's own texts in the interface's language, the key cap legends against
// what BASIC types.
#include "host/graphic_keyboard.h"
#include "host/main_window.h"
#include "host/qt_translations.h"
#include "input/natural_keys.h"
#include "machine/system.h"
#include "qt_test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace quibel;
using quibel::qt_test::DialogWatcher;
using quibel::qt_test::WorkFolder;

namespace {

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

    void digitLegendsAreWhatBasicTypesWithShift() {
        const QString firmware = qt_test::env_dir("QUIBEL_FIRMWARE_DIR");
        if (firmware.isEmpty()) {
            if (qt_test::strict_data())
                QFAIL("QUIBEL_FIRMWARE_DIR is not set (QUIBEL_STRICT_DATA=1)");
            QSKIP("QUIBEL_FIRMWARE_DIR is not set");
        }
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
