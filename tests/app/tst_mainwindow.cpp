/*
 * Drives a main window through its properties, public methods and QAction objects and checks the
 * signals, window states and opened URLs that come out. The data functions supply rows of inputs
 * and expected results; the tests that share their names fetch them and run once per row. Each
 * test builds its own window, so switches and handlers never carry over, but the pointer position
 * and the override cursor belong to the whole application and outlive a window. Where a test
 * replaces the guide or remote-control path, the quit prompt or the player handlers, it does so
 * before the call that uses them. Signal spies are attached just before the step they count, or
 * cleared there, so that earlier emissions stay out of the totals.
 */
#include "testmainwindow.h"
#include "windowactions.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

// Stands in for the scene's view: takes the focus and records the keys that reach it.
class KeyCatcher : public QWidget
{
public:
    // A plain QWidget starts with Qt::NoFocus; StrongFocus lets this one take the keyboard by Tab
    // and by click, as a real view would.
    KeyCatcher() { setFocusPolicy(Qt::StrongFocus); }
    QList<int> keys;

protected:
    // The base handler is not called, so the event stays accepted and does not travel on to the
    // parent widget. A key that a shortcut has already taken never arrives here.
    void keyPressEvent(QKeyEvent *e) override { keys.append(e->key()); }
};

// The same as a window of its own, placed in the main window through a window container, as the
// scene's view is.
class KeyCatcherWindow : public QWindow
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *e) override { keys.append(e->key()); }
};

// The main window: its switches and their signals, pointer and key activity, the override cursor,
// the quit confirmation, window-state signals, the user guide, and the menus and keyboard actions
// built around it at start-up.
class TstMainWindow : public QObject
{
    Q_OBJECT

    // Shows the window at a known place and waits until it is up.
    static void showAt(QWidget &w, const QRect &geometry)
    {
        // The geometry is the client area without the frame, and it is set before the window is
        // shown, so the pointer tests can work with fixed screen coordinates.
        w.setGeometry(geometry);
        w.show();
        // A failing QVERIFY leaves only this helper: the failure is recorded, but the calling test
        // goes on with its next line.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

private slots:
    void switches_data()
    {
        // The property is given by name and reached through the meta-object, which is how QML
        // binds to it, so a renamed property fails here even if the C++ setter still works.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<bool>("initial");
        QTest::newRow("modalOpen") << QByteArray("modalOpen") << false;
        QTest::newRow("textInputFocused") << QByteArray("textInputFocused") << false;
        QTest::newRow("browsingList") << QByteArray("browsingList") << true;
    }

    // Four writes, two real changes. For browsingList, which starts true, the writes are true,
    // false, false, true: the first and third repeat the current value and must stay silent, so
    // the spy holds false, then true.
    void switches()
    {
        QFETCH(QByteArray, property);
        QFETCH(bool, initial);
        MainWindow w;
        const QMetaProperty p = w.metaObject()->property(w.metaObject()->indexOfProperty(property));
        QCOMPARE(p.read(&w).toBool(), initial);
        // The spy listens to whatever NOTIFY signal the property declares. That signal must carry
        // the new value as its first argument, which is read back below.
        QSignalSpy changed(&w, p.notifySignal());
        QVERIFY(p.write(&w, initial));
        QCOMPARE(changed.count(), 0);
        QVERIFY(p.write(&w, !initial));
        QVERIFY(p.write(&w, !initial));
        QVERIFY(p.write(&w, initial));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toBool(), !initial);
        QCOMPARE(changed.at(1).at(0).toBool(), initial);
    }

    // Override cursors form an application-wide stack, so two pushes followed by one pop would
    // leave the pointer blank in every window. Five calls with false, true, true, false, false
    // must therefore push once, pop once and signal twice.
    void blankCursorPushesAndPopsOnce()
    {
        MainWindow w;
        QSignalSpy changed(&w, &MainWindow::blankCursorChanged);
        w.setBlankCursor(false);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        w.setBlankCursor(true);
        w.setBlankCursor(true);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
        w.setBlankCursor(false);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        w.setBlankCursor(false);
        // An extra pop would do no harm on this empty stack but could remove a cursor set by other
        // code; the signal count below shows that the repeated false was not treated as a change.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(changed.count(), 2);
    }

    // Each poll reports a pointer that moved to a place inside the window (edges included); a
    // resting pointer or one moving outside reports nothing.
    void pointerPoll_data()
    {
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<int>("reports");
        const QRect g(100, 100, 400, 300); // x 100..499, y 100..399
        // The first position differs from the starting point outside the window and counts as a
        // move; the two repeats do not, which leaves one report.
        QTest::newRow("resting inside") << QList<QPoint>{{200, 200}, {200, 200}, {200, 200}} << 1;
        QTest::newRow("one pixel") << QList<QPoint>{{200, 200}, {201, 200}} << 2;
        // The last point, x = 99, lies one pixel left of the window, whose first column is x =
        // 100.
        QTest::newRow("outside") << QList<QPoint>{{20, 20}, {600, 600}, {99, 200}} << 0;
        // QRect::bottomRight() is the last pixel inside, here (499, 399), because 100 + 400 - 1 =
        // 499. The point (500, 400) is already outside, so three positions give two reports.
        QTest::newRow("edges") << QList<QPoint>{g.topLeft(), g.bottomRight(), {500, 400}} << 2;
        // Coming back to the same inside point counts again, because the comparison is with the
        // last polled position, even one outside the window, and not with the last reported one.
        QTest::newRow("in and out") << QList<QPoint>{{20, 20}, {300, 300}, {20, 20}, {300, 300}} << 2;
    }

    void pointerPoll()
    {
        QFETCH(QList<QPoint>, positions);
        TestMainWindow w;
        showAt(w, QRect(100, 100, 400, 300));
        // Parks the pointer outside the window and polls once before the spy exists. This gives
        // the window a known last position, so the first position of each row counts as a move.
        QCursor::setPos(0, 0);
        w.pollCursor();
        QSignalSpy activity(&w, &MainWindow::pointerActivity);
        for (const QPoint &p : positions) {
            QCursor::setPos(p);
            // A poll by the window's own timer could not change the totals: whichever poll sees a
            // new position first reports it, and the next one finds the pointer resting.
            w.pollCursor();
        }
        QTEST(int(activity.count()), "reports");
    }

    void pointerPollRunsByItself()
    {
        TestMainWindow w;
        showAt(w, QRect(100, 100, 400, 300));
        // The timer needs the event loop, which runs only inside the QTRY waits below, so no
        // report can slip by between moving the pointer and attaching the spy.
        QCursor::setPos(250, 250);
        QSignalSpy activity(&w, &MainWindow::pointerActivity);
        // The wait is limited to one second, so the polling interval has to stay below that.
        QTRY_COMPARE_WITH_TIMEOUT(activity.count(), 1, 1000);
        QCursor::setPos(251, 250);
        QTRY_COMPARE_WITH_TIMEOUT(activity.count(), 2, 1000);
        // The timer's polls are pollCursor(): with the pointer resting, further ones report
        // nothing.
        w.pollCursor();
        // Had the timer kept a last position of its own, separate from pollCursor(), one of these
        // direct calls would see a move and raise the count to 3.
        w.pollCursor();
        QCOMPARE(activity.count(), 2);
    }

    void keyPressesInsideReportActivity()
    {
        MainWindow w;
        auto *field = new QLineEdit;
        w.setCentralWidget(field);
        // A second top-level window with its own field: keys typed there pass through the same
        // application but must not count as activity in the main window.
        QWidget elsewhere;
        auto *otherField = new QLineEdit(&elsewhere);
        QSignalSpy activity(&w, &MainWindow::pointerActivity);

        QTest::keyClicks(otherField, QStringLiteral("ab"));
        QCOMPARE(activity.count(), 0);
        // Three characters mean three presses and three releases; a count of 3 shows that only
        // presses are reported.
        QTest::keyClicks(field, QStringLiteral("abc"));
        QCOMPARE(activity.count(), 3);
        QCOMPARE(field->text(), QStringLiteral("abc")); // the filter takes nothing away
        // A key sent to the window itself counts just like one sent to a child widget.
        QTest::keyClick(&w, Qt::Key_X);
        QCOMPARE(activity.count(), 4);
        w.notePointerActivity();
        QCOMPARE(activity.count(), 5);
    }

    void quitConfirmation_data()
    {
        QTest::addColumn<int>("pending"); // -1: no prompt set
        QTest::addColumn<bool>("closesAtOnce");
        // No prompt function (-1) and a prompt that returns an empty string (0) are separate cases
        // with the same result: the window closes without asking.
        QTest::newRow("no prompt") << -1 << true;
        QTest::newRow("nothing pending") << 0 << true;
        QTest::newRow("jobs pending") << 2 << false;
    }

    // The contract of quitPrompt: an empty string lets the window close, any other text holds it
    // open and is passed on with quitConfirmRequested. The prompt is asked once per close attempt,
    // which the counter checks.
    void quitConfirmation()
    {
        QFETCH(int, pending);
        QFETCH(bool, closesAtOnce);
        MainWindow w;
        int asked = 0;
        if (pending >= 0)
            w.quitPrompt = [&asked, pending] {
                ++asked;
                return pending ? QStringLiteral("Quit and cancel %1 downloads?").arg(pending)
                               : QString();
            };
        w.show();
        QSignalSpy confirm(&w, &MainWindow::quitConfirmRequested);

        // QWidget::close() returns false when the close event was refused, so the return value and
        // the visibility must always be opposites here.
        QCOMPARE(w.close(), closesAtOnce);
        QCOMPARE(w.isVisible(), !closesAtOnce);
        QCOMPARE(asked, pending >= 0 ? 1 : 0);
        if (closesAtOnce) {
            QCOMPARE(confirm.count(), 0);
            return;
        }
        QCOMPARE(confirm.count(), 1);
        // The number is written out because only the row with 2 pending jobs gets this far.
        QCOMPARE(confirm.at(0).at(0).toString(), QStringLiteral("Quit and cancel 2 downloads?"));
        QVERIFY(!w.close()); // asked again, still held
        QCOMPARE(confirm.count(), 2);

        w.confirmQuit(); // jobs are still pending, but the user said Quit
        QVERIFY(!w.isVisible());
        QCOMPARE(confirm.count(), 2);
        // Still 2 after the window has closed: confirmQuit() neither consults the prompt again nor
        // sends another request, otherwise pending jobs would block the confirmed quit too.
        QCOMPARE(asked, 2);
    }

    void windowStateSignals()
    {
        MainWindow w;
        QSignalSpy top(&w, &MainWindow::topWindowChanged);
        QSignalSpy full(&w, &MainWindow::fullScreenChanged);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The native window handle exists only once the window has been created for showing, so
        // the property is announced at that point, and exactly once.
        QCOMPARE(top.count(), 1);
        QVERIFY(w.property("topWindow").value<QWindow *>());
        QCOMPARE(w.property("topWindow").value<QWindow *>(), w.windowHandle());

        // Showing the window may already have produced state changes; they are dropped so that the
        // next check sees only the effect of maximizing.
        full.clear();
        w.setWindowState(Qt::WindowMaximized);
        // The signal also comes for state changes that leave fullScreen false, as here. Receivers
        // must read the property and not treat each signal as a toggle.
        QVERIFY(full.count() >= 1);
        QCOMPARE(w.property("fullScreen").toBool(), false);
        w.setWindowState(Qt::WindowFullScreen);
        // The state may be confirmed by the window system only later, hence the wait.
        QTRY_COMPARE(w.property("fullScreen").toBool(), true);
    }

    void remoteAvailable()
    {
        TestMainWindow w;
        // With no replacement path set, the program is expected next to the application's own
        // executable.
        QCOMPARE(w.remoteExecutablePath(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/Tarsel"));
        QTemporaryDir dir;
        w.remotePath = dir.filePath(QStringLiteral("Tarsel"));
        QCOMPARE(w.property("remoteAvailable").toBool(), false);
        // An empty file without execute permission is enough to turn the property true: it tells
        // that the file is there, not that it can be started.
        QFile f(w.remotePath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(w.property("remoteAvailable").toBool(), true); // read anew each time
    }

    void userGuide()
    {
        TestMainWindow w;
        QCOMPARE(w.userGuidePath(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/Ombrel-User-Guide.pdf"));
        QTemporaryDir dir;
        w.guidePath = dir.filePath(QStringLiteral("Ombrel-User-Guide.pdf"));
        QFile f(w.guidePath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Must exist before the guide is opened, since it collects the URLs that the call asks to
        // open.
        OpenedUrls opened;
        w.openUserGuide();
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(w.guidePath)});
    }

    void userGuideMissing()
    {
        TestMainWindow w;
        QTemporaryDir dir;
        w.guidePath = dir.filePath(QStringLiteral("Ombrel-User-Guide.pdf"));
        OpenedUrls opened;
        QString title, text;
        // The message box is modal, so openUserGuide() does not return until it is closed. The
        // handler is queued beforehand and runs inside the box's own event loop, where it copies
        // the texts and then closes the box.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            QCOMPARE(box->standardButtons(), QMessageBox::Ok);
            box->accept();
        });
        w.openUserGuide();
        // With the file missing, no attempt to open it is made at all; the user gets only the
        // message.
        QVERIFY(opened.urls.isEmpty());
        QCOMPARE(title, QStringLiteral("User Guide"));
        QCOMPARE(text,
                 QStringLiteral("The user guide couldn't be opened. It should be in Ombrel's "
                                "install folder as Ombrel-User-Guide.pdf."));
    }

    // The guide is there but no program opens PDF files: the box says so, not that the file is
    // missing, and Show in Folder shows the folder that holds it.
    void userGuideWithoutViewer_data()
    {
        QTest::addColumn<bool>("showFolder");
        QTest::newRow("Show in Folder") << true;
        QTest::newRow("OK") << false;
    }

    void userGuideWithoutViewer()
    {
        QFETCH(bool, showFolder);
        TestMainWindow w;
        // Set together with an existing guide file, so that the missing viewer is the only reason
        // left for the failure.
        w.noDocumentViewer = true;
        QTemporaryDir dir;
        w.guidePath = dir.filePath(QStringLiteral("Ombrel-User-Guide.pdf"));
        QFile f(w.guidePath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        OpenedUrls opened;
        QString title, text;
        QStringList buttons;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            QAbstractButton *show = nullptr;
            // The extra button is found by its label, while OK can be fetched by its standard
            // identifier.
            for (QAbstractButton *b : box->buttons()) {
                buttons << b->text();
                if (b->text() == QStringLiteral("Show in Folder"))
                    show = b;
            }
            // If the extra button is absent, OK is pressed instead. The box then still closes and
            // the test fails at the comparisons below rather than hanging in the modal loop.
            if (showFolder && show)
                show->click();
            else
                box->button(QMessageBox::Ok)->click();
        });
        w.openUserGuide();
        QCOMPARE(title, QStringLiteral("User Guide"));
        QCOMPARE(text,
                 QStringLiteral("No program to open PDF files was found. The user guide is "
                                "Ombrel-User-Guide.pdf in Ombrel's install folder."));
        // Sorted, so that the check does not depend on the order in which the box lists its
        // buttons.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"OK", "Show in Folder"}));
        // Without a session bus the folder itself is opened; the guide never is.
        QCOMPARE(opened.urls,
                 showFolder ? QList<QUrl>{QUrl::fromLocalFile(dir.path())} : QList<QUrl>{});
    }

    void menus()
    {
        TestMainWindow w;
        QQmlEngine engine;
        // Returns the actions for C++ and also publishes two maps in the QML root context,
        // shortcutText and menuActions, both checked below.
        const MenuActions m = createMenus(&w, engine.rootContext());

        // Exactly one: Ctrl+Q must be neither missing nor listed twice, while other quit keys of
        // the platform may stand beside it.
        QCOMPARE(m.exit->shortcuts().count(QKeySequence(QStringLiteral("Ctrl+Q"))), 1);
        QCOMPARE(m.exit->menuRole(), QAction::QuitRole);
        QCOMPARE(m.about->menuRole(), QAction::AboutRole);
        QCOMPARE(m.open->shortcut(), QKeySequence(QKeySequence::Open));
        QVERIFY(m.guide->shortcut().isEmpty());
        QVERIFY(w.menuBar()->isHidden());
        // A shortcut fires only through a visible widget that holds its action. The menu bar is
        // hidden, so the actions must belong to the window itself as well.
        const QList<QAction *> own = w.actions();
        for (QAction *a : {m.open, m.exit, m.guide, m.about})
            QVERIFY(own.contains(a));

        // QVariantMap keeps its keys sorted, so the expected key lists are in alphabetical order.
        const QVariantMap text = engine.rootContext()->contextProperty("shortcutText").toMap();
        QCOMPARE(text.keys(), (QStringList{"find", "open", "quit"}));
        QCOMPARE(text.value("open").toString(),
                 m.open->shortcut().toString(QKeySequence::NativeText));
        QCOMPARE(text.value("quit").toString(),
                 m.exit->shortcuts().first().toString(QKeySequence::NativeText));
        // Find has no entry among the menu actions, so its text is compared with the platform's
        // standard key sequence.
        QCOMPARE(text.value("find").toString(),
                 QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText));

        // The scene must receive the very same action objects, compared by pointer, so that
        // triggering one from QML does what the menu entry does.
        const QVariantMap actions = engine.rootContext()->contextProperty("menuActions").toMap();
        QCOMPARE(actions.keys(), (QStringList{"about", "exit", "guide", "open"}));
        QCOMPARE(actions.value("open").value<QObject *>(), m.open);
        QCOMPARE(actions.value("exit").value<QObject *>(), m.exit);
        QCOMPARE(actions.value("guide").value<QObject *>(), m.guide);
        QCOMPARE(actions.value("about").value<QObject *>(), m.about);

        // What they do: About asks the scene, User Guide opens the guide, Exit closes the window
        // through the quit confirmation.
        QSignalSpy about(&w, &MainWindow::aboutRequested);
        m.about->trigger();
        QCOMPARE(about.count(), 1);
        QTemporaryDir dir;
        w.guidePath = dir.filePath(QStringLiteral("guide.pdf"));
        // The temporary QFile creates an empty file and closes it at the end of the statement.
        QFile(w.guidePath).open(QIODevice::WriteOnly);
        OpenedUrls opened;
        m.guide->trigger();
        QCOMPARE(opened.urls.size(), 1);
        w.show();
        w.quitPrompt = [] { return QStringLiteral("Quit and cancel 1 export?"); };
        QSignalSpy confirm(&w, &MainWindow::quitConfirmRequested);
        // The same action gives two results: with a prompt text it only sends the request and the
        // window stays up; once the prompt is removed it closes the window.
        m.exit->trigger();
        QCOMPARE(confirm.count(), 1);
        QVERIFY(w.isVisible());
        w.quitPrompt = nullptr;
        m.exit->trigger();
        QVERIFY(!w.isVisible());
    }

    // Which keyboard actions work for each combination of the scene's three switches.
    void actionsEnabled_data()
    {
        QTest::addColumn<bool>("textInputFocused");
        QTest::addColumn<bool>("browsingList");
        QTest::addColumn<bool>("modalOpen");
        QTest::addColumn<QStringList>("enabled");
        const QStringList always{"help", "fullScreen"};
        const QStringList player{"space", "left", "right", "up", "down", "m"};
        // Counts through all eight combinations, one bit per switch. With bits = 5, typing and
        // modal are on and the list is off, which leaves only help and fullScreen; with bits = 0
        // all eleven actions work.
        for (int bits = 0; bits < 8; ++bits) {
            const bool typing = bits & 1, list = bits & 2, modal = bits & 4;
            QStringList on = always;
            if (!modal)
                on << "find"
                   << "escape";
            if (!typing)
                on << "f";
            // The modal switch plays no part here: with bits = 4 the six player keys and F still
            // work, and only find and escape are off.
            if (!typing && !list)
                on << player;
            // Both sides are sorted, so only the set of names matters. The test sorts its own list
            // in the same way.
            on.sort();
            QTest::addRow("typing=%d list=%d modal=%d", typing, list, modal)
                    << typing << list << modal << on;
        }
    }

    void actionsEnabled()
    {
        QFETCH(bool, textInputFocused);
        QFETCH(bool, browsingList);
        QFETCH(bool, modalOpen);
        MainWindow w;
        const WindowActions a = createWindowActions(&w, PlayerKeys());
        // Go through the opposite states first, so every switch really changes.
        w.setTextInputFocused(!textInputFocused);
        w.setBrowsingList(!browsingList);
        w.setModalOpen(!modalOpen);
        w.setTextInputFocused(textInputFocused);
        w.setBrowsingList(browsingList);
        w.setModalOpen(modalOpen);

        // Two separate actions toggle full screen: fullScreen, on the platform's standard key, is
        // always enabled, while fullScreenKey, on plain F, must give way to typing.
        const QList<QPair<QString, QAction *>> named{{"help", a.help},
                                                     {"find", a.find},
                                                     {"fullScreen", a.fullScreen},
                                                     {"f", a.fullScreenKey},
                                                     {"escape", a.escape},
                                                     {"space", a.playPause},
                                                     {"left", a.seekBack},
                                                     {"right", a.seekForward},
                                                     {"up", a.volumeUp},
                                                     {"down", a.volumeDown},
                                                     {"m", a.mute}};
        QStringList on;
        for (const auto &n : named)
            if (n.second->isEnabled())
                on << n.first;
        on.sort();
        QTEST(on, "enabled");
    }

    void actionsStartState()
    {
        // Before the scene says anything, a list covers the video: of the player keys only F works.
        MainWindow w;
        const WindowActions a = createWindowActions(&w, PlayerKeys());
        // playerKeys() includes the F action, which is the one expected to be enabled; it does not
        // depend on the list.
        for (QAction *key : a.playerKeys())
            QCOMPARE(key->isEnabled(), key == a.fullScreenKey);
        QVERIFY(a.help->isEnabled() && a.find->isEnabled() && a.escape->isEnabled());
        QCOMPARE(a.fullScreenKey->shortcut(), QKeySequence(Qt::Key_F));
        QCOMPARE(a.playPause->shortcut(), QKeySequence(Qt::Key_Space));
        QCOMPARE(a.help->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(a.find->shortcut(), QKeySequence(QKeySequence::Find));
        QCOMPARE(a.fullScreen->shortcut(), QKeySequence(QKeySequence::FullScreen));
        for (QAction *act : {a.help, a.find, a.fullScreen, a.escape, a.mute}) {
            QCOMPARE(act->parent(), &w);
            QVERIFY(w.actions().contains(act));
            // With this context the key works while the window holding the action is active,
            // whichever of its widgets has the focus.
            QCOMPARE(act->shortcutContext(), Qt::WindowShortcut);
        }
    }

    // A player key does its work first, then reports activity so the controls come back.
    void playerKeysAct_data()
    {
        // The index counts the player keys without F and selects both the action and its handler
        // in the test below.
        QTest::addColumn<int>("index");
        QTest::newRow("space") << 0;
        QTest::newRow("left") << 1;
        QTest::newRow("right") << 2;
        QTest::newRow("up") << 3;
        QTest::newRow("down") << 4;
        QTest::newRow("m") << 5;
    }

    void playerKeysAct()
    {
        QFETCH(int, index);
        MainWindow w;
        QSignalSpy activity(&w, &MainWindow::pointerActivity);
        QList<int> calls(6, 0);
        // Holds the number of activity reports at the moment the handler runs: -1 means it never
        // ran, 1 that activity was reported too early, and 0 is the required order.
        int activityBeforeEffect = -1;
        PlayerKeys keys;
        // The order must match that of playerKeys() after F, since one index is used for both
        // lists.
        std::function<void()> *handlers[] = {&keys.togglePlay, &keys.seekBack,   &keys.seekForward,
                                             &keys.volumeUp,   &keys.volumeDown, &keys.toggleMute};
        for (int i = 0; i < 6; ++i)
            *handlers[i] = [&, i] {
                ++calls[i];
                activityBeforeEffect = activity.count();
            };
        const WindowActions a = createWindowActions(&w, keys);
        // The list is on at the start and disables these keys, and trigger() on a disabled action
        // does nothing.
        w.setBrowsingList(false);
        // Drops the leading F entry, so index 0 is Space.
        const QList<QAction *> player = a.playerKeys().mid(1);
        player.at(index)->trigger();
        QList<int> expected(6, 0);
        expected[index] = 1;
        // Comparing the whole list shows that the right handler ran once and that no other one
        // ran.
        QCOMPARE(calls, expected);
        QCOMPARE(activityBeforeEffect, 0);
        QCOMPARE(activity.count(), 1);

        // Without a player behind it the key still reports activity.
        MainWindow bare;
        QSignalSpy bareActivity(&bare, &MainWindow::pointerActivity);
        // The handlers are left unset here. Calling an empty std::function throws
        // std::bad_function_call, so the action has to check before it calls.
        const WindowActions b = createWindowActions(&bare, PlayerKeys());
        bare.setBrowsingList(false);
        b.playerKeys().mid(1).at(index)->trigger();
        QCOMPARE(bareActivity.count(), 1);
    }

    void fullScreenAndEscape()
    {
        MainWindow w;
        const WindowActions a = createWindowActions(&w, PlayerKeys());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy activity(&w, &MainWindow::pointerActivity);
        QSignalSpy list(&w, &MainWindow::libraryToggleRequested);

        // Escape has two meanings, chosen by the window state at the moment it is triggered.
        a.escape->trigger(); // not full screen: show or hide the list
        QCOMPARE(list.count(), 1);

        w.setWindowState(Qt::WindowMaximized);
        // Only the full-screen bit may be flipped. Keeping the maximized bit is what brings the
        // window back maximized, and not at its normal size, when full screen ends.
        a.fullScreenKey->trigger();
        QVERIFY(w.isFullScreen());
        QVERIFY(w.windowState() & Qt::WindowMaximized); // other bits stay
        QCOMPARE(activity.count(), 1);
        a.escape->trigger(); // full screen: leave it, the list stays as it is
        QVERIFY(!w.isFullScreen());
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        QCOMPARE(list.count(), 1);

        // The direct request and the standard-key action share one toggle: the first enters full
        // screen, the second leaves it.
        w.requestToggleFullScreen();
        QVERIFY(w.isFullScreen());
        a.fullScreen->trigger();
        QVERIFY(!w.isFullScreen());
        QCOMPARE(activity.count(), 1); // only F reports activity

        QSignalSpy help(&w, &MainWindow::helpRequested);
        QSignalSpy find(&w, &MainWindow::findRequested);
        a.help->trigger();
        a.find->trigger();
        QCOMPARE(help.count(), 1);
        QCOMPARE(find.count(), 1);
    }

    // The actions take their keys before the scene's view sees them; a disabled action leaves the
    // key to the view, and a key that reaches the view counts as activity. The view is a widget,
    // or a window of its own in a window container, which gets its keys straight from the system.
    void keysReachActions_data()
    {
        QTest::addColumn<bool>("embeddedWindow");
        QTest::newRow("widget") << false;
        QTest::newRow("window in a container") << true;
    }

    void keysReachActions()
    {
        QFETCH(bool, embeddedWindow);
        MainWindow w;
        KeyCatcher *sceneWidget = nullptr;
        KeyCatcherWindow *sceneWindow = nullptr;
        if (embeddedWindow) {
            sceneWindow = new KeyCatcherWindow;
            // The container takes ownership of the embedded window and the main window owns its
            // central widget, so neither raw pointer needs deleting.
            QWidget *container = QWidget::createWindowContainer(sceneWindow, &w);
            container->setFocusPolicy(Qt::StrongFocus);
            w.setCentralWidget(container);
        } else {
            sceneWidget = new KeyCatcher;
            w.setCentralWidget(sceneWidget);
        }
        int toggles = 0;
        PlayerKeys keys;
        keys.togglePlay = [&toggles] { ++toggles; };
        createWindowActions(&w, keys);
        w.resize(400, 300);
        w.show();
        // Window shortcuts fire only in the active window; without this the first press would
        // reach the scene instead of the action.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.centralWidget()->setFocus();
        // The container passes its focus on by asking for the embedded window's activation, which
        // completes later. A key sent earlier could miss the intended route.
        if (sceneWindow)
            QTRY_COMPARE(QGuiApplication::focusWindow(), sceneWindow);
        // Both branches offer the key to the shortcuts first, as real input does, and deliver it
        // to the view only if no enabled action takes it.
        const auto press = [&] {
            if (sceneWindow)
                QTest::keyClick(sceneWindow, Qt::Key_Space);
            else
                QTest::keyClick(sceneWidget, Qt::Key_Space);
        };
        const auto sceneKeys = [&] { return sceneWindow ? sceneWindow->keys : sceneWidget->keys; };
        QSignalSpy activity(&w, &MainWindow::pointerActivity);

        w.setBrowsingList(false);
        press();
        QCOMPARE(toggles, 1);
        QCOMPARE(sceneKeys(), QList<int>{});

        // Typing disables the Space action. The activity reported by the first press is cleared,
        // so the single report expected below can come only from the key that went through to the
        // view.
        w.setTextInputFocused(true);
        activity.clear();
        press();
        QCOMPARE(toggles, 1);
        QCOMPARE(sceneKeys(), QList<int>{Qt::Key_Space});
        // Exactly one for both kinds of view: a press in the embedded window must be noticed, but
        // not counted twice on its way through the container.
        QCOMPARE(activity.count(), 1);
    }
};

// Provides main() with the QApplication that the widgets need and runs the private slots. The moc
// output is included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
