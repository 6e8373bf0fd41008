#include "uErrorHandler.h"

#include "AdsError.h"
#include "uLog.h"

namespace {
// The last resort: when even the error log cannot be written there is nobody left to tell,
// and nothing may leave the event loop.
void logLastResort(const QString& text) {
    try {
        LogError(text);
    } catch (const ELogError&) {
    }
}
} // namespace

void ReportUnhandledError(const std::exception& error) {
    const QString text = QString::fromUtf8(error.what());
    if (dynamic_cast<const EAdsDatabaseError*>(&error)) {
        if (text.toLower().contains(QLatin1String("closed dataset")))
            return;
        logLastResort(QStringLiteral("Niet afgehandelde EDatabase fout : ") + text);
        return;
    }
    logLastResort(QStringLiteral("Niet afgehandelde fout : ") + text);
}

void ReportUnknownUnhandledError() {
    logLastResort(QStringLiteral("Niet afgehandelde fout : unknown error"));
}

TMixoraApplication::TMixoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TMixoraApplication::notify(QObject* receiver, QEvent* event) {
    if (!FHandlerInstalled)
        return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportUnhandledError(error);
    } catch (...) {
        ReportUnknownUnhandledError();
    }
    return false;
}
