/*
 * Turns exceptions that escape event handling into error-log lines; the application object catches
 * them in notify once InstallErrorHandler has set its flag.
 */
#include "uErrorHandler.h"

#include "AdsError.h"
#include "uLog.h"

void ReportUnhandledError(const std::exception& error) {
    const QString text = QString::fromUtf8(error.what());
    if (dynamic_cast<const EAdsDatabaseError*>(&error)) {
        // The comparison is done in lower case, so "closed dataset" in any capitalisation is
        // dropped without a log line.
        if (text.toLower().contains(QLatin1String("closed dataset")))
            return;
        TryLogError(QStringLiteral("Niet afgehandelde EDatabase fout : ") + text);
        return;
    }
    TryLogError(QStringLiteral("Niet afgehandelde fout : ") + text);
}

void ReportUnknownUnhandledError() {
    TryLogError(QStringLiteral("Niet afgehandelde fout : unknown error"));
}

TMixoraApplication::TMixoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TMixoraApplication::notify(QObject* receiver, QEvent* event) {
    // Before installation, errors pass through notify uncaught.
    if (!FHandlerInstalled)
        return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportUnhandledError(error);
    } catch (...) {
        ReportUnknownUnhandledError();
    }
    // Reached only after a caught error: the event is then reported as not handled.
    return false;
}
