#pragma once

#include "shell/window_timers.h"
#include "tests/support/directories.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wyrmeld::test_support {

// The one application object of a test program, made on first use so that listing the tests
// needs no window system. It is never destroyed: Qt's test input devices must not outlive it
// at exit.
inline QApplication& TestApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argumentCount = 1;
    static char name[] = "wyrmeld_ui_test";
    static char* arguments[] = {name, nullptr};
    static QApplication* application = new QApplication(argumentCount, arguments);
    return *application;
}

// Window timers driven by the test: events and delayed steps run only when the test says so.
class FakeTimers final : public WindowTimers {
public:
    struct StartCall {
        unsigned timerId;
        int periodMilliseconds;
        friend bool operator==(const StartCall&, const StartCall&) = default;
    };

    void SetHandler(TimerHandler newHandler) override { handler = std::move(newHandler); }

    unsigned Start(unsigned timerId, int periodMilliseconds) override
    {
        starts.push_back({timerId, periodMilliseconds});
        running.erase(timerId);
        if (failing.count(timerId) != 0) {
            return 0;
        }
        running[timerId] = periodMilliseconds;
        return timerId;
    }

    void Stop(unsigned timerId) override { running.erase(timerId); }

    bool IsRunning(unsigned timerId) const override { return running.count(timerId) != 0; }

    void After(int milliseconds, std::function<void()> step) override
    {
        delayed.push_back({milliseconds, std::move(step)});
    }

    // Delivers one event of the timer, as the event loop would while it runs.
    void Fire(unsigned timerId)
    {
        if (IsRunning(timerId) && handler) {
            handler(timerId);
        }
    }

    // Runs the oldest delayed step; false when there is none.
    bool RunDelayed()
    {
        if (delayed.empty()) {
            return false;
        }
        std::function<void()> step = std::move(delayed.front().second);
        delayed.pop_front();
        step();
        return true;
    }

    void RunAllDelayed()
    {
        while (RunDelayed()) {
        }
    }

    // One event of the timer followed by every delay it started: what the window shows once
    // its pauses are over.
    void FireAndWait(unsigned timerId)
    {
        Fire(timerId);
        RunAllDelayed();
    }

    std::size_t DelayedCount() const { return delayed.size(); }
    int DelayOf(std::size_t index) const { return delayed.at(index).first; }

    std::vector<StartCall> starts;
    std::map<unsigned, int> running;  // id -> period
    std::map<unsigned, bool> failing;

private:
    TimerHandler handler;
    std::deque<std::pair<int, std::function<void()>>> delayed;
};

// What an open selector list shows: where it stands, how many whole rows and whether its
// scroll bar is there.
struct OpenList {
    QRect selector;  // global coordinates
    QRect popup;     // global coordinates
    int rowHeight = 0;
    int wholeRows = 0;
    bool scrollBar = false;
};

// Opens the selector's list (which refills it), reads it and closes it again.
inline OpenList OpenSelectorList(QComboBox& selector)
{
    selector.showPopup();
    OpenList list;
    QAbstractItemView* view = selector.view();
    const QWidget* popup = view->window();
    list.selector = QRect(selector.mapToGlobal(QPoint(0, 0)), selector.size());
    list.popup = QRect(popup->mapToGlobal(QPoint(0, 0)), popup->size());
    list.rowHeight = view->sizeHintForRow(0);
    list.wholeRows = list.rowHeight > 0 ? view->viewport()->height() / list.rowHeight : 0;
    list.scrollBar = view->verticalScrollBar()->isVisible();
    selector.hidePopup();
    return list;
}

// A message list stands where the layout puts it and shows whole rows only: as many as fit
// in the layout's height, with no sliver of the next one, however many lines it holds.
inline void ExpectWholeRows(QListWidget& list, const QRect& layout)
{
    // The rows show as the window shows them.
    list.window()->show();
    EXPECT_EQ(list.geometry().topLeft(), layout.topLeft());
    EXPECT_EQ(list.width(), layout.width());
    for (int line = 0; line < 40; ++line) {
        list.addItem(QStringLiteral("line %1").arg(line));
    }
    const int rowHeight = list.sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    const int shown = list.viewport()->height();
    EXPECT_EQ(shown % rowHeight, 0) << shown << " pixels for rows of " << rowHeight;
    EXPECT_LE(list.height(), layout.height());
    EXPECT_GT(list.height() + rowHeight, layout.height());
    list.clear();
}

// The texts of the list's lines, top to bottom.
inline QStringList ListLines(const QListWidget& list)
{
    QStringList lines;
    for (int row = 0; row < list.count(); ++row) {
        lines.append(list.item(row)->text());
    }
    return lines;
}

// A fresh working directory for one test, with its paths in Qt's strings; the previous one
// comes back at the end.
class QtWorkingDirectory {
public:
    QString Path() const { return QString::fromStdString(directory.Path().string()); }
    QString FilePath(const QString& name) const { return QDir(Path()).filePath(name); }

    void Write(const QString& name, const QByteArray& contents) const
    {
        QFile file(FilePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    void Copy(const QString& source, const QString& name) const
    {
        ASSERT_TRUE(QFile::copy(source, FilePath(name))) << source.toStdString();
    }

private:
    test_support::WorkingDirectory directory;
};

// Inspects and closes the next modal window (message box, about box) once it is up. The
// inspection runs inside the modal's own event loop; a catcher that went out of scope first
// does nothing.
class ModalCatcher {
public:
    explicit ModalCatcher(std::function<void(QWidget&)> inspect) : state(std::make_shared<State>())
    {
        std::weak_ptr<State> watched = state;
        QTimer::singleShot(0, [watched, inspect = std::move(inspect)] {
            const std::shared_ptr<State> live = watched.lock();
            QWidget* modal = QApplication::activeModalWidget();
            if (!live || modal == nullptr) {
                return;
            }
            live->caught = true;
            inspect(*modal);
            modal->close();
        });
    }

    bool Caught() const { return state->caught; }

private:
    struct State {
        bool caught = false;
    };
    std::shared_ptr<State> state;
};

// What a message box showed.
struct MessageBoxShown {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Catches the next modal window, which must be a message box, and keeps what it showed.
inline ModalCatcher CatchMessageBox(MessageBoxShown& shown)
{
    return ModalCatcher([&shown](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(box, nullptr);
        shown.text = box->text();
        shown.caption = box->windowTitle();
        shown.icon = box->icon();
    });
}

}  // namespace wyrmeld::test_support
