/*
 * Drives the compiler's dialog through its handlers, its controls and simulated keys, and checks
 * the message list and the program file that come out. A compile takes two steps: OnCompile writes
 * the start line and starts a timer, and the timer's event does the compile and replaces the
 * lines. FakeTimers stands in for real timers, so a test decides when that event comes and can
 * look at the state in between. The name compiled is the entry chosen in the selector; text that
 * was merely typed counts as an empty name.
 */
#include "compiler/compiler.h"
#include "compiler_ui/compiler_dialog.h"
#include "shell/file_selector.h"
#include "tests/support/files.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace wyrmeld {
namespace {

using test_support::FakeTimers;

// Gives each test its own working directory with one source that compiles and one that does not,
// and a fresh dialog over it. The dialog is made but not shown; tests that need a visible or
// active window show it themselves.
class CompilerDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        test_support::TestApplication();
        directory.Copy(QStringLiteral(WYRMELD_DATA_DIR "/Tavrin10.GOD"), QStringLiteral("Tavrin10.GOD"));
        directory.Write(QStringLiteral("good.dna"), "FIRE 90\nTURN 45\n");
        directory.Write(QStringLiteral("bad.dna"), "FIRE 90\nFOO 1\n");
        // The dialog takes ownership of the timers, so the raw pointer kept here is good only
        // while the dialog lives.
        auto ownTimers = std::make_unique<FakeTimers>();
        timers = ownTimers.get();
        dialog = std::make_unique<CompilerDialog>(std::move(ownTimers));
        // The controls are found by their object names, which are numbers written as text. If one
        // is missing, the assertions below fail in SetUp and the test body does not run.
        selector = dialog->findChild<FileSelector*>(QStringLiteral("1002"));
        messages = dialog->findChild<QListWidget*>(QStringLiteral("1001"));
        ASSERT_NE(selector, nullptr);
        ASSERT_NE(messages, nullptr);
    }

    // Picks a file as a user would, but without opening the popup: the drop-down handler fills the
    // list, which is empty at first. A failed assertion leaves just this helper, and the calling
    // test goes on.
    void Choose(const QString& name)
    {
        dialog->OnSourceDropDown();
        const int index = selector->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        selector->setCurrentIndex(index);
    }

    // A press of Compile and the timer event that follows it.
    void CompileNow()
    {
        dialog->OnCompile();
        timers->Fire(CompilerDialog::kCompileTimer);
    }

    QStringList Lines() const { return test_support::ListLines(*messages); }

    // Declared before the dialog and so destroyed after it: the directory is still there while the
    // dialog goes.
    test_support::QtWorkingDirectory directory;
    FakeTimers* timers = nullptr;
    std::unique_ptr<CompilerDialog> dialog;
    FileSelector* selector = nullptr;
    QListWidget* messages = nullptr;
};

TEST_F(CompilerDialogTest, SourceListIsSevenRowsWithAScrollBar)
{
    // Together with good.dna and bad.dna this makes twelve entries, more than the seven rows that
    // fit, so a scroll bar is needed.
    for (int file = 0; file < 10; ++file) {
        directory.Write(QStringLiteral("robot%1.dna").arg(file), "");
    }
    dialog->show();
    const test_support::OpenList list = test_support::OpenSelectorList(*selector);
    ASSERT_GT(list.rowHeight, 0);
    EXPECT_GE(list.popup.top(), list.selector.bottom());
    // Measured from the top of the closed selector to the bottom of its list, with 4 pixels of
    // slack over 73 vertical units.
    EXPECT_LE(list.popup.bottom() - list.selector.top(), dialog->Units().Y(73) + 4);
    EXPECT_EQ(list.wholeRows, 7);
    EXPECT_TRUE(list.scrollBar);
}

TEST_F(CompilerDialogTest, LayoutInDialogUnits)
{
    const DialogUnits& units = dialog->Units();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Wyrmeld Compiler"));
    EXPECT_EQ(dialog->size(), units.Size(258, 111));
    // Equal limits mean that the user cannot resize the window.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->font().families().front(), QStringLiteral("ＭＳ ゴシック"));

    // Only the corner and the width are compared with the rectangle; the selector's height is left
    // open.
    EXPECT_EQ(selector->geometry().topLeft(), units.Rect(5, 5, 190, 10).topLeft());
    EXPECT_EQ(selector->width(), units.Rect(5, 5, 190, 10).width());
    EXPECT_TRUE(selector->isEditable());
    // The list is filled when it drops down, not when the window is made.
    EXPECT_EQ(selector->count(), 0);

    test_support::ExpectWholeRows(*messages, units.Rect(5, 20, 190, 85));
    EXPECT_EQ(messages->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Diagnostics have to stay in the order in which they were added.
    EXPECT_FALSE(messages->isSortingEnabled());

    auto* compile = dialog->findChild<QPushButton*>(QStringLiteral("1003"));
    auto* exit = dialog->findChild<QPushButton*>(QStringLiteral("1"));
    ASSERT_NE(compile, nullptr);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(compile->text(), QStringLiteral("コンパイル"));
    EXPECT_EQ(compile->geometry(), units.Rect(205, 65, 45, 15));
    EXPECT_TRUE(compile->isDefault());
    EXPECT_EQ(exit->text(), QStringLiteral("終了"));
    EXPECT_EQ(exit->geometry(), units.Rect(205, 90, 45, 14));
    EXPECT_FALSE(exit->isDefault());

    int icons = 0;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        // Labels without a picture are passed over, so the count covers just the icons.
        if (!label->pixmap().isNull()) {
            ++icons;
            EXPECT_EQ(label->pixmap().size(), QSize(32, 32));
        }
    }
    EXPECT_EQ(icons, 3);
}

TEST_F(CompilerDialogTest, EnterPressesCompile)
{
    dialog->show();
    // The key goes to the dialog itself, with no button clicked, and has to reach the default one.
    // The compile has not run yet, so the start line stands alone.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("コンパイル開始!!")});
    EXPECT_TRUE(timers->IsRunning(CompilerDialog::kCompileTimer));
}

TEST_F(CompilerDialogTest, ExitEscapeAndCloseEndTheDialog)
{
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // One dialog serves all three cases: ending it hides the window and leaves the object usable,
    // so the loop can show it again.
    const Case cases[] = {
        {"exit button", [this] { dialog->findChild<QPushButton*>(QStringLiteral("1"))->click(); }},
        {"escape", [this] { QTest::keyClick(dialog.get(), Qt::Key_Escape); }},
        {"close command", [this] { dialog->close(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        dialog->show();
        ASSERT_TRUE(dialog->isVisible());
        // Fails the case if the dialog asks for confirmation before it closes.
        test_support::ModalCatcher noQuestion([](QWidget&) {});
        test.end();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(noQuestion.Caught());
    }
}

TEST_F(CompilerDialogTest, SourceSelectorListsDnaFilesFromTheStartDirectory)
{
    directory.Write(QStringLiteral("Alpha.DNA"), "");
    directory.Write(QStringLiteral("robot.kvo"), "");
    ASSERT_TRUE(QDir(directory.Path()).mkdir(QStringLiteral("folder.dna")));
    // The working directory has moved since the window was made; the listing still comes from
    // the start directory.
    QDir::setCurrent(QDir::tempPath());
    selector->showPopup();
    selector->hidePopup();
    // The handler does more than list the right folder: it moves the process back to the start
    // directory, where relative names such as good.dna are found again.
    EXPECT_EQ(QDir::currentPath(), dialog->StartDirectory());
    QStringList entries;
    for (int index = 0; index < selector->count(); ++index) {
        entries.append(selector->itemText(index));
    }
    // Alpha.DNA shows that case does not matter in the extension; robot.kvo and the folder named
    // folder.dna are left out.
    EXPECT_EQ(entries, (QStringList{"Alpha.DNA", "bad.dna", "good.dna"}));
    EXPECT_EQ(selector->currentIndex(), -1);
}

TEST_F(CompilerDialogTest, CompilePressShowsTheStartLineAndArmsTheTimer)
{
    messages->addItem(QStringLiteral("old line"));
    dialog->OnCompile();
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("コンパイル開始!!")});
    // The recorded call holds the timer's number and its interval.
    EXPECT_EQ(timers->starts, (std::vector<FakeTimers::StartCall>{{1, 500}}));
    // A second press before the event restarts the same timer: one start line, one compile.
    dialog->OnCompile();
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("コンパイル開始!!")});
    EXPECT_EQ(timers->running.size(), 1u);
    timers->Fire(CompilerDialog::kCompileTimer);
    // The event stops the timer, so one press leads to one compile and not to a repeating one.
    EXPECT_FALSE(timers->IsRunning(CompilerDialog::kCompileTimer));
    EXPECT_EQ(Lines().count(QStringLiteral("コンパイル終了!!")), 1);
}

TEST_F(CompilerDialogTest, CompileWithoutDiagnosticsWritesTheProgram)
{
    Choose(QStringLiteral("good.dna"));
    CompileNow();
    EXPECT_EQ(Lines(), (QStringList{"good.dna", "コンパイル終了!!", " "}));
    // The reference comes from compiling the same source directly. It must not be empty, because
    // ReadBytes also returns nothing for a missing file and the comparison would then pass without
    // any output.
    const CompileResult expected = CompileSource("good.dna", "Tavrin10.GOD");
    ASSERT_FALSE(expected.program.empty());
    EXPECT_EQ(test_support::ReadBytes("good.kvo"), expected.program);
    EXPECT_FALSE(timers->IsRunning(CompilerDialog::kCompileTimer));
}

TEST_F(CompilerDialogTest, DiagnosticsOfTheSecondPassComeBeforeTheClosingLines)
{
    Choose(QStringLiteral("bad.dna"));
    CompileNow();
    // The fault is FOO in the second line of bad.dna. An empty line ends the diagnostic, and the
    // file name and the closing lines follow as they do after a good compile.
    EXPECT_EQ(Lines(), (QStringList{"LINE:   2", "MESSAGE:未定義のコマンドです", "NOTE:   FOO", "", "bad.dna",
                                    "コンパイル終了!!", " "}));
}

TEST_F(CompilerDialogTest, NoSelectionCompilesTheEmptyName)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // The cases run in this order on the same dialog, so each starts from the state the one before
    // it left. All three must end with no entry selected.
    const Case cases[] = {
        {"never chosen", [] {}},
        {"typed, not chosen",
         [this] {
             dialog->OnSourceDropDown();
             QTest::keyClicks(selector->lineEdit(), QStringLiteral("good.dna"));
         }},
        {"chosen, then the list dropped down again without it",
         [this] {
             // The file is away just while the list is refilled, which drops the choice. It is
             // back before the compile, so a missing good.kvo shows that the lost choice was not
             // used, and not that the source could not be found.
             Choose(QStringLiteral("good.dna"));
             ASSERT_TRUE(QFile::rename(directory.FilePath(QStringLiteral("good.dna")),
                                       directory.FilePath(QStringLiteral("moved.dna"))));
             dialog->OnSourceDropDown();
             ASSERT_TRUE(QFile::rename(directory.FilePath(QStringLiteral("moved.dna")),
                                       directory.FilePath(QStringLiteral("good.dna"))));
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.prepare();
        CompileNow();
        // The name is empty in both places where it appears: after NOTE, and as the file name
        // line, which is the second of the two empty lines. The first one ends the diagnostic.
        EXPECT_EQ(Lines(), (QStringList{"LINE:   0", "MESSAGE:ソースファイルを開けません", "NOTE:   ", "", "",
                                        "コンパイル終了!!", " "}));
        EXPECT_FALSE(QFile::exists(directory.FilePath(QStringLiteral("good.kvo"))));
    }
}

// Typing a name that is in the list and then ending the edit, in any of the ways a user
// does, selects nothing: the compile sees the empty name.
TEST_F(CompilerDialogTest, ATypedNameSelectsNothingHoweverTheEditEnds)
{
    auto* compile = dialog->findChild<QPushButton*>(QStringLiteral("1003"));
    ASSERT_NE(compile, nullptr);
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // Each way both ends the edit and presses Compile once. An editable QComboBox may take a
    // matching entry as its current one when editing ends, and good.dna is in the list, so the
    // selector has to prevent that.
    const Case cases[] = {
        {"Enter", [this] { QTest::keyClick(selector->lineEdit(), Qt::Key_Return); }},
        {"a click on Compile", [compile] { QTest::mouseClick(compile, Qt::LeftButton); }},
        {"Tab, then Compile",
         [this] {
             QTest::keyClick(selector->lineEdit(), Qt::Key_Tab);
             EXPECT_FALSE(selector->lineEdit()->hasFocus());
             dialog->OnCompile();
         }},
    };
    dialog->show();
    dialog->activateWindow();
    // Without an active window the line edit would not get the focus, and Tab would have nothing
    // to move.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        dialog->OnSourceDropDown();
        selector->lineEdit()->setFocus();
        QTest::keyClicks(selector->lineEdit(), QStringLiteral("good.dna"));
        messages->clear();
        test.end();
        // Checked before the timer fires: the start line shows that this way of ending the edit
        // did reach Compile.
        EXPECT_EQ(Lines(), QStringList{QStringLiteral("コンパイル開始!!")});
        EXPECT_EQ(selector->SelectedEntryText(), QString());
        EXPECT_EQ(selector->currentText(), QStringLiteral("good.dna"));
        timers->Fire(CompilerDialog::kCompileTimer);
        EXPECT_EQ(Lines(), (QStringList{"LINE:   0", "MESSAGE:ソースファイルを開けません", "NOTE:   ", "", "",
                                        "コンパイル終了!!", " "}));
        EXPECT_FALSE(QFile::exists(directory.FilePath(QStringLiteral("good.kvo"))));
    }
}

// Opening the list refills it; closing it without a choice keeps the file chosen before.
TEST_F(CompilerDialogTest, AListClosedWithoutAChoiceKeepsTheChosenFile)
{
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    Choose(QStringLiteral("good.dna"));
    selector->showPopup();
    ASSERT_TRUE(selector->view()->isVisible());
    // Escape goes to the open list and closes it with nothing picked. The refill on opening has
    // already kept good.dna, since that name is still listed.
    QTest::keyClick(selector->view(), Qt::Key_Escape);
    EXPECT_FALSE(selector->view()->isVisible());
    EXPECT_EQ(selector->SelectedEntryText(), QStringLiteral("good.dna"));
    CompileNow();
    EXPECT_EQ(Lines(), (QStringList{"good.dna", "コンパイル終了!!", " "}));
    EXPECT_TRUE(QFile::exists(directory.FilePath(QStringLiteral("good.kvo"))));
}

TEST_F(CompilerDialogTest, SuccessiveCompilesShowOnlyTheLastRun)
{
    Choose(QStringLiteral("bad.dna"));
    CompileNow();
    Choose(QStringLiteral("good.dna"));
    CompileNow();
    // Nothing remains of the diagnostics from bad.dna, because a new run clears the list first.
    EXPECT_EQ(Lines(), (QStringList{"good.dna", "コンパイル終了!!", " "}));
    // Again without touching the selector: the same file once more.
    CompileNow();
    EXPECT_EQ(Lines(), (QStringList{"good.dna", "コンパイル終了!!", " "}));
}

TEST_F(CompilerDialogTest, TimerShortageShowsTheMessageBoxAndCompilesNothing)
{
    // Makes the start of this timer fail, as when the system has none left.
    timers->failing[CompilerDialog::kCompileTimer] = true;
    Choose(QStringLiteral("good.dna"));
    test_support::MessageBoxShown box;
    // The catcher must be in place before the press, since the message box comes up inside
    // OnCompile.
    const test_support::ModalCatcher catcher = test_support::CatchMessageBox(box);
    dialog->OnCompile();
    ASSERT_TRUE(catcher.Caught());
    EXPECT_EQ(box.text, QStringLiteral("Not enough timers available for this window."));
    EXPECT_EQ(box.caption, QStringLiteral("MDI:Bounce"));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    // The start line is written before the timer is asked for, so it stays even though no compile
    // will follow.
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("コンパイル開始!!")});
    // Firing a timer that never started must change nothing: no closing lines and no program file.
    timers->Fire(CompilerDialog::kCompileTimer);
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("コンパイル開始!!")});
    EXPECT_FALSE(QFile::exists(directory.FilePath(QStringLiteral("good.kvo"))));
}

TEST_F(CompilerDialogTest, AboutBoxFromTheMenuEntry)
{
    dialog->show();
    QAction* entry = dialog->AboutEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("バージョン情報(Bexcal) (&A)..."));
    EXPECT_TRUE(dialog->actions().contains(entry));
    EXPECT_EQ(dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
    QString caption;
    // The caption is read while the box is open and compared after trigger has returned.
    test_support::ModalCatcher catcher([&](QWidget& modal) { caption = modal.windowTitle(); });
    entry->trigger();
    EXPECT_TRUE(catcher.Caught());
    EXPECT_EQ(caption, QStringLiteral("バージョン情報(Bexcal)"));
}

TEST_F(CompilerDialogTest, OnlyTheAboutCommandOpensTheBox)
{
    struct Case {
        unsigned command;
        bool opens;
    };
    // 16 | 0x7 is 23 and counts as 16, because the low four bits are ignored; 32 differs above
    // them and is another command. The result also tells whether the dialog handled the command.
    const Case cases[] = {{16, true}, {16 | 0x7, true}, {0xF020, false}, {0xF060, false}, {32, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        test_support::ModalCatcher catcher([](QWidget&) {});
        EXPECT_EQ(dialog->OnSysCommand(test.command), test.opens);
        EXPECT_EQ(catcher.Caught(), test.opens);
    }
}

}  // namespace
}  // namespace wyrmeld
