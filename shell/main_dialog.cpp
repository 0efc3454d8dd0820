/*
 * Provides the about box and the common behaviour of the main dialogs. The constructor derives the
 * dialog units from the font and routes window timers to the virtual OnTimer; the first time the
 * dialog is made visible, OnInitDialog centres it and adds the about entry. That entry sits in the
 * system menu on Windows and in the context menu elsewhere, and both routes pass through
 * OnSysCommand to ShowAboutBox.
 */
#include "shell/main_dialog.h"

#include "resources/icons.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <utility>

namespace wyrmeld {
namespace {

constexpr int kAboutFontPointSize = 9;

}  // namespace

AboutDialog::AboutDialog(Program program, QWidget* owner) : QDialog(owner)
{
    setWindowTitle(AboutCaption(program));
    setObjectName(QStringLiteral("100"));
    setFont(DialogFont(kAboutFontPointSize));
    const DialogUnits units(MeasureDialogFont(font()));

    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(DrawIcon(kProgramIcon, program)));
    icon->setGeometry(QRect(units.Rect(11, 17, 20, 20).topLeft(), QSize(kIconSize, kIconSize)));

    auto* version = new QLabel(AboutVersionText(program), this);
    version->setGeometry(units.Rect(40, 10, 119, 8));
    auto* project = new QLabel(Text(texts::kAboutProject), this);
    project->setGeometry(units.Rect(40, 25, 119, 8));

    auto* ok = new QPushButton(Text(texts::kOk), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(units.Rect(178, 7, 32, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(units.Size(217, 55));
}

// Centres the box over its owner's frame on each show; without an owner the position is left
// alone.
void AboutDialog::showEvent(QShowEvent* event)
{
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

MainDialog::MainDialog(Program program, int fontPointSize, std::unique_ptr<WindowTimers> ownTimers, QWidget* parent)
    : QDialog(parent),
      program(program),
      units(MeasureDialogFont(DialogFont(fontPointSize))),
      programIcon(MakeIcon(kProgramIcon, program)),
      timers(std::move(ownTimers))
{
    setFont(DialogFont(fontPointSize));
    // Without timers from the caller, the dialog makes its own on Qt's event loop. Either kind
    // gets the same handler below.
    if (!timers) {
        timers = std::make_unique<QtWindowTimers>(this);
    }
    timers->SetHandler([this](unsigned timerId) { OnTimer(timerId); });
    setWindowIcon(programIcon);
    // CustomizeWindowHint turns off the default title bar hints, so each wanted button has to be
    // named.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

MainDialog::~MainDialog()
{
    // The timers may belong to this dialog's object tree; their handler must not outlive it.
    timers->SetHandler(nullptr);
}

void MainDialog::setVisible(bool visible)
{
    // The flag is set before the call, so OnInitDialog runs once even if it leads back here.
    // Waiting until the first show lets derived constructors set the size that the centring uses.
    if (visible && !initialised) {
        initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void MainDialog::OnInitDialog()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // For an available area of 1920 by 1040 at the origin, the centre is (959, 519), so a 600
        // by 400 dialog moves to (659, 319).
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    const QString entryText = AboutEntryText(program);
    // A program without an entry text gets neither the separator nor the entry.
    if (entryText.isEmpty()) {
        return;
    }
#ifdef Q_OS_WIN
    // FALSE asks for this window's own copy of the system menu, which may be changed. If no menu
    // is returned, control falls through to the context menu.
    if (HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kAboutCommand, reinterpret_cast<LPCWSTR>(entryText.utf16()));
        return;
    }
#endif
    // Without a native system menu the entry goes into the dialog's context menu, set apart by a
    // separator as in the system menu.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    aboutEntry = new QAction(entryText, this);
    connect(aboutEntry, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });
    addAction(aboutEntry);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

bool MainDialog::OnSysCommand(unsigned commandId)
{
    // Windows uses the low four bits of a system command internally, so they are masked off before
    // comparing: 0x0013 would count as 0x0010. kAboutCommand itself must therefore have those bits
    // clear.
    if ((commandId & ~0xFu) != kAboutCommand) {
        return false;
    }
    ShowAboutBox();
    return true;
}

void MainDialog::ShowAboutBox()
{
    AboutDialog about(program, this);
    // Blocks until the box closes, but its nested event loop keeps Qt's timers firing meanwhile.
    about.exec();
}

void MainDialog::Place(QWidget* control, int x, int y, int width, int height) const
{
    control->setGeometry(units.Rect(x, y, width, height));
}

void MainDialog::ShowTimerShortage()
{
    QMessageBox box(QMessageBox::Warning, Text(texts::kTimerShortageCaption), Text(texts::kTimerShortage),
                    QMessageBox::Ok, this);
    box.exec();
}

// Enter presses the focused button even when it is not the default one, as with buttons whose
// autoDefault is off. Enter with other modifiers, and all other keys, go to QDialog.
void MainDialog::keyPressEvent(QKeyEvent* event)
{
    // The keypad's Enter key carries KeypadModifier, so that modifier is accepted for it alone.
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    if (enter && plain && focused != nullptr && focused->isEnabled()) {
        focused->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

#ifdef Q_OS_WIN
bool MainDialog::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    const MSG* windowsMessage = static_cast<const MSG*>(message);
    // Other system commands, such as closing or moving, make OnSysCommand return false and
    // continue to Qt.
    if (windowsMessage->message == WM_SYSCOMMAND && OnSysCommand(static_cast<unsigned>(windowsMessage->wParam))) {
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#endif

}  // namespace wyrmeld
