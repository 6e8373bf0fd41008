// The BPM count: the tempo of a song measured over a span the user picks
// (30 s to 210 s into the song), or read from the "AutoBPM" window, which no
// program offers on this system. One count runs at a time, off the GUI
// thread; the rest wait their turn. The span is remembered for the run of the
// program, so batch counts ask only once.
#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>

class QThread;

// The span dialog's answers.
namespace BpmChoice {
constexpr int None = 0;
constexpr int FirstSpan = 1; // "30 sec": 30 s to 60 s
constexpr int LastSpan = 5;  // "180 sec": 30 s to 210 s
constexpr int AutoBpm = 6;
constexpr int Cancelled = 100;
} // namespace BpmChoice

// The seconds a span choice measures (30, 60, 90, 120, 180); 0 for others.
int BpmSpanSeconds(int choice);
// Measures a song from 30 s over `spanSeconds` on the calling thread: the
// tempo with a point and two decimals, "0.00" when nothing could be measured.
// `progress` gets 0 to 100.
QString MeasureBpmSpan(const QString& fileName, int spanSeconds,
                       const std::function<void(int)>& progress = {});
// A measured tempo with a point and two decimals; "0.00" when not above 0.
QString FormatBpm(double bpm);
// Cut two characters after the decimal separator, comma made a point, a
// five-character text given a leading "0" (98.5 measured: "098.50").
QString TidyBpmText(QString text);
// A tempo worth keeping: a number above 0 ("0.00" and "0" are failed counts).
bool IsBpmResult(const QString& text);
// Whether a count's result replaces a stored tempo.
bool ShouldStoreBpm(const QString& result, const QString& stored);
// The text of the "AutoBPM" window (at most five characters) as a count's
// result: read as a number, "0" when it is none or not above 0.
QString AutoBpmResult(const QString& windowText);

// What a count asks the user; answers may come later (a dialog opened
// without a nested event loop) but come exactly once.
class IBpmPrompts {
public:
    virtual ~IBpmPrompts() = default;
    // The span dialog: a BpmChoice value (Cancelled for Escape).
    virtual void ChooseSpan(std::function<void(int choice)> answer) = 0;
    // "[" + text + "]": true to keep the result.
    virtual void ConfirmBpm(const QString& text, std::function<void(bool keep)> answer) = 0;
};

class TBPMCounter : public QObject {
    Q_OBJECT
public:
    using TResult = std::function<void(const QString& text)>;

    // `prompts` is kept, not owned.
    explicit TBPMCounter(IBpmPrompts* prompts, QObject* parent = nullptr);
    ~TBPMCounter() override;

    // Counts `fileName`; `done` gets the tempo text ("" when none). With
    // `reuseChoice` the remembered span is used when there is one.
    // `showProgress`: OnProgressShown and OnProgress report the count.
    void CountBPM(const QString& fileName, bool showProgress, bool reuseChoice, TResult done);

    int RememberedChoice() const { return FChoice; }
    bool IsCounting() const { return FRunning; }
    int Waiting() const { return int(FQueue.size()); }

    // Reads the "AutoBPM" window's text box; empty when there is no window,
    // which is always the case here.
    void SetAutoBpmReader(std::function<QString()> reader) { FAutoBpmReader = std::move(reader); }

signals:
    void OnProgressShown(bool shown);
    void OnProgress(int percent);

private:
    struct TRequest {
        QString FileName;
        bool ShowProgress = false;
        bool ReuseChoice = false;
        TResult Done;
    };
    void StartNext();
    void AfterChoice();
    void AfterCount(QString text);
    void Finish(const QString& text);

    IBpmPrompts* FPrompts;
    std::function<QString()> FAutoBpmReader;
    int FChoice = BpmChoice::None;
    std::deque<TRequest> FQueue;
    TRequest FCurrent;
    bool FRunning = false;
    bool FAsked = false;
    uint64_t FSerial = 0; // counts counts: late answers of an earlier one are dropped
    QThread* FWorker = nullptr;
};
