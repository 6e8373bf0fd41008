// The application's error handler when even the error log cannot be written: the error ends
// there and the event loop goes on.
#include "TempDir.h"
#include "uErrorHandler.h"
#include "uLog.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
class Raiser : public QObject {
public:
    bool event(QEvent*) override { throw std::runtime_error("lost"); }
};
} // namespace

TEST(ErrorHandler, AnErrorLogThatCannotBeWrittenStopsAtTheHandler) {
    TestFolder dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("MP3Error.Log")));
    ASSERT_THROW(LogError(QStringLiteral("x")), ELogError);
    static_cast<TMixoraApplication*>(QCoreApplication::instance())->InstallErrorHandler();
    Raiser raiser;
    QEvent event(QEvent::User);
    EXPECT_NO_THROW(EXPECT_FALSE(QCoreApplication::sendEvent(&raiser, &event)));
    EXPECT_NO_THROW(ReportUnknownUnhandledError());
}
