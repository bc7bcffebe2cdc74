// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DialogDriver.h"
#include "Settings.h"
#include "ui/DesignLook.h"
#include "platform/Language.h"
#include "ui/TPanel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QTranslator>
#include <QtTest>

#include <memory>

using IntList = QList<std::int32_t>;

namespace {

// What one run of the dialog handed back.
struct TResult
{
    // Together with Raise and AutoRestart below, this starts at a value the notAccepted test can
    // recognise again, which is how it shows that a cancelled dialog wrote nothing back.
    bool Accepted = false;
    TDuration LevelTime = 15 * 60;
    // Deliberately unlike the list the dialog is designed with, so a result still holding 1, 2, 3
    // was not written by Execute.
    TDynamicIntegerArray Levels{1, 2, 3};
    std::int32_t Raise = -1;
    bool AutoRestart = false;
};

// Opens the dialog and returns its answer. AWhileOpen plays the user and has to close the dialog
// itself, by Ok, Cancel, a key or reject(), because Execute comes back with an answer only once
// the dialog is done.
TResult Run(TfrmSettings &ADialog, std::function<void(TfrmSettings &)> AWhileOpen, TDuration ALevelTime = 15 * 60)
{
    TResult result;
    // The same variable carries the level length in and out: Execute fills the time fields from it
    // and stores the new length in it on acceptance.
    result.LevelTime = ALevelTime;
    // Must come before Execute, which does not return until the dialog has closed; registered
    // after it, the callback would come too late.
    WhenDialogOpens(std::move(AWhileOpen));
    result.Accepted = ADialog.Execute(result.LevelTime, result.Levels, result.Raise, result.AutoRestart);
    return result;
}

// Accepts the dialog as a user would. The button is looked up as a plain QWidget, since a
// simulated mouse click needs nothing more specific.
void ClickOk(TfrmSettings &ADialog)
{
    QTest::mouseClick(ADialog.findChild<QWidget *>(QStringLiteral("btnOk")), Qt::LeftButton);
}

} // namespace

// QtTest runs the private slots as tests. A slot named with _data fills a table for the test of
// the same name, which then runs once per row and picks up its values with QFETCH. Any other state
// a test needs comes from init().
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void windowAsDesigned();
    void tabOrderStartsAtMinutes();
    void widening();

    void opensWithLevelTime_data();
    void opensWithLevelTime();
    void timeFields_data();
    void timeFields();
    void raiseAndList_data();
    void raiseAndList();
    void enterInAnyFieldAccepts_data();
    void enterInAnyFieldAccepts();
    void eachKeyActsOnce_data();
    void eachKeyActsOnce();
    void qtTextsFollowTheLanguage_data();
    void qtTextsFollowTheLanguage();
    void notAccepted_data();
    void notAccepted();
    void percentCancelsAndStaysInText();
    void fieldsKeptBetweenOpenings();
    void standardButton();

private:
    // Parent of the dialog and thereby its owner: deleting this widget deletes the dialog too.
    std::unique_ptr<QWidget> FOwner;
    // Does not own the dialog. Valid from init() to cleanup().
    TfrmSettings *FDialog = nullptr;
};

// QtTest calls this before each test and before each row of a data-driven one, so texts typed in
// one row cannot leak into the next. Tests that need the dialog to remember something therefore
// open it twice within one function.
void TestSettingsDialog::init()
{
    FOwner = std::make_unique<QWidget>();
    FOwner->resize(489, 414);
    FOwner->show();
    FDialog = new TfrmSettings(FOwner.get());
}

void TestSettingsDialog::cleanup()
{
    // Deletes the dialog as a child of the owner, so the pointer is cleared right after and does
    // not dangle.
    FOwner.reset();
    FDialog = nullptr;
}

// One row per widget: its object name, its parent's object name, its place relative to that
// parent, its text and its font height in pixels. The time fields read "00" here because the
// dialog is shown without Execute, which is what fills them.
void TestSettingsDialog::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");

    QTest::newRow("GroupBox2") << "GroupBox2"
                               << "frmSettings" << QRect(0, 0, 262, 110) << QString::fromUtf8("Blindsnivåer") << 19;
    QTest::newRow("edBlindLevels") << "edBlindLevels"
                                   << "GroupBox2" << QRect(8, 28, 248, 24) << "50,100,200,400,600,800,1000,1400,2000"
                                   << 13;
    QTest::newRow("btnBlindStandard") << "btnBlindStandard"
                                      << "GroupBox2" << QRect(195, 83, 61, 21) << "Standard" << 12;
    QTest::newRow("edBlindRaise") << "edBlindRaise"
                                  << "GroupBox2" << QRect(209, 56, 47, 24) << "1000" << 13;
    QTest::newRow("lblBlindRaise") << "lblBlindRaise"
                                   << "GroupBox2" << QRect(35, 60, 171, 16)
                                   << QString::fromUtf8("Efter fasta nivåer höj med: ") << 13;
    // Starts at y = 110, just where GroupBox2 ends. The three bands stack without gaps: 110 + 104
    // + 44 = 258, the window height that windowAsDesigned expects.
    QTest::newRow("GroupBox1") << "GroupBox1"
                               << "frmSettings" << QRect(0, 110, 262, 104)
                               << QString::fromUtf8("Tid mellan blindshöjning") << 19;
    QTest::newRow("edHour") << "edHour"
                            << "GroupBox1" << QRect(12, 36, 36, 33) << "00" << 27;
    QTest::newRow("Label1") << "Label1"
                            << "GroupBox1" << QRect(51, 40, 7, 24) << ":" << 19;
    QTest::newRow("edMin") << "edMin"
                           << "GroupBox1" << QRect(60, 36, 36, 33) << "00" << 27;
    QTest::newRow("Label2") << "Label2"
                            << "GroupBox1" << QRect(99, 40, 7, 24) << ":" << 19;
    QTest::newRow("edSec") << "edSec"
                           << "GroupBox1" << QRect(108, 36, 36, 33) << "00" << 27;
    QTest::newRow("chkAutoRestartClock") << "chkAutoRestartClock"
                                         << "GroupBox1" << QRect(12, 80, 237, 17) << "Automatisk omstart av klockan"
                                         << 13;
    // The empty text matches whether the panel has no text or is not of a kind that layout() reads
    // a text from, since a null and an empty QString compare equal.
    QTest::newRow("Panel2") << "Panel2"
                            << "frmSettings" << QRect(0, 214, 262, 44) << QString() << 19;
    QTest::newRow("btnCancel") << "btnCancel"
                               << "Panel2" << QRect(24, 8, 82, 25) << "Avbryt" << 16;
    QTest::newRow("btnOk") << "btnOk"
                           << "Panel2" << QRect(156, 8, 82, 25) << "Ok" << 16;
}

void TestSettingsDialog::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);

    // Shown first so that the geometry read below is that of a window already laid out.
    FDialog->show();
    auto *widget = FDialog->findChild<QWidget *>(name);
    // Leaves the test when the name is not found; the lines below dereference the pointer.
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    QString shown;
    // The widget is known only as a QWidget, so its kind decides where the visible text is read
    // from. A widget of none of these kinds leaves the text empty.
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        shown = box->title();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        shown = edit->text();
    else if (auto *check = qobject_cast<QCheckBox *>(widget))
        shown = check->text();
    QCOMPARE(shown, text);
    QCOMPARE(widget->font().pixelSize(), pixelSize);
    QVERIFY(widget->font().bold());
    // Edit fields draw their text with the Text role of the palette, labels and boxes with
    // WindowText, so the colour has to be read from the role that is really painted.
    if (qobject_cast<QLineEdit *>(widget))
        QCOMPARE(widget->palette().color(QPalette::Text), QColor(Qt::black));
    else
        QCOMPARE(widget->palette().color(QPalette::WindowText), QColor(Qt::white));
    if (auto *button = qobject_cast<TPanel *>(widget)) {
        // Without this flag Qt would not fill the widget with its Window colour, and the palette
        // comparison below would pass for a button whose green is not painted.
        QVERIFY(button->autoFillBackground());
        QCOMPARE(button->palette().color(QPalette::Window), ButtonGreen);
    }
    FDialog->hide();
}

// Checks the dialog before anything has opened it, which is also why it must still be hidden. The
// minimum height, 243, lets the window shrink 15 pixels below its opening height of 258.
void TestSettingsDialog::windowAsDesigned()
{
    QCOMPARE(FDialog->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(FDialog->size(), QSize(262, 258));
    QCOMPARE(FDialog->minimumSize(), QSize(262, 243));
    QCOMPARE(FDialog->windowType(), Qt::Tool);
    QCOMPARE(FDialog->palette().color(QPalette::Window), ClockGreen);
    QVERIFY(FDialog->isHidden());
    for (const char *name : {"edHour", "edMin", "edSec"}) {
        auto *field = FDialog->findChild<QLineEdit *>(QString::fromLatin1(name));
        // In a Qt input mask, 0 allows a digit without requiring one, and the part after the
        // semicolon is the character shown for a blank. Half-filled and empty time fields are
        // therefore acceptable input, which timeFields relies on.
        QCOMPARE(field->inputMask(), QStringLiteral("00;_"));
        QCOMPARE(field->maxLength(), 2);
    }
}

// Notes which widget has the focus, presses Tab and repeats. The first name is thus the field
// focused on opening, and the order goes from minutes to seconds and then back to hours before
// leaving the time group.
void TestSettingsDialog::tabOrderStartsAtMinutes()
{
    QStringList order;
    Run(*FDialog, [&order](TfrmSettings &ADialog) {
        // Six names are noted. The sixth Tab is pressed as well, but where it leads is not
        // checked.
        for (int i = 0; i < 6; ++i) {
            order << ADialog.focusWidget()->objectName();
            QTest::keyClick(ADialog.focusWidget(), Qt::Key_Tab);
        }
        // Ends the dialog so that Run can return; the answer does not matter here.
        ADialog.reject();
    });
    QCOMPARE(order, (QStringList{"edMin", "edSec", "edHour", "chkAutoRestartClock", "edBlindLevels", "edBlindRaise"}));
}

// Makes the window 100 pixels wider and 42 higher than designed and checks which edges the widgets
// follow.
void TestSettingsDialog::widening()
{
    FDialog->show();
    FDialog->resize(362, 300);
    const auto geometry = [this](const char *AName) {
        return FDialog->findChild<QWidget *>(QString::fromLatin1(AName))->geometry();
    };
    // The bottom panel and the time group keep their heights, 44 and 104, and the blinds group
    // takes all the extra height: 110 + 42 = 152, and 152 + 104 + 44 = 300.
    QCOMPARE(geometry("Panel2"), QRect(0, 256, 362, 44));
    QCOMPARE(geometry("GroupBox1"), QRect(0, 152, 362, 104));
    QCOMPARE(geometry("GroupBox2"), QRect(0, 0, 362, 152));
    // The list field stretches with the window (248 + 100 = 348), while the raise field below it
    // keeps its width and moves right instead (209 + 100 = 309).
    QCOMPARE(geometry("edBlindLevels"), QRect(8, 28, 348, 24));
    QCOMPARE(geometry("edBlindRaise"), QRect(309, 56, 47, 24));
    // Follows both the right and the bottom edge: x goes from 195 to 295 and y from 83 to 125.
    QCOMPARE(geometry("btnBlindStandard"), QRect(295, 125, 61, 21));
    // Both buttons are anchored left and right: each widens by the same amount.
    QCOMPARE(geometry("btnCancel"), QRect(24, 8, 182, 25));
    QCOMPARE(geometry("btnOk"), QRect(156, 8, 182, 25));
    // The time fields neither move nor grow.
    QCOMPARE(geometry("edHour"), QRect(12, 36, 36, 33));
    FDialog->hide();
}

void TestSettingsDialog::opensWithLevelTime_data()
{
    // QtTest wants the streamed values to have exactly the column's type, so TDuration has to be
    // the same type as the int literals in the rows.
    QTest::addColumn<TDuration>("levelTime");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("fifteen minutes") << 900 << QStringList{"00", "15", "00"};
    // 12 * 3600 + 59 * 60 + 59 = 46799 seconds, the most that the time fields can express with
    // hours up to 12.
    QTest::newRow("longest") << 46799 << QStringList{"12", "59", "59"};
    QTest::newRow("one second") << 1 << QStringList{"00", "00", "01"};
}

// A round trip: the length is split into hours, minutes and seconds on opening, and accepting the
// untouched fields must put the same number of seconds together again.
void TestSettingsDialog::opensWithLevelTime()
{
    QFETCH(TDuration, levelTime);
    QFETCH(QStringList, fields);

    QStringList shown;
    const TResult result = Run(
        *FDialog,
        [&shown](TfrmSettings &ADialog) {
            // displayText() keeps the underscores the mask shows for blanks, whereas text() drops
            // them, so a field that was not filled completely would be noticed.
            for (const char *name : {"edHour", "edMin", "edSec"})
                shown << Field(ADialog, name)->displayText();
            ClickOk(ADialog);
        },
        levelTime);
    QCOMPARE(shown, fields);
    QVERIFY(result.Accepted);
    QCOMPARE(result.LevelTime, levelTime);
}

// Covers what the dialog does with times out of range or incomplete: each field is limited on its
// own, nothing carries over into the next larger one, and the total is at least one second.
void TestSettingsDialog::timeFields_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<TDuration>("expected");

    QTest::newRow("unchanged") << "00"
                               << "15"
                               << "00" << 900;
    QTest::newRow("twenty minutes") << "00"
                                    << "20"
                                    << "00" << 1200;
    // Hours are cut to 12, giving 43200 seconds.
    QTest::newRow("hours 99") << "99"
                              << "00"
                              << "00" << 12 * 3600;
    // Cut to 59 minutes, 3540 seconds; 75 minutes do not become an hour and a quarter.
    QTest::newRow("minutes 75") << "00"
                                << "75"
                                << "00" << 59 * 60;
    QTest::newRow("seconds 75") << "00"
                                << "00"
                                << "75" << 59;
    // A digit followed by a blank counts as 0, not as 1 or 10, so just the 30 seconds remain. A
    // blank followed by a digit, as in the next row, does count: "_5" is 5 minutes, 300 seconds.
    QTest::newRow("second position empty") << "00"
                                           << "1_"
                                           << "30" << 30;
    QTest::newRow("first position empty") << "00"
                                          << "_5"
                                          << "00" << 300;
    // A length of zero is raised to one second, and so are three empty fields.
    QTest::newRow("all zero") << "00"
                              << "00"
                              << "00" << 1;
    QTest::newRow("all empty") << "__"
                               << "__"
                               << "__" << 1;
}

void TestSettingsDialog::timeFields()
{
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(QString, seconds);
    QFETCH(TDuration, expected);

    // Copied out and compared after the dialog has closed. A QCOMPARE failing inside the callback
    // would return from it before ClickOk, leaving the dialog open.
    QString shownMinutes;
    const TResult result = Run(*FDialog, [&](TfrmSettings &ADialog) {
        TypeInto(ADialog, "edHour", hours);
        TypeInto(ADialog, "edMin", minutes);
        TypeInto(ADialog, "edSec", seconds);
        shownMinutes = Field(ADialog, "edMin")->displayText();
        ClickOk(ADialog);
    });
    // The blank must stay in the position where it was typed: "_5" may not turn into "5_", which
    // would mean another time.
    QCOMPARE(shownMinutes, minutes);
    QVERIFY(result.Accepted);
    QCOMPARE(result.LevelTime, expected);
}

// Pairs of typed list and raise with the numbers they must become. A raise that cannot be read
// falls back to 1000, while a list entry that cannot be read becomes a level of 0.
void TestSettingsDialog::raiseAndList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("raise");
    QTest::addColumn<IntList>("levels");
    QTest::addColumn<int>("expectedRaise");

    QTest::newRow("design values") << "50,100,200,400,600,800,1000,1400,2000"
                                   << "1000" << IntList{50, 100, 200, 400, 600, 800, 1000, 1400, 2000} << 1000;
    QTest::newRow("raise not a number") << "10,20"
                                        << "abc" << IntList{10, 20} << 1000;
    QTest::newRow("raise empty") << "10,20"
                                 << "" << IntList{10, 20} << 1000;
    // Negative numbers are accepted as they are, not limited to zero.
    QTest::newRow("raise negative") << "10,20"
                                    << "-500" << IntList{10, 20} << -500;
    // A leading dollar sign marks a hexadecimal number: $10 is 16.
    QTest::newRow("raise hex") << "10,20"
                               << "$10" << IntList{10, 20} << 16;
    // An empty text still yields one entry, read as 0, so the list of levels is not empty.
    QTest::newRow("empty list") << ""
                                << "5" << IntList{0} << 5;
    // The text after the last comma counts as an entry of its own, empty and therefore 0.
    QTest::newRow("trailing comma") << "100,200,"
                                    << "5" << IntList{100, 200, 0} << 5;
}

void TestSettingsDialog::raiseAndList()
{
    QFETCH(QString, list);
    QFETCH(QString, raise);
    QFETCH(IntList, levels);
    QFETCH(int, expectedRaise);

    const TResult result = Run(*FDialog, [&](TfrmSettings &ADialog) {
        TypeInto(ADialog, "edBlindLevels", list);
        TypeInto(ADialog, "edBlindRaise", raise);
        ClickOk(ADialog);
    });
    QVERIFY(result.Accepted);
    // Copied into the list type of the data column, as QCOMPARE needs both sides to be of one
    // type.
    QCOMPARE(IntList(result.Levels.begin(), result.Levels.end()), levels);
    QCOMPARE(result.Raise, expectedRaise);
    QCOMPARE(result.AutoRestart, false);
}

void TestSettingsDialog::enterInAnyFieldAccepts_data()
{
    QTest::addColumn<QString>("field");
    for (const char *name : {"edHour", "edMin", "edSec", "edBlindLevels", "edBlindRaise", "chkAutoRestartClock"})
        QTest::newRow(name) << name;
}

// The time, the list and the raise are left as the dialog opened, so the expected values are the
// 900 seconds Run passes in and the raise of 1000 from the design.
void TestSettingsDialog::enterInAnyFieldAccepts()
{
    QFETCH(QString, field);

    const TResult result = Run(*FDialog, [&field](TfrmSettings &ADialog) {
        auto *checkBox = ADialog.findChild<QCheckBox *>(QStringLiteral("chkAutoRestartClock"));
        // Ticked beforehand so that the result differs from the false in TResult. In the row for
        // the check box itself it also shows that Enter accepts without toggling the box.
        checkBox->setChecked(true);
        QWidget *target = ADialog.findChild<QWidget *>(field);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
    });
    QVERIFY(result.Accepted);
    QCOMPARE(result.LevelTime, 900);
    QVERIFY(result.AutoRestart);
    QCOMPARE(result.Raise, 1000);
}

// For every field that can take the focus, Enter must accept and a percent sign must cancel. The
// carriage return in the key column is just a marker for the Return key.
void TestSettingsDialog::eachKeyActsOnce_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");
    for (const char *name : {"edHour", "edMin", "edSec", "edBlindLevels", "edBlindRaise", "chkAutoRestartClock"}) {
        QTest::newRow(qPrintable(QStringLiteral("Enter in %1").arg(QLatin1String(name)))) << name << "\r" << true;
        QTest::newRow(qPrintable(QStringLiteral("%% in %1").arg(QLatin1String(name)))) << name << "%" << false;
    }
}

// A key that reaches a field's parents as well is still handled once: the
// dialog closes once, with one answer.
void TestSettingsDialog::eachKeyActsOnce()
{
    QFETCH(QString, field);
    QFETCH(QString, key);
    QFETCH(bool, accepted);

    // Both spies have to exist before the dialog runs, since they count signals from their
    // creation on. The second one listens for the answer that the row expects.
    QSignalSpy finished(FDialog, &QDialog::finished);
    QSignalSpy answered(FDialog, accepted ? &QDialog::accepted : &QDialog::rejected);
    const TResult result = Run(*FDialog, [&](TfrmSettings &ADialog) {
        QWidget *target = ADialog.findChild<QWidget *>(field);
        target->setFocus();
        if (key == QLatin1String("\r"))
            QTest::keyClick(target, Qt::Key_Return);
        else
            QTest::keyClicks(target, key);
    });
    QCOMPARE(result.Accepted, accepted);
    // QDialog emits finished together with accepted or rejected, so a key handled twice would show
    // up as a count of 2.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(answered.count(), 1);
}

void TestSettingsDialog::qtTextsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("undo");
    QTest::addColumn<QString>("paste");

    // Swedish has one whole catalogue (qt_sv); most languages have their
    // texts in qtbase_XX, named by a qt_XX that also names catalogues the
    // program does not ship. Austrian German and Taiwanese Chinese are found
    // under a shorter name than the locale's; Icelandic has none.
    QTest::newRow("Swedish") << "sv_SE" << QStringLiteral("&Ångra") << QStringLiteral("Klistra &in");
    QTest::newRow("German") << "de_DE" << QStringLiteral("&Rückgängig") << QStringLiteral("Einf&ügen");
    QTest::newRow("Austrian German") << "de_AT" << QStringLiteral("&Rückgängig") << QStringLiteral("Einf&ügen");
    QTest::newRow("French") << "fr_FR" << QStringLiteral("&Annuler") << QStringLiteral("Co&ller");
    QTest::newRow("Danish") << "da_DK" << QStringLiteral("&Fortryd") << QStringLiteral("&Sæt ind");
    QTest::newRow("Finnish") << "fi_FI" << QStringLiteral("&Kumoa") << QStringLiteral("&Liitä");
    QTest::newRow("Japanese") << "ja_JP" << QStringLiteral("元に戻す(&U)") << QStringLiteral("貼り付け(&P)");
    QTest::newRow("Brazilian Portuguese") << "pt_BR" << QStringLiteral("&Desfazer") << QStringLiteral("C&olar");
    QTest::newRow("Chinese, Taiwan") << "zh_TW" << QStringLiteral("復原(&U)") << QStringLiteral("貼上(&P)");
    QTest::newRow("English") << "en_US" << QStringLiteral("&Undo") << QStringLiteral("&Paste");
    QTest::newRow("Icelandic, which Qt lacks") << "is_IS" << QStringLiteral("&Undo") << QStringLiteral("&Paste");
}

// Qt's own texts, as in an edit field's context menu, come in the user's
// language; the program's own stay Swedish.
void TestSettingsDialog::qtTextsFollowTheLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, undo);
    QFETCH(QString, paste);

    QTranslator translator;
    const bool loaded = LoadQtTranslations(translator, QLocale(locale));
    // A missing catalogue is tolerated just in the rows that expect "&Undo", the untranslated
    // source text. In the others it fails here with a hint instead of as a puzzling text
    // difference.
    QVERIFY2(loaded || undo == QLatin1String("&Undo"),
             "Qt's translations are not installed (scripts/test.sh installs qt6-translations-l10n)");
    if (loaded)
        QCoreApplication::installTranslator(&translator);
    auto *edit = FDialog->findChild<QLineEdit *>(QStringLiteral("edBlindLevels"));
    // Built after the translator is installed, because the texts are looked up as the menu is
    // created. The caller owns the menu, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList texts;
    // An action's text may carry its shortcut after a tab, as in "&Undo" followed by Ctrl+Z; the
    // part before the tab is kept.
    for (const QAction *action : menu->actions())
        texts << action->text().section(QLatin1Char('\t'), 0, 0);
    // Removed before the checks, since a failing one leaves the function at once. If nothing was
    // installed the call merely returns false.
    QCoreApplication::removeTranslator(&translator);
    QVERIFY2(texts.contains(undo) && texts.contains(paste), qPrintable(texts.join(QStringLiteral(", "))));
    QCOMPARE(FDialog->windowTitle(), QStringLiteral("Settings"));
}

void TestSettingsDialog::notAccepted_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Avbryt") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("closed by its caption bar") << "close";
    QTest::newRow("percent typed") << "percent";
}

// Changes a time field, the raise and the check box first and then leaves the dialog in one of
// four ways. None of the changes may reach the caller's variables.
void TestSettingsDialog::notAccepted()
{
    QFETCH(QString, how);

    const TResult result = Run(*FDialog, [&how](TfrmSettings &ADialog) {
        TypeInto(ADialog, "edMin", QStringLiteral("20"));
        TypeInto(ADialog, "edBlindRaise", QStringLiteral("5"));
        ADialog.findChild<QCheckBox *>(QStringLiteral("chkAutoRestartClock"))->setChecked(true);
        // The word in the row chooses the way out; "percent" is the one that falls through to the
        // last branch. There the sign is typed into a time field, whose mask takes digits only,
        // and must cancel all the same.
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(ADialog.findChild<QWidget *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(Field(ADialog, "edMin"), Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            ADialog.close();
        else
            QTest::keyClicks(Field(ADialog, "edSec"), QStringLiteral("%"));
    });
    QVERIFY(!result.Accepted);
    // These are the values TResult started with, so Execute has written to none of its arguments.
    QCOMPARE(result.LevelTime, 900);
    QCOMPARE(IntList(result.Levels.begin(), result.Levels.end()), (IntList{1, 2, 3}));
    QCOMPARE(result.Raise, -1);
    QCOMPARE(result.AutoRestart, false);
}

// A percent sign in the list field does two things: it cancels the dialog, and it is also inserted
// as a character. The second opening of the same dialog finds it there and reads the list with it.
void TestSettingsDialog::percentCancelsAndStaysInText()
{
    const TResult first = Run(*FDialog, [](TfrmSettings &ADialog) {
        TypeInto(ADialog, "edBlindLevels", QStringLiteral("10,20"));
        QTest::keyClicks(Field(ADialog, "edBlindLevels"), QStringLiteral("%"));
    });
    QVERIFY(!first.Accepted);

    QString shown;
    const TResult second = Run(*FDialog, [&shown](TfrmSettings &ADialog) {
        shown = Field(ADialog, "edBlindLevels")->text();
        ClickOk(ADialog);
    });
    QCOMPARE(shown, QStringLiteral("10,20%"));
    // "20%" is no number: that level becomes 0.
    QCOMPARE(IntList(second.Levels.begin(), second.Levels.end()), (IntList{10, 0}));
}

// Cancelling discards the answer but not what was typed: list, raise and check box come back at
// the next opening. That opening gets 600 seconds, so the minutes show 10 and not the 33 typed
// before.
void TestSettingsDialog::fieldsKeptBetweenOpenings()
{
    Run(*FDialog, [](TfrmSettings &ADialog) {
        TypeInto(ADialog, "edBlindLevels", QStringLiteral("5,10"));
        TypeInto(ADialog, "edBlindRaise", QStringLiteral("7"));
        TypeInto(ADialog, "edMin", QStringLiteral("33"));
        ADialog.findChild<QCheckBox *>(QStringLiteral("chkAutoRestartClock"))->setChecked(true);
        ADialog.reject();
    });
    QStringList shown;
    bool checked = false;
    Run(
        *FDialog,
        [&](TfrmSettings &ADialog) {
            for (const char *name : {"edBlindLevels", "edBlindRaise", "edMin"})
                shown << Field(ADialog, name)->displayText();
            checked = ADialog.findChild<QCheckBox *>(QStringLiteral("chkAutoRestartClock"))->isChecked();
            ADialog.reject();
        },
        600);
    // The time fields are refilled from the level length; the rest are kept.
    QCOMPARE(shown, (QStringList{"5,10", "7", "10"}));
    QVERIFY(checked);
}

// The button puts back the designed list and raise without closing the dialog or touching the
// time. The first run checks what stays, the second that the restored values are the ones handed
// back on Ok.
void TestSettingsDialog::standardButton()
{
    const TResult cancelled = Run(*FDialog, [](TfrmSettings &ADialog) {
        TypeInto(ADialog, "edBlindLevels", QStringLiteral("1,2"));
        TypeInto(ADialog, "edBlindRaise", QStringLiteral("3"));
        TypeInto(ADialog, "edMin", QStringLiteral("05"));
        QTest::mouseClick(ADialog.findChild<QWidget *>(QStringLiteral("btnBlindStandard")), Qt::LeftButton);
        QVERIFY(ADialog.isVisible());
        // The typed minutes survive, so the button resets the blinds and nothing in the time
        // group's minutes field.
        QCOMPARE(Field(ADialog, "edMin")->text(), QStringLiteral("05"));
        ADialog.reject();
    });
    QVERIFY(!cancelled.Accepted);

    const TResult accepted = Run(*FDialog, [](TfrmSettings &ADialog) {
        TypeInto(ADialog, "edBlindLevels", QStringLiteral("1,2"));
        TypeInto(ADialog, "edBlindRaise", QStringLiteral("3"));
        QTest::mouseClick(ADialog.findChild<QWidget *>(QStringLiteral("btnBlindStandard")), Qt::LeftButton);
        ClickOk(ADialog);
    });
    QVERIFY(accepted.Accepted);
    // The typed 1, 2 and the raise of 3 are gone; these are the same values that the layout test
    // finds in a new dialog.
    QCOMPARE(IntList(accepted.Levels.begin(), accepted.Levels.end()),
             (IntList{50, 100, 200, 400, 600, 800, 1000, 1400, 2000}));
    QCOMPARE(accepted.Raise, 1000);
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_SettingsDialog.moc"
