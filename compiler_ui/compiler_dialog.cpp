/*
 * Lays out the compiler window and carries one compile from button to message list. A click on
 * Compile only starts a timer and shows a start line; the timer's event reads the selector, runs
 * the compiler and moves its diagnostics into the list. The timer id kept between the two steps
 * lets the event stop the timer that brought it.
 */
#include "compiler_ui/compiler_dialog.h"

#include "compiler/compiler.h"
#include "resources/icons.h"
#include "shell/file_selector.h"
#include "shell/whole_rows.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <string>

namespace wyrmeld {
CompilerDialog::CompilerDialog(std::unique_ptr<WindowTimers> timers, QWidget* parent)
    : MainDialog(Program::Compiler, kFontPointSize, std::move(timers), parent), startDirectory(QDir::currentPath())
{
    setWindowTitle(Text(texts::kCompilerCaption));
    setObjectName(QStringLiteral("102"));

    sourceSelector = new FileSelector(this);
    sourceSelector->setObjectName(QStringLiteral("1002"));
    sourceSelector->MakeEditable();
    sourceSelector->PlaceInDialog(Units(), 5, 5, 190, 73);
    connect(sourceSelector, &FileSelector::aboutToDropDown, this, &CompilerDialog::OnSourceDropDown);

    messageList = new QListWidget(this);
    messageList->setObjectName(QStringLiteral("1001"));
    messageList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    messageList->setUniformItemSizes(true);
    Place(messageList, 5, 20, 190, 85);
    ShowWholeRows(*messageList);

    const QPixmap icon = QPixmap::fromImage(DrawIcon(kProgramIcon, Program::Compiler));
    for (int x : {200, 220, 240}) {
        auto* decoration = new QLabel(this);
        decoration->setPixmap(icon);
        // An icon static takes the size of its icon at the place the layout gives it.
        decoration->setGeometry(QRect(Units().Rect(x, 5, 18, 20).topLeft(), QSize(kIconSize, kIconSize)));
    }

    compileButton = new QPushButton(Text(texts::kCompile), this);
    compileButton->setObjectName(QStringLiteral("1003"));
    // Enter presses Compile. Exit gives up its auto-default below, as it would otherwise become
    // the default button when it gets the focus.
    compileButton->setDefault(true);
    Place(compileButton, 205, 65, 45, 15);
    connect(compileButton, &QPushButton::clicked, this, &CompilerDialog::OnCompile);

    exitButton = new QPushButton(Text(texts::kExit), this);
    exitButton->setObjectName(QStringLiteral("1"));
    exitButton->setAutoDefault(false);
    Place(exitButton, 205, 90, 45, 14);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(Units().Size(258, 111));
}

void CompilerDialog::OnSourceDropDown()
{
    // The working directory belongs to the whole process, so it is set back before each listing; a
    // change made elsewhere then doesn't alter which folder is listed.
    QDir::setCurrent(startDirectory);
    sourceSelector->Refill(ListFilesByExtension(QDir::currentPath(), QStringLiteral("dna")));
}

void CompilerDialog::OnCompile()
{
    compileTimerId = Timers().Start(kCompileTimer, kCompilePeriodMilliseconds);
    if (compileTimerId == 0) {
        ShowTimerShortage();
    }
    messageList->clear();
    AppendLine(Text(texts::kCompileStart));
}

void CompilerDialog::OnTimer(unsigned)
{
    // The selection is read at the event, not at the click, so a choice changed in between is the
    // one compiled.
    const QString fileName = sourceSelector->SelectedEntryText();
    const std::string sourceName = QFile::encodeName(fileName).toStdString();
    // The compiler lives only for this run; the end of the block destroys it after the timer stops.
    {
        Compiler compiler;
        messageList->clear();
        compiler.CompileTwice(sourceName);
        // This refers into the compiler, so the lines must be drained before the block ends.
        DiagnosticList& diagnostics = compiler.Diagnostics();
        diagnostics.First();
        // Removal is what moves the loop on. The text is copied into a QString first, because the
        // pointer is not to be used after its line is removed.
        while (const std::string* line = diagnostics.Current()) {
            AppendLine(QString::fromUtf8(line->data(), static_cast<qsizetype>(line->size())));
            diagnostics.RemoveCurrent();
        }
        AppendLine(fileName);
        AppendLine(Text(texts::kCompileEnd));
        AppendLine(Text(texts::kCompileClosingLine));
        // Without this stop, a further timer event would compile the file again.
        Timers().Stop(compileTimerId);
    }
}

void CompilerDialog::AppendLine(const QString& line) { messageList->addItem(line); }

}  // namespace wyrmeld
