// The application-wide error handler: an error that no operation caught is written to the
// error log and the program goes on, with nothing shown to the user.
#pragma once

#include <QApplication>
#include <exception>

// One error-log line for the error, or none for a database error about a closed data set
// (those come from a query that was closed while its results were still being shown and say
// nothing useful).
void ReportUnhandledError(const std::exception& error);
void ReportUnknownUnhandledError();

// The program's application object. Until the handler is installed an escaping error ends
// the program as usual; afterwards every event handler's escaping error is reported and the
// event counts as not handled.
class TMixoraApplication : public QApplication {
    Q_OBJECT
public:
    TMixoraApplication(int& argc, char** argv);
    void InstallErrorHandler() { FHandlerInstalled = true; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    bool FHandlerInstalled = false;
};
