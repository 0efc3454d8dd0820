/*
 * Checks the parts that the application's windows share: dialog unit arithmetic and the dialog
 * font, the listing and sorting of files, the drop-down file selector, the main dialog's menu and
 * keys, and the window timers. Tests that touch fonts, widgets or timers call TestApplication
 * first, because Qt needs an application object before these are used. The selector tests turn on
 * one distinction: the entry chosen from the list and the text shown in the field are separate,
 * and a refill or a key press can end the choice.
 */
#include "shell/dialog_units.h"
#include "shell/file_selector.h"
#include "shell/main_dialog.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace wyrmeld {
namespace {

struct MulDivCase {
    int number;
    int numerator;
    int denominator;
    int result;
};

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero)
{
    // For example 449 * 6 = 2694, and 2694 / 4 = 673.5 goes up to 674, while -3 * 6 / 4 = -4.5
    // goes down to -5. A plain integer division would cut both towards zero. 1000000000 * 6 does
    // not fit in 32 bits, though the quotient does.
    const MulDivCase cases[] = {
        {449, 6, 4, 674},                                   // 673.5
        {311, 13, 8, 505},                                  // 505.375
        {5, 12, 8, 8},                                      // 7.5
        {3, 6, 4, 5},                                       // 4.5
        {1, 6, 4, 2},                                       // 1.5
        {-3, 6, 4, -5},                                     // -4.5
        {7, 1, -2, -4},                                     // -3.5
        {0, 9, 4, 0},      {1000000000, 6, 4, 1500000000},  // the product is taken in 64 bits
        {10, 10, 0, -1},                                    // no divisor: the platform's answer
    };
    for (const MulDivCase& test : cases) {
        SCOPED_TRACE(testing::Message() << test.number << " * " << test.numerator << " / " << test.denominator);
        EXPECT_EQ(MulDiv(test.number, test.numerator, test.denominator), test.result);
    }
}

TEST(DialogUnits, PositionAndSizeConvertApart)
{
    // With these base units a horizontal unit is 6/4 pixels and a vertical one 13/8, so x = 10
    // gives 15 and y = 15 gives 24.375, rounded to 24.
    const DialogUnits units(DialogBaseUnits{6, 13});
    struct Case {
        int x, y, width, height;
        QRect pixels;
    };
    // Converting the two edges and subtracting would fail the row at y = 7: 11.375 rounds to 11
    // and 19.5 to 20, which makes a height of 9 instead of 8.
    const Case cases[] = {
        {10, 15, 260, 240, QRect(15, 24, 390, 390)},
        // A control's size does not depend on where it stands: five units are 8 pixels high
        // wherever they start (7 units down is 11.375 pixels, 12 units down 19.5).
        {315, 40, 50, 5, QRect(473, 65, 75, 8)},
        {315, 45, 50, 5, QRect(473, 73, 75, 8)},
        {315, 7, 50, 5, QRect(473, 11, 75, 8)},
        {1, 1, 1, 1, QRect(2, 2, 2, 2)},
        {0, 0, 1, 1, QRect(0, 0, 2, 2)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.x << "," << test.y << " " << test.width << "x" << test.height);
        EXPECT_EQ(units.Rect(test.x, test.y, test.width, test.height), test.pixels);
    }
    EXPECT_EQ(units.Size(449, 311), QSize(674, 505));
}

TEST(DialogUnits, FontIsTheJapaneseGothicAtThePlatformsPixelSize)
{
    test_support::TestApplication();
    const QFont font = DialogFont(9);
    ASSERT_FALSE(font.families().isEmpty());
    EXPECT_EQ(font.families().front(), QStringLiteral("ＭＳ ゴシック"));
    EXPECT_TRUE(font.families().contains(QStringLiteral("IPAGothic")));
    EXPECT_EQ(font.hintingPreference(), QFont::PreferVerticalHinting);
    // Without the dialog face the fallback that tools/setup installs is the one used.
    const QString used = QFontInfo(font).family();
    // Which face Qt finds depends on the machine, so the fallback is checked only where neither
    // name of the dialog face was resolved.
    if (used != QStringLiteral("ＭＳ ゴシック") && used != QStringLiteral("MS Gothic")) {
        EXPECT_EQ(used, QStringLiteral("VL Gothic"));
    }
    // QFont reports -1 here for a font whose size was set in points, so a positive value shows
    // that the size was given in pixels.
    EXPECT_GT(font.pixelSize(), 0);
    const DialogBaseUnits base = MeasureDialogFont(font);
    EXPECT_GT(base.averageCharacterWidth, 0);
    EXPECT_GT(base.characterHeight, 0);
}

TEST(FileListing, MatchesTheExtensionWithoutRegardToCase)
{
    test_support::QtWorkingDirectory directory;
    // The near misses are kvo, which has no dot, skvo, which merely ends in the letters, and
    // y.kvo.bak, whose last extension is another one. A bare .kvo does count as a match.
    for (const char* name : {"b.KVO", "a.kvo", "C.Kvo", "notes.txt", "x.dna", "kvo", "skvo", ".kvo", "y.kvo.bak"}) {
        directory.Write(QString::fromUtf8(name), "x");
    }
    // A folder must stay out of the list even when its name matches, whereas the read-only a.kvo
    // must stay in it.
    ASSERT_TRUE(QDir(directory.Path()).mkdir(QStringLiteral("folder.kvo")));
    QFile::setPermissions(directory.FilePath(QStringLiteral("a.kvo")), QFileDevice::ReadOwner);

    EXPECT_EQ(ListFilesByExtension(directory.Path(), QStringLiteral("KVO")),
              (QStringList{".kvo", "a.kvo", "b.KVO", "C.Kvo"}));
    EXPECT_EQ(ListFilesByExtension(directory.Path(), QStringLiteral("dna")), (QStringList{"x.dna"}));
    EXPECT_EQ(ListFilesByExtension(directory.Path(), QStringLiteral("cfg")), QStringList{});
}

TEST(FileListing, SortsWithoutRegardToCaseAndPutsJapaneseAfterLatin)
{
    // Alpha.kvo and alpha.kvo are equal when case is ignored; they are expected in the order in
    // which they stand here.
    QStringList names{QStringLiteral("なし"), QStringLiteral("zeta.kvo"), QStringLiteral("Alpha.kvo"),
                      QStringLiteral("alpha.kvo"), QStringLiteral("beta.KVO")};
    SortSelectorNames(names);
    EXPECT_EQ(names, (QStringList{"Alpha.kvo", "alpha.kvo", "beta.KVO", "zeta.kvo", "なし"}));
}

TEST(FileSelector, TellsBeforeItsListOpensAndRefillClearsTheSelection)
{
    test_support::TestApplication();
    FileSelector selector;
    int dropDowns = 0;
    // The handler refills the selector from inside the signal, as an owner does, so the list that
    // opens already has the new entries.
    QObject::connect(&selector, &FileSelector::aboutToDropDown, [&] {
        ++dropDowns;
        EXPECT_EQ(selector.count(), 1);  // the old entries are still there when the owner is told
        selector.Refill({QStringLiteral("b"), QStringLiteral("a")});
    });
    selector.Refill({QStringLiteral("old")});
    selector.setCurrentIndex(0);
    EXPECT_EQ(selector.SelectedEntryText(), QStringLiteral("old"));

    // Opening the list raises the signal once. The entry "old" is not among the new names, so the
    // selection ends at -1, and the names handed over as b, a come out sorted.
    selector.showPopup();
    selector.hidePopup();
    EXPECT_EQ(dropDowns, 1);
    EXPECT_EQ(selector.count(), 2);
    EXPECT_EQ(selector.itemText(0), QStringLiteral("a"));
    EXPECT_EQ(selector.currentIndex(), -1);
    EXPECT_EQ(selector.SelectedEntryText(), QString());
}

TEST(FileSelector, RefillKeepsTheChoiceWhileItsNameIsListed)
{
    test_support::TestApplication();
    struct Case {
        const char* name;
        bool editable;
        QStringList after;
        QString selected;
    };
    // The choice is carried over by its exact name and not by its index: with c.kvo and b.kvo as
    // the new names, b.kvo moves from index 1 to index 0 and stays chosen. An empty expected text
    // means that both the selection and the shown text are gone.
    const Case cases[] = {
        {"still listed", false, {"b.kvo", "a.kvo", "なし"}, "b.kvo"},
        {"gone", false, {"a.kvo", "なし"}, ""},
        {"only another case of it", false, {"B.KVO", "a.kvo"}, ""},
        {"still listed, with an edit field", true, {"c.kvo", "b.kvo"}, "b.kvo"},
        {"gone, with an edit field", true, {"c.kvo"}, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FileSelector selector;
        if (test.editable) {
            selector.MakeEditable();
        }
        selector.Refill({QStringLiteral("a.kvo"), QStringLiteral("b.kvo")});
        selector.setCurrentIndex(1);
        ASSERT_EQ(selector.SelectedEntryText(), QStringLiteral("b.kvo"));
        selector.Refill(test.after);
        EXPECT_EQ(selector.SelectedEntryText(), test.selected);
        EXPECT_EQ(selector.currentText(), test.selected);
    }
}

TEST(FileSelector, TypedTextIsNotASelection)
{
    test_support::TestApplication();
    FileSelector selector;
    selector.MakeEditable();
    selector.Refill({QStringLiteral("robot.dna"), QStringLiteral("other.dna")});
    // Refill sorts the names, so index 1 is robot.dna although it was handed over first.
    selector.setCurrentIndex(1);
    EXPECT_EQ(selector.SelectedEntryText(), QStringLiteral("robot.dna"));

    // The user types after the chosen name: the list selection goes, the typed text stays.
    selector.lineEdit()->end(false);
    QTest::keyClicks(selector.lineEdit(), QStringLiteral("x"));
    // From here the two readings differ: currentText gives what the field shows, while
    // SelectedEntryText gives a name only for an entry chosen from the list.
    EXPECT_EQ(selector.SelectedEntryText(), QString());
    EXPECT_EQ(selector.currentText(), QStringLiteral("robot.dnax"));
}

}  // namespace
}  // namespace wyrmeld

namespace wyrmeld {
namespace {

// A main dialog with nothing of its own: the application frame's share of both windows.
class PlainDialog final : public MainDialog {
public:
    PlainDialog() : MainDialog(Program::Compiler, 10, nullptr, nullptr) {}

protected:
    void OnTimer(unsigned) override {}
};

TEST(MainDialog, ASeparatorStandsBeforeTheAboutEntry)
{
    test_support::TestApplication();
    PlainDialog dialog;
    dialog.show();
    const QList<QAction*> entries = dialog.actions();
    const qsizetype about = entries.indexOf(dialog.AboutEntry());
    // indexOf gives -1 for a missing entry, and 0 would leave nothing in front of it; stopping
    // here keeps the index about - 1 valid.
    ASSERT_GT(about, 0);
    EXPECT_TRUE(entries[about - 1]->isSeparator());
    // With this policy Qt builds the context menu from the widget's own actions, so their order
    // above is the order in the menu.
    EXPECT_EQ(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST(MainDialog, SystemCommandsOpenTheAboutBoxOnlyForItsId)
{
    test_support::TestApplication();
    PlainDialog dialog;
    struct Case {
        unsigned command;
        bool opens;
    };
    // Only the lowest four bits are free: higher bits make another command.
    const Case cases[] = {{16, true},       {16 | 0xF, true},     {0xF020, false},
                          {0x10010, false}, {0x80000010u, false}, {0, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        // The catcher stands ready before the command is sent, and a new one per case keeps Caught
        // from telling of an earlier box.
        test_support::ModalCatcher catcher([](QWidget&) {});
        EXPECT_EQ(dialog.OnSysCommand(test.command), test.opens);
        EXPECT_EQ(catcher.Caught(), test.opens);
    }
}

// Enter presses the push button that has the focus, as in any dialog, even when the dialog
// has no default button; elsewhere it goes to the default button, if there is one.
TEST(MainDialog, EnterPressesTheFocusedButton)
{
    test_support::TestApplication();
    for (bool withDefault : {false, true}) {
        SCOPED_TRACE(withDefault);
        PlainDialog dialog;
        auto* list = new QListWidget(&dialog);
        auto* first = new QPushButton(QStringLiteral("first"), &dialog);
        auto* second = new QPushButton(QStringLiteral("second"), &dialog);
        // Push buttons in a QDialog are auto-default unless told otherwise, and such a button
        // becomes the default when it gets the focus. Turned off, it leaves the key handling of
        // the dialog itself to be tested.
        first->setAutoDefault(false);
        second->setAutoDefault(false);
        first->setDefault(withDefault);
        int firstClicks = 0;
        int secondClicks = 0;
        QObject::connect(first, &QPushButton::clicked, [&] { ++firstClicks; });
        QObject::connect(second, &QPushButton::clicked, [&] { ++secondClicks; });
        dialog.show();
        dialog.activateWindow();
        // Keyboard focus takes effect only in the active window, so the focus steps below have to
        // wait for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(firstClicks, withDefault ? 1 : 0);
        EXPECT_EQ(secondClicks, 0);

        second->setFocus();
        // Return and the keypad's Enter are different keys in Qt and both must press the button,
        // hence two clicks. The count of the first button does not move, even in the round where
        // it is the default.
        QTest::keyClick(second, Qt::Key_Return);
        QTest::keyClick(second, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(secondClicks, 2);
        EXPECT_EQ(firstClicks, withDefault ? 1 : 0);
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST(QtWindowTimers, StartReplacesAndStopEnds)
{
    test_support::TestApplication();
    QtWindowTimers timers;
    EXPECT_FALSE(timers.IsRunning(1));
    // A successful start returns the timer's own number.
    EXPECT_EQ(timers.Start(1, 500), 1u);
    EXPECT_EQ(timers.Start(2, 100), 2u);
    EXPECT_EQ(timers.Start(1, 500), 1u);  // replaces the running timer 1
    EXPECT_TRUE(timers.IsRunning(1));
    timers.Stop(1);
    timers.Stop(1);  // stopping a stopped timer does nothing
    EXPECT_FALSE(timers.IsRunning(1));
    EXPECT_TRUE(timers.IsRunning(2));
}

TEST(QtWindowTimers, DelayedStepRunsFromTheEventLoop)
{
    test_support::TestApplication();
    QtWindowTimers timers;
    bool ran = false;
    // Even with a delay of 0 the step must not run inside After; it waits until events are
    // processed, so a caller can finish its own work first.
    timers.After(0, [&] { ran = true; });
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace wyrmeld
