// The program's guards: one instance per program folder, SIGINT/SIGTERM as a clean close, and
// the application-wide error handler.
#include "AdsError.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "uErrorHandler.h"
#include "uSignalWatch.h"
#include "uSingleInstance.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// Raises whatever it was given when it receives any event.
class Thrower : public QObject {
public:
    // Each case assigns its own raiser before any event is sent to this object.
    std::function<void()> raise;
    bool event(QEvent*) override {
        // Whatever raise throws leaves event() and so leaves Qt's event dispatch, where the
        // installed error handler must stop it; the return below is reached only when raise
        // returns normally.
        raise();
        return true;
    }
};
} // namespace

// "MULTI" and "Multi" show the word is matched without regard to case, "x" before it shows any
// later position counts, "--multi" shows only the bare word does, and the one-element list shows
// the first argument is taken as the program's name and never matched.
TEST(SingleInstance, MultiOnTheCommandLineInAnyCase) {
    struct Case {
        QStringList arguments;
        bool several;
    };
    const Case cases[] = {
        {{"mixora"}, false},
        {{"mixora", "multi"}, true},
        {{"mixora", "MULTI"}, true},
        {{"mixora", "x", "Multi"}, true},
        {{"mixora", "--multi"}, false},
        {{"multi"}, false}, // the program's own name
    };
    // A failing case prints its arguments joined by spaces, so the row that failed can be told
    // apart.
    for (const Case& c : cases)
        EXPECT_EQ(AllowsSeveralInstances(c.arguments), c.several)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(SingleInstance, OneHolderAtATime) {
    TestFolder dir;
    const QString lock = dir.file(QStringLiteral("mixora.lock"));
    {
        TSingleInstance first(lock);
        ASSERT_TRUE(first.Acquire());
        // Asking again from the same holder returns true rather than refusing itself.
        EXPECT_TRUE(first.Acquire()) << "asking again keeps the lock";
        // A second holder in the same process is refused while the first lives, so the lock
        // belongs to the holder, not to the process.
        TSingleInstance second(lock);
        EXPECT_FALSE(second.Acquire());
    }
    // first and second are gone at the block's end; third getting the lock shows that destroying
    // the holder gives it up.
    TSingleInstance third(lock);
    EXPECT_TRUE(third.Acquire()) << "the lock goes with its holder";
    // A folder that cannot hold the lock file does not keep the program from running.
    TSingleInstance nowhere(dir.file(QStringLiteral("missing/mixora.lock")));
    EXPECT_TRUE(nowhere.Acquire());
}

TEST(SignalWatch, SigtermAndSigintArriveOnTheEventLoop) {
    // The SIGTERM disposition from before the watch, kept to check at the end that the watch puts
    // it back.
    struct sigaction before = {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        TSignalWatch watch;
        // ASSERT, because without the watch's handlers the raises below would end the test
        // process.
        ASSERT_TRUE(watch.IsInstalled());
        QList<int> received;
        QObject::connect(&watch, &TSignalWatch::Received, [&](int s) { received << s; });
        ::raise(SIGTERM);
        ::raise(SIGINT);
        // ::raise delivers the signal to the calling thread before it returns, so an empty list
        // here shows the handler only queues the signal and Received is emitted later from the
        // event loop.
        EXPECT_TRUE(received.isEmpty()) << "handled on the event loop, not in the handler";
        // WaitFor runs the event loop until the predicate holds; ASSERT so that a timeout stops
        // before comparing.
        ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }));
        EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT}));
    }
    struct sigaction after = {};
    ::sigaction(SIGTERM, nullptr, &after);
    // The watch's destruction at the end of the block must restore the handler it replaced.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(ErrorHandler, EscapingErrorsAreLoggedAndTheProgramGoesOn) {
    struct Case {
        std::function<void()> raise;
        // The first character decides: an empty string means the case expects an empty log.
        const char* logged; // empty: nothing
    };
    // A database error names its class in the line; a database error about a closed dataset is
    // dropped without a line; the same kind of words in a plain runtime_error is still logged; and
    // a thrown int, no exception at all, is logged as "unknown error".
    const Case cases[] = {
        {[] { throw EAdsDatabaseError(QStringLiteral("no such table: MP3")); },
         "Niet afgehandelde EDatabase fout : no such table: MP3"},
        {[] { throw EAdsDatabaseError(QStringLiteral("Cannot work on a Closed DataSet")); }, ""},
        {[] { throw std::runtime_error("closed dataset in a plain error"); },
         "Niet afgehandelde fout : closed dataset in a plain error"},
        {[] { throw 42; }, "Niet afgehandelde fout : unknown error"},
    };
    auto* app = static_cast<TMixoraApplication*>(QCoreApplication::instance());
    // Installed once before the loop; every case below depends on it.
    app->InstallErrorHandler();
    for (const Case& c : cases) {
        // A fresh folder per case, so each case reads a log holding only its own line.
        TestFolder dir;
        Thrower thrower;
        thrower.raise = c.raise;
        QEvent event(QEvent::User);
        // sendEvent returns false because event() never returned; the error ended in the handler
        // instead of leaving sendEvent.
        EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
        const QByteArray log = dir.read(QStringLiteral("MP3Error.Log"));
        if (*c.logged) {
            EXPECT_TRUE(log.trimmed().endsWith(c.logged)) << log.constData();
            // One line exactly: the error is written once.
            EXPECT_EQ(log.count('\n'), 1) << log.constData();
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.constData();
        }
    }
    // An error in a timer's slot goes the same way and the loop keeps running.
    TestFolder dir;
    bool after = false;
    // A zero-delay timer throws from inside the running event loop; the second timer, 20 ms later,
    // can only set after if the loop survived the throw.
    QTimer::singleShot(0, [] { throw std::runtime_error("from a timer"); });
    QTimer::singleShot(20, [&] { after = true; });
    ASSERT_TRUE(WaitFor([&] { return after; }));
    EXPECT_TRUE(
        dir.read(QStringLiteral("MP3Error.Log")).contains("Niet afgehandelde fout : from a timer"));
}
