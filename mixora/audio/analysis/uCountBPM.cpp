/*
 * Runs BPM counts one at a time. CountBPM queues a request and StartNext takes the front one,
 * asking for a span through the prompts unless a remembered choice may be reused. AfterChoice then
 * either measures the span on a worker thread or reads the AutoBPM window. AfterCount tidies the
 * text and asks the user to confirm it when they picked the span, and Finish hands it to the
 * caller and starts the next request. FSerial is raised at each start and in the destructor; every
 * delayed callback compares the serial it captured against it, so answers meant for an earlier
 * count are dropped.
 */
#include "uCountBPM.h"

#include "AudioSource.h"
#include "BpmDetect.h"
#include "uLog.h"

#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <memory>

namespace {
// Measuring always starts here, so a 30-second span covers 30 s to 60 s of the song.
constexpr double kSpanStartSeconds = 30.0;
// The failed result: IsBpmResult rejects it because it is not above 0.
const QString kFailed = QStringLiteral("0.00");
} // namespace

int BpmSpanSeconds(int choice) {
    // Choices 1 to 5 index this table at choice - 1 (choice 3 gives 90). AutoBpm, None and
    // Cancelled give 0, which AfterChoice takes as "do not measure".
    static const int spans[] = {30, 60, 90, 120, 180};
    return choice >= BpmChoice::FirstSpan && choice <= BpmChoice::LastSpan ? spans[choice - 1] : 0;
}

QString MeasureBpmSpan(const QString& fileName, int spanSeconds,
                       const std::function<void(int)>& progress) {
    try {
        std::unique_ptr<AudioSource> source = openAudioFile(fileName);
        if (!source || spanSeconds <= 0)
            return kFailed;
        // Passes a percent on only when it differs from the last one seen.
        int last = -1;
        const double bpm = detectBpm(*source, kSpanStartSeconds, kSpanStartSeconds + spanSeconds,
                                     [&](int percent) {
                                         if (progress && percent != last)
                                             progress(percent);
                                         last = percent;
                                     });
        // FormatBpm turns the 0 of "no tempo found" into "0.00".
        return FormatBpm(bpm);
    } catch (const std::exception& e) {
        TryLogError(QStringLiteral("CountBPM geeft error. %1 : %2")
                        .arg(fileName, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        TryLogError(QStringLiteral("CountBPM geeft error. ") + fileName);
    }
    return kFailed;
}

QString FormatBpm(double bpm) {
    return bpm > 0 && std::isfinite(bpm) ? QString::number(bpm, 'f', 2) : kFailed;
}

QString TidyBpmText(QString text) {
    if (text.isEmpty())
        return text;
    // Either separator counts. Cutting at separator + 3 keeps two decimals: "128.4567" becomes
    // "128.45", while "98,5" stays "98,5" and then becomes "98.5".
    const qsizetype separator = text.indexOf(QRegularExpression(QStringLiteral("[.,]")));
    if (separator >= 0)
        text.truncate(separator + 3);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // A two-digit tempo with two decimals is padded to three digits: "98.50" becomes "098.50".
    if (text.size() == 5)
        text.prepend(QLatin1Char('0'));
    return text;
}

bool IsBpmResult(const QString& text) {
    bool ok = false;
    // The copy lets a comma-decimal text be read. A non-number fails through ok, and "0.00" fails
    // the test above 0.
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && value > 0 && std::isfinite(value);
}

bool ShouldStoreBpm(const QString& result, const QString& stored) {
    // The comparison is exact text, so "128.00" replaces a stored "128.0".
    return IsBpmResult(result) && result != stored;
}

QString AutoBpmResult(const QString& windowText) {
    // The window shows the tempo as it likes ("128", "98,5"): read the
    // number instead of appending a "0" to the text, which made 1280 of 128.
    const QString text = windowText.left(5).trimmed();
    if (!IsBpmResult(text))
        return QStringLiteral("0");
    return FormatBpm(QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
}

// ---------------------------------------------------------------- TBPMCounter

TBPMCounter::TBPMCounter(IBpmPrompts* prompts, QObject* parent)
    : QObject(parent), FPrompts(prompts), FAutoBpmReader([] { return QString(); }) {}

TBPMCounter::~TBPMCounter() {
    // Raising the serial makes any prompt answer still on its way fall through its serial check.
    ++FSerial;
    if (FWorker) {
        // The worker must have ended before its thread object is deleted.
        FWorker->wait();
        delete FWorker;
    }
}

void TBPMCounter::CountBPM(const QString& fileName, bool showProgress, bool reuseChoice,
                           TResult done) {
    FQueue.push_back({fileName, showProgress, reuseChoice, std::move(done)});
    // Only an idle counter starts at once; otherwise the request waits for Finish.
    if (!FRunning)
        StartNext();
}

void TBPMCounter::StartNext() {
    if (FQueue.empty())
        return;
    FRunning = true;
    FCurrent = std::move(FQueue.front());
    FQueue.pop_front();
    // Set only when the user picked the span for this count; AfterCount asks for confirmation only
    // then.
    FAsked = false;
    const uint64_t serial = ++FSerial;
    // A remembered Cancelled is reused too, so later reusing counts end with an empty text without
    // asking.
    if (!FCurrent.ReuseChoice || FChoice == BpmChoice::None) {
        FAsked = true;
        QPointer<TBPMCounter> self(this);
        // The answer may come after this returns, or after the counter is gone: the QPointer and
        // the serial guard both cases.
        FPrompts->ChooseSpan([self, serial](int choice) {
            if (!self || self->FSerial != serial)
                return;
            self->FChoice = choice;
            self->AfterChoice();
        });
        return;
    }
    AfterChoice();
}

void TBPMCounter::AfterChoice() {
    if (FCurrent.ShowProgress) {
        emit OnProgress(0);
        emit OnProgressShown(true);
    }
    const int span = BpmSpanSeconds(FChoice);
    if (span > 0) {
        // Shared so the text outlives both lambdas: the worker writes it, and the finished handler
        // reads it after the thread has ended.
        auto text = std::make_shared<QString>();
        QPointer<TBPMCounter> self(this);
        // Copied so the worker thread never touches FCurrent.
        const bool report = FCurrent.ShowProgress;
        const QString fileName = FCurrent.FileName;
        FWorker = QThread::create([self, text, fileName, span, report] {
            *text = MeasureBpmSpan(fileName, span, [self, report](int percent) {
                if (report)
                    QMetaObject::invokeMethod(
                        self, [self, percent] { emit self->OnProgress(percent); },
                        Qt::QueuedConnection);
            });
        });
        const uint64_t serial = FSerial;
        connect(FWorker, &QThread::finished, this, [this, text, serial] {
            FWorker->wait(); // finished comes just before the thread ends
            FWorker->deleteLater();
            FWorker = nullptr;
            // The result is taken only if no newer count has started since.
            if (serial == FSerial)
                AfterCount(*text);
        });
        FWorker->start(QThread::LowPriority);
        return;
    }
    if (FChoice == BpmChoice::AutoBpm) {
        // Asked again next time: the window may be gone by then.
        FChoice = BpmChoice::None;
        AfterCount(AutoBpmResult(FAutoBpmReader()));
        return;
    }
    // None or Cancelled: an empty text, which TidyBpmText leaves empty and which needs no
    // confirmation.
    AfterCount(QString());
}

void TBPMCounter::AfterCount(QString text) {
    text = TidyBpmText(text);
    // Batch counts that reused the span skip the question.
    if (FAsked && IsBpmResult(text)) {
        QPointer<TBPMCounter> self(this);
        const uint64_t serial = FSerial;
        // Declining delivers an empty text.
        FPrompts->ConfirmBpm(QLatin1Char('[') + text + QLatin1Char(']'),
                             [self, serial, text](bool keep) {
                                 if (self && self->FSerial == serial)
                                     self->Finish(keep ? text : QString());
                             });
        return;
    }
    Finish(text);
}

void TBPMCounter::Finish(const QString& text) {
    if (FCurrent.ShowProgress)
        emit OnProgressShown(false);
    // Done is moved out and FRunning cleared before it runs. A CountBPM call from inside it then
    // starts the next request itself, and the check below keeps a second start from following.
    const TResult done = std::move(FCurrent.Done);
    FCurrent = {};
    FRunning = false;
    if (done)
        done(text);
    if (!FRunning)
        StartNext();
}
